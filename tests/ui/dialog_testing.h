#pragma once
// Shared pieces of the dialog tests: a private settings folder, the application,
// and acting on a modal window while the code under test waits in it.

#include "common/Settings.h"
#include "common/Songs.h"
#include "dialogs/frmSetup.h"
#include "dialogs/frmVersion.h"
#include "platform/gui.h"
#include "platform/mci.h"
#include "tests/support/harness.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dialogtest {

namespace fs = std::filesystem;

// A fresh settings folder, a fresh read value and the application object.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", (fs::path(dir_.path()) / "config").c_str(), 1);
        ResetIniReadValueForTest();
        SongFile.clear();
        platform::gui::application();
        platform::mci::testing::closeAll();
        platform::mci::testing::setObserver([this](std::string_view c, unsigned) { commands.emplace_back(c); });
    }
    void TearDown() override
    {
        platform::mci::testing::setObserver(nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
    }

    fs::path file() const { return fs::path(dir_.path()) / "config" / "zentrova" / "Zentrova.ini"; }
    void put(const std::string& bytes) const
    {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
    }
    // A fresh process's view of these settings: the file as given (none for nothing)
    // and no earlier read remembered.
    void startWith(const std::optional<std::string>& bytes) const
    {
        std::error_code ec;
        fs::remove(file(), ec);
        if (bytes)
            put(*bytes);
        ResetIniReadValueForTest();
    }
    // Nothing when there is no settings file.
    std::optional<std::string> stored() const
    {
        if (!fs::exists(file()))
            return std::nullopt;
        return e2e::readFile(file());
    }

    e2e::TempDir dir_;
    // Every media command sent, in order.
    std::vector<std::string> commands;
};

// A form's control of this name and class. The form's own code binds its handlers by the
// same names, so a control renamed in the form file fails here, not with a null pointer.
// Only the form's own: an open version dialog is a child of the setup dialog, with labels
// of the same names.
template <typename T>
T* control(const QWidget& form, const char* name)
{
    T* found = form.findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    if (!found)
        throw std::runtime_error(form.objectName().toStdString() + " has no control " + name);
    return found;
}

// The controls of the setup dialog, found by name.
struct SetupControls {
    explicit SetupControls(const frmSetup& form)
        : Image1(control<QLabel>(form, "Image1")), Label1(control<QLabel>(form, "Label1")),
          Label2(control<QLabel>(form, "Label2")), Frame1(control<QFrame>(form, "Frame1")),
          Frame2(control<QFrame>(form, "Frame2")), lOption(control<QRadioButton>(form, "lOption")),
          kOption(control<QRadioButton>(form, "kOption")), BGCheck(control<QCheckBox>(form, "BGCheck")),
          SMCheck(control<QCheckBox>(form, "SMCheck")), btnTest(control<QPushButton>(form, "btnTest")),
          btnClose(control<QPushButton>(form, "btnClose")), bntVersion(control<QPushButton>(form, "bntVersion"))
    {
    }
    QLabel *Image1, *Label1, *Label2;
    QFrame *Frame1, *Frame2;
    QRadioButton *lOption, *kOption;
    QCheckBox *BGCheck, *SMCheck;
    QPushButton *btnTest, *btnClose, *bntVersion;
};

// The controls of the version dialog, found by name.
struct VersionControls {
    explicit VersionControls(const frmVersion& form)
        : Label1(control<QLabel>(form, "Label1")), Label2(control<QLabel>(form, "Label2")),
          Label4(control<QLabel>(form, "Label4")), Label5(control<QLabel>(form, "Label5")),
          Label6(control<QLabel>(form, "Label6")), Label7(control<QLabel>(form, "Label7")),
          Label9(control<QLabel>(form, "Label9")),
          btnVersionOKbutton(control<QPushButton>(form, "btnVersionOKbutton"))
    {
    }
    QLabel *Label1, *Label2, *Label4, *Label5, *Label6, *Label7, *Label9;
    QPushButton* btnVersionOKbutton;
};

inline SetupControls controls(const frmSetup& form)
{
    return SetupControls(form);
}
inline VersionControls controls(const frmVersion& form)
{
    return VersionControls(form);
}

// A visible top-level window other than those in known, or null.
inline QWidget* newWindow(const std::set<QWidget*>& known)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !known.count(w))
            return w;
    return nullptr;
}

// Once a window other than those in known shows, runs act on it (inside the modal
// loop that shows it). A window that is still open 10 s later is closed, so that a
// failing test ends instead of hanging.
class WhenWindowShows {
public:
    WhenWindowShows(std::set<QWidget*> known, std::function<void(QWidget*)> act)
        : known_(std::move(known)), act_(std::move(act))
    {
        clock_.start();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    bool seen() const { return seen_; }

private:
    void poll()
    {
        QWidget* w = newWindow(known_);
        if (w && !seen_) {
            seen_ = true;
            clock_.restart();
            act_(w);
            return;
        }
        if (clock_.elapsed() > 10000) {
            timer_.stop();
            if (w)
                w->close();
        }
    }

    std::set<QWidget*> known_;
    std::function<void(QWidget*)> act_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool seen_ = false;
};

// Whether done() holds within 5 s, events running meanwhile (animated clicks take 100 ms).
inline bool eventually(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 5000);
}

// Keys through the window system, as a user's would arrive (shortcuts included).
inline void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

// Shows a window and waits until it is the active one, so access keys reach it.
inline bool showActive(QWidget& w)
{
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

} // namespace dialogtest
