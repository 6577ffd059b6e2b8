#pragma once
// A show window on the manual clock with a screen size of the test's choosing, a
// settings file of its own and every media command recorded.

#include "common/Settings.h"
#include "common/Songs.h"
#include "platform/mci.h"
#include "platform/cursor.h"
#include "platform/forms_clock.h"
#include "platform/gui.h"
#include "platform/screen.h"
#include "show/frmSaver.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

inline void ensureApplication()
{
    platform::gui::application();
}

class ShowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        ::setenv("XDG_CONFIG_HOME", (std::filesystem::path(dir_.path()) / "config").c_str(), 1);
        ResetIniReadValueForTest();
        platform::forms::clock::useManual();
        setScreenPixels(640, 480);
        platform::mci::testing::setObserver([this](std::string_view c, unsigned) { commands.emplace_back(c); });
        // A pointer shown as in a fresh process.
        while (platform::cursor::displayCount() < 0)
            platform::cursor::ShowCursor(true);
        while (platform::cursor::displayCount() > 0)
            platform::cursor::ShowCursor(false);
    }
    void TearDown() override
    {
        // A test's own observer may capture its locals: drop it before the unload sends.
        platform::mci::testing::setObserver(nullptr);
        if (saver && saver->isLoaded())
            saver->Unload();
        saver.reset();
        platform::screen::setSizeForTest(0, 0);
    }

    static void setScreenPixels(int w, int h)
    {
        platform::screen::setSizeForTest(static_cast<float>(w * 15), static_cast<float>(h * 15));
    }

    void writeCode(const std::string& text) const
    {
        const auto folder = std::filesystem::path(dir_.path()) / "config" / "zentrova";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Zentrova.ini", std::ios::trunc) << text << "\r\n";
    }

    // A fresh window, loaded (not shown).
    frmSaver& load()
    {
        if (saver && saver->isLoaded())
            saver->Unload();
        saver = std::make_unique<frmSaver>();
        saver->Load();
        return *saver;
    }

    static void tick(std::int64_t n = 1) { platform::forms::clock::advance(n); }

    e2e::TempDir dir_;
    std::unique_ptr<frmSaver> saver;
    std::vector<std::string> commands;
};

} // namespace testing_support
