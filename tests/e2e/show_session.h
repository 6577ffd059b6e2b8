#pragma once
// The program's show on a private X server: start it, find its window, look at the screen.

#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

class ShowSession {
public:
    ShowSession(const Xvfb& x, const std::string& code, const std::string& pulseServer = {})
        : x_(x)
    {
        const auto folder = std::filesystem::path(home_.path()) / ".config" / "zentrova";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Zentrova.ini") << code << "\r\n";
        env_ = cleanEnvironment(home_.path(), x.display(), pulseServer);
    }

    bool start(const std::string& args = "/s")
    {
        return process.start({ZENTROVA_EXE, args}, env_, home_.path(), logs_.path());
    }

    // The id of the show's window once it is mapped; empty if it never is.
    std::string waitForWindow(int ms = 10000)
    {
        std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"DISPLAY", x_.display()}};
        for (int waited = 0; waited < ms; waited += 50) {
            std::string out;
            if (run({"xdotool", "search", "--onlyvisible", "--classname", "zentrova"}, &out, &env) == 0 && !out.empty())
                return out.substr(0, out.find('\n'));
            if (!process.running())
                return {};
            sleepMs(50);
        }
        return {};
    }

    std::string windowInfo(const std::string& id) const
    {
        std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"DISPLAY", x_.display()}};
        std::string out;
        run({"xwininfo", "-id", id}, &out, &env);
        return out;
    }

    QImage screenshot() const
    {
        const std::string png = logs_.path() + "/shot.png";
        std::filesystem::remove(png);
        if (!x_.screenshot(png))
            return {};
        return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    }

    // Still running after ms, or ended (true) within ms.
    bool endsWithin(int ms) { return process.waitExit(ms); }

    Process process;

private:
    const Xvfb& x_;
    TempDir home_, logs_;
    std::map<std::string, std::string> env_;
};

// The bitmaps built into this test binary, as the program has them.
inline bool picturesBuiltIn()
{
    return QDir(QStringLiteral(":/pictures")).exists();
}

// True when image holds bitmap unchanged at (x, y), clipped to the image.
inline bool showsAt(const QImage& image, const QImage& bitmap, int x, int y)
{
    const QImage b = bitmap.convertToFormat(QImage::Format_RGB32);
    int compared = 0;
    for (int by = 0; by < b.height(); ++by)
        for (int bx = 0; bx < b.width(); ++bx) {
            const int ix = x + bx, iy = y + by;
            if (ix < 0 || iy < 0 || ix >= image.width() || iy >= image.height())
                continue;
            if ((image.pixel(ix, iy) & 0xffffff) != (b.pixel(bx, by) & 0xffffff))
                return false;
            ++compared;
        }
    return compared > 0;
}

} // namespace e2e
