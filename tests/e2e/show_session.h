#pragma once
// The program on a private X server: start it, find its windows, look at the screen.

#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace e2e {

// The program on a private home (settings, lock, logs) on a private X server.
class Session {
public:
    explicit Session(const Xvfb& x, const std::string& pulseServer = {})
        : x_(x), env_(cleanEnvironment(home_.path(), x.display(), pulseServer))
    {
    }

    std::filesystem::path settings() const
    {
        return std::filesystem::path(home_.path()) / ".config" / "zentrova" / "Zentrova.ini";
    }
    void put(const std::string& bytes) const
    {
        std::filesystem::create_directories(settings().parent_path());
        std::ofstream(settings(), std::ios::binary | std::ios::trunc) << bytes;
    }
    // Nothing when there is no settings file.
    std::optional<std::string> stored() const
    {
        if (!std::filesystem::exists(settings()))
            return std::nullopt;
        return readFile(settings());
    }

    // The program's environment, to change before start().
    std::map<std::string, std::string>& env() { return env_; }
    const std::string& home() const { return home_.path(); }
    const std::string& logs() const { return logs_.path(); }

    // Starts the program with these arguments (none: the setup dialog).
    bool start(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{ZENTROVA_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return process.start(argv, env_, home_.path(), logs_.path());
    }

    // The whole screen as it is now; null when it could not be taken.
    QImage screenshot() const
    {
        const std::string png = logs_.path() + "/shot.png";
        std::filesystem::remove(png);
        if (!x_.screenshot(png))
            return {};
        return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    }

    Process process;

protected:
    const Xvfb& x_;
    TempDir home_, logs_;
    std::map<std::string, std::string> env_;
};

// The show, with this settings code stored before it starts.
class ShowSession : public Session {
public:
    ShowSession(const Xvfb& x, const std::string& code, const std::string& pulseServer = {})
        : Session(x, pulseServer)
    {
        put(code + "\r\n");
    }

    bool start(const std::string& args = "/s") { return Session::start({args}); }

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

    // Still running after ms, or ended (true) within ms.
    bool endsWithin(int ms) { return process.waitExit(ms); }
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

// True when the first flight's craft shows unchanged at one of its places, tick by
// tick as the flight works them out on a screen of this size, from the top right
// to the bottom left.
inline bool firstCraftOnItsPath(const QImage& shot)
{
    const float w = static_cast<float>(shot.width() * 15), h = static_cast<float>(shot.height() * 15);
    const QImage craft(QStringLiteral(":/pictures/BrelvinPic.bmp"));
    for (float left = w, top = -780; left > -3000; left += -w / 350, top += h / 400) {
        const int x = static_cast<int>(std::floor(left / 15 + 0.5)), y = static_cast<int>(std::floor(top / 15 + 0.5));
        if (x < shot.width() && showsAt(shot, craft, x, y))
            return true;
    }
    return false;
}

} // namespace e2e
