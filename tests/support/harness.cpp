/*
 * Helpers for end-to-end tests: polling waits, folder listing and file reads, a temp folder that
 * deletes itself, a wrapper around a forked child with optional log files, a headless X server
 * driven through xdotool and import, and a private PulseAudio server whose null sink can be
 * recorded and cut into loudness levels. Process is the base: run() is start plus waitExit plus
 * reading stdout, and Xvfb and Pulse each own a TempDir and Process members. A Pulse is used in
 * order: construct (starting now or later through start), startRecording, waitUntilRecording, then
 * stopRecording, whose slices loudest reads.
 */
#include "tests/support/harness.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// done is checked before the deadline on each pass, so even ms of 0 calls it once, and a true
// result always wins over an expired deadline; the poll interval is 50 ms.
bool waitFor(const std::function<bool()>& done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        sleepMs(50);
    }
    return true;
}

std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    // The error_code form turns a missing or unreadable folder into an empty list instead of an
    // exception; the sort makes the order independent of the file system.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened inserts nothing, so the result is an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TempDir::TempDir()
{
    // mkdtemp fills in the XXXXXX in place; on failure path_ stays empty, which TempDir's
    // destructor, Xvfb and Pulse all check.
    std::string tmpl = (fs::temp_directory_path() / "zv-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()))
        path_ = tmpl;
}

TempDir::~TempDir()
{
    if (path_.empty())
        return;
    std::error_code ec;
    // A test may leave read-only folders behind; open them up before removing.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinks are skipped so permissions outside the folder are never changed; adding
        // owner_all lets remove_all enter and delete every level.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

Process::~Process()
{
    // Only a started child that has not been reaped is killed, and it is then reaped so it leaves
    // no zombie.
    if (pid_ > 0 && exitCode_ < 0) {
        ::kill(pid_, SIGKILL);
        waitExit(5000);
    }
}

// env replaces the child's whole environment; argv[0] is tried as given, then under three bin
// folders. With logDir the output goes to numbered files such as logs/xdotool-3.out; the counter
// is shared by every Process so names never clash.
bool Process::start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                    const std::string& workDir, const std::string& logDir)
{
    if (argv.empty())
        return false;
    if (!logDir.empty()) {
        static int counter = 0;
        const std::string base = logDir + "/" + fs::path(argv[0]).filename().string() + "-" + std::to_string(++counter);
        out_ = base + ".out";
        err_ = base + ".err";
    }
    std::vector<std::string> envStrings;
    // cenv points into envStrings, so these strings must live until the exec in the child.
    for (const auto& [k, v] : env)
        envStrings.push_back(k + "=" + v);
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (auto& e : envStrings)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::setpgid(0, 0);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        int o = out_.empty() ? devnull : ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = err_.empty() ? devnull : ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // Exit code 126 reports a failed chdir and 127 that no exec succeeded; both reach
        // exitCode() like any other status.
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
            ::_exit(126);
        ::execve(cargv[0], cargv.data(), cenv.data());
        // Not a path: look it up on the usual folders.
        for (const char* dir : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
            std::string full = std::string(dir) + argv[0];
            ::execve(full.c_str(), cargv.data(), cenv.data());
        }
        ::_exit(127);
    }
    pid_ = pid;
    // -1 marks a child that is started but not yet reaped; kill and the destructor act only in
    // that state.
    exitCode_ = -1;
    return true;
}

bool Process::waitExit(int ms)
{
    if (pid_ <= 0)
        return true;
    if (exitCode_ >= 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // A signal death is reported as 128 plus the signal number, so SIGKILL gives 137.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        // Any waitpid error other than an interrupted call counts as ended, with exitCode_ left at
        // -1.
        if (r < 0 && errno != EINTR)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        sleepMs(5);
    }
}

bool Process::running()
{
    // waitExit(0) makes one non-blocking check, which also reaps the child and records its exit
    // code.
    return pid_ > 0 && !waitExit(0);
}

void Process::kill(int signal)
{
    if (pid_ > 0 && exitCode_ < 0)
        ::kill(pid_, signal);
}

std::string Process::stdoutText() const
{
    return out_.empty() ? std::string() : readFile(out_);
}

std::string Process::stderrText() const
{
    return err_.empty() ? std::string() : readFile(err_);
}

// A null env copies this process's environment. The logs live in a temp folder deleted on return,
// so stdout is read first; after 120 s the child is killed and -1 returned.
int run(const std::vector<std::string>& argv, std::string* out, const std::map<std::string, std::string>* env)
{
    TempDir logs;
    Process p;
    std::map<std::string, std::string> e;
    if (env) {
        e = *env;
    } else {
        for (char** v = environ; *v; ++v) {
            std::string s(*v);
            auto eq = s.find('=');
            if (eq != std::string::npos)
                e[s.substr(0, eq)] = s.substr(eq + 1);
        }
    }
    if (!p.start(argv, e, {}, logs.path()))
        return -1;
    if (!p.waitExit(120000)) {
        p.kill(SIGKILL);
        p.waitExit(5000);
        return -1;
    }
    if (out)
        *out = p.stdoutText();
    return p.exitCode();
}

// home/run is made with owner-only access; without a pulseServer, PULSE_SERVER points at a path
// under home that this code never creates, so sound clients find no server.
std::map<std::string, std::string> cleanEnvironment(const std::string& home, const std::string& display,
                                                    const std::string& pulseServer)
{
    std::map<std::string, std::string> env;
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
    env["HOME"] = home;
    env["XDG_CONFIG_HOME"] = home + "/.config";
    env["XDG_RUNTIME_DIR"] = home + "/run";
    env["LANG"] = "C.UTF-8";
    fs::create_directories(home + "/run");
    fs::permissions(home + "/run", fs::perms::owner_all, fs::perm_options::replace);
    if (!display.empty()) {
        env["DISPLAY"] = display;
        env["QT_QPA_PLATFORM"] = "xcb";
    }
    if (!pulseServer.empty())
        env["PULSE_SERVER"] = pulseServer;
    else
        env["PULSE_SERVER"] = "unix:" + home + "/no-sound-server";
    return env;
}

// -displayfd lets Xvfb choose a free display and write its number; reading up to a newline or end
// of pipe waits until the server is ready or has gone. If nothing is read, display_ stays empty.
Xvfb::Xvfb(int width, int height)
{
    if (dir_.path().empty())
        return;
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // Xvfb writes the display number it picked to this descriptor.
    std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"HOME", dir_.path()}};
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::setpgid(0, 0);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    // server_ takes the child so kill and waitExit below act on it.
    if (pid > 0)
        server_.adopt(pid);
    if (!number.empty())
        display_ = ":" + number;
}

Xvfb::~Xvfb()
{
    kill();
}

// Three seconds are given after SIGTERM before SIGKILL.
void Xvfb::kill()
{
    server_.kill(SIGTERM);
    if (!server_.waitExit(3000)) {
        server_.kill(SIGKILL);
        server_.waitExit(3000);
    }
}

bool Xvfb::xdotool(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"DISPLAY", display_}};
    return run(argv, nullptr, &env) == 0;
}

std::string Xvfb::query(const std::vector<std::string>& argv) const
{
    std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"DISPLAY", display_}};
    std::string out;
    run(argv, &out, &env);
    return out;
}

std::string Xvfb::findWindow(const std::string& title) const
{
    // xdotool treats --name as a pattern; the anchors make the title match the whole window name.
    // Only the first id is returned, and an empty string when none matches.
    const std::string out = query({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    return out.substr(0, out.find('\n'));
}

std::string Xvfb::waitForWindow(const std::string& title, int ms) const
{
    // Time spent inside xdotool is not counted, so the real wait can exceed ms.
    for (int waited = 0; waited < ms; waited += 25) {
        if (std::string id = findWindow(title); !id.empty())
            return id;
        sleepMs(25);
    }
    return {};
}

bool Xvfb::pressKeys(const std::string& id, const std::vector<std::string>& names, int pauseMs) const
{
    // Focusing with --sync first makes the keys go to that window; pauseMs follows each key.
    if (!xdotool({"windowfocus", "--sync", id}))
        return false;
    for (const std::string& k : names) {
        if (!xdotool({"key", k}))
            return false;
        sleepMs(pauseMs);
    }
    return true;
}

bool Xvfb::screenshot(const std::string& pngPath) const
{
    std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"DISPLAY", display_}};
    // Success needs both a zero exit and the file on disk.
    return run({"import", "-window", "root", pngPath}, nullptr, &env) == 0 && fs::exists(pngPath);
}

// The config makes a null sink at 44100 Hz and a socket with anonymous access; address_ is set
// only when the temp folder exists, and start refuses without it.
Pulse::Pulse(bool startNow)
{
    if (dir_.path().empty())
        return;
    const std::string d = dir_.path();
    fs::create_directories(d + "/home");
    fs::create_directories(d + "/run");
    const std::string socket = d + "/native";
    {
        std::ofstream pa(d + "/default.pa");
        pa << "load-module module-null-sink sink_name=null rate=44100\n"
              "set-default-sink null\n"
              "load-module module-native-protocol-unix socket=" << socket << " auth-anonymous=1\n";
    }
    address_ = "unix:" + socket;
    if (startNow)
        start();
}

bool Pulse::start()
{
    ok_ = false;
    // ok_ is cleared first, so it is true only after a start that got a server to answer.
    if (address_.empty() || daemon_.running())
        return false;
    const std::string d = dir_.path();
    const std::string socket = d + "/native";
    std::map<std::string, std::string> env{
        {"PATH", "/usr/bin:/bin"}, {"HOME", d + "/home"}, {"XDG_RUNTIME_DIR", d + "/run"}};
    if (!daemon_.start({"pulseaudio", "-n", "-F", d + "/default.pa", "--daemonize=no", "--exit-idle-time=-1",
                        "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"},
                       env, d, d))
        return false;
    std::map<std::string, std::string> client{{"PATH", "/usr/bin:/bin"}, {"PULSE_SERVER", address_}, {"HOME", d + "/home"}};
    // Up to 200 tries 25 ms apart wait for the socket and a successful pactl info; a daemon that
    // has died ends the wait early.
    for (int i = 0; i < 200; ++i) {
        if (fs::exists(socket) && run({"pactl", "info"}, nullptr, &client) == 0) {
            ok_ = true;
            break;
        }
        if (!daemon_.running())
            break;
        sleepMs(25);
    }
    return ok_;
}

// Unlike the destructor, which first offers SIGTERM, kill stops both processes with SIGKILL at
// once.
void Pulse::kill()
{
    recorder_.kill(SIGKILL);
    recorder_.waitExit(3000);
    daemon_.kill(SIGKILL);
    daemon_.waitExit(3000);
    ok_ = false;
}

Pulse::~Pulse()
{
    recorder_.kill(SIGKILL);
    recorder_.waitExit(3000);
    daemon_.kill(SIGTERM);
    if (!daemon_.waitExit(3000)) {
        daemon_.kill(SIGKILL);
        daemon_.waitExit(3000);
    }
}

bool Pulse::startRecording()
{
    // exec replaces the shell, so recorder_'s pid is parec itself and the signals sent by
    // stopRecording reach it.
    recording_ = dir_.path() + "/recording.raw";
    // A recording made before is gone first: waiting for sound data must not find its bytes.
    fs::remove(recording_);
    std::map<std::string, std::string> env{
        {"PATH", "/usr/bin:/bin"}, {"PULSE_SERVER", address_}, {"HOME", dir_.path() + "/home"}};
    // parec writes to stdout; a shell redirect keeps the harness free of pipes.
    return recorder_.start({"/bin/sh", "-c",
                            "exec parec -d null.monitor --rate=44100 --channels=1 --format=s16le --latency-msec=20 > '"
                                + recording_ + "'"},
                           env);
}

// True as soon as any bytes are in the file; false when parec has exited or ms has passed.
bool Pulse::waitUntilRecording(int ms)
{
    for (int waited = 0; waited < ms; waited += 10) {
        std::error_code ec;
        if (fs::file_size(recording_, ec) > 0 && !ec)
            return true;
        if (!recorder_.running())
            return false;
        sleepMs(10);
    }
    return false;
}

std::vector<double> Pulse::stopRecording(int sliceMs)
{
    // SIGINT lets parec end normally, with SIGKILL as the fallback after 3 s.
    recorder_.kill(SIGINT);
    if (!recorder_.waitExit(3000)) {
        recorder_.kill(SIGKILL);
        recorder_.waitExit(3000);
    }
    return levels(sliceMs);
}

std::vector<double> Pulse::levels(int sliceMs) const
{
    const std::string raw = readFile(recording_);
    // The data is mono 16-bit: 50 ms gives 44100*50/1000 = 2205 samples (4410 bytes) per slice,
    // and a trailing partial slice is dropped. Each slice's value is its root mean square on a
    // scale where full scale is 1.
    const std::size_t samplesPerSlice = static_cast<std::size_t>(44100 * sliceMs / 1000);
    const std::size_t count = raw.size() / 2;
    std::vector<double> slices;
    for (std::size_t start = 0; start + samplesPerSlice <= count; start += samplesPerSlice) {
        double sum = 0;
        for (std::size_t i = start; i < start + samplesPerSlice; ++i) {
            std::int16_t v;
            std::memcpy(&v, raw.data() + 2 * i, 2);
            const double x = v / 32768.0;
            sum += x * x;
        }
        slices.push_back(std::sqrt(sum / static_cast<double>(samplesPerSlice)));
    }
    return slices;
}

double loudest(const std::vector<double>& slices, double fromSec, double toSec)
{
    double m = 0;
    // A second maps to 20 slices, which matches 50 ms slices: 1.0 to 2.0 s reads indexes 20 to 39.
    // Negative bounds clamp to 0, and an empty range gives 0.
    const auto to = static_cast<std::size_t>(std::max(0.0, toSec) * 20);
    for (auto i = static_cast<std::size_t>(std::max(0.0, fromSec) * 20); i < slices.size() && i < to; ++i)
        m = std::max(m, slices[i]);
    return m;
}

} // namespace e2e
