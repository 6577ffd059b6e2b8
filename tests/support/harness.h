#pragma once
// Private services for end-to-end tests: an X server, a sound server with a null
// sink and a recorder on it, and the program under test as a child process.
// Each fixture owns a temporary folder and cleans up after itself.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A child process with its own environment; killed (SIGKILL) when dropped.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // argv[0] is the program. env replaces the whole environment. stdout and
    // stderr go to files in logDir (or are discarded when logDir is empty).
    bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& workDir = {}, const std::string& logDir = {});
    // Waits up to ms for the process to end; true when it has, with its status.
    bool waitExit(int ms);
    bool running();
    void kill(int signal);
    int pid() const { return pid_; }
    // Takes charge of a child started elsewhere.
    void adopt(int pid) { pid_ = pid; exitCode_ = -1; }
    // Exit code, or 128 + signal when a signal ended it; -1 while running.
    int exitCode() const { return exitCode_; }
    std::string stdoutText() const;
    std::string stderrText() const;

private:
    int pid_ = -1;
    int exitCode_ = -1;
    std::string out_, err_;
};

// An X server of its own (Xvfb) on a free display number.
class Xvfb {
public:
    Xvfb(int width = 1024, int height = 768);
    ~Xvfb();
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    // Saves the root window as a PNG; true on success.
    bool screenshot(const std::string& pngPath) const;
    // Runs xdotool with these arguments against this display.
    bool xdotool(const std::vector<std::string>& args) const;
    // Runs an X client (xdotool, xwininfo, xprop, ...) against this display; its stdout.
    std::string query(const std::vector<std::string>& argv) const;
    // The id of a visible window with exactly this title, or empty.
    std::string findWindow(const std::string& title) const;
    // The same, waiting up to ms for it.
    std::string waitForWindow(const std::string& title, int ms = 10000) const;
    // Focuses the window, then presses each key (xdotool's names) as the keyboard would,
    // pausing after each so that animated clicks run. False when a key could not be sent.
    bool pressKeys(const std::string& id, const std::vector<std::string>& names, int pauseMs = 300) const;
    void kill();

private:
    TempDir dir_;
    Process server_;
    std::string display_;
};

// A PulseAudio server of its own with one null sink, reachable at server().
class Pulse {
public:
    // Not started now: server() is known at once, and start() brings the server up there.
    explicit Pulse(bool startNow = true);
    ~Pulse();
    // Starts the server at server(), again after kill(); true once it answers.
    bool start();
    // Kills the server and the recorder at once (SIGKILL), as a crash would.
    void kill();
    bool ok() const { return ok_; }
    const std::string& server() const { return address_; }
    // The server's process id, for measuring what it costs.
    int pid() const { return daemon_.pid(); }

    // Records the null sink's monitor into a file until stopRecording().
    bool startRecording();
    // Waits up to ms until the recorder delivers sound data (it takes a while to start).
    bool waitUntilRecording(int ms = 10000);
    // Stops and returns the RMS amplitude (0..1) per slice of sliceMs milliseconds.
    std::vector<double> stopRecording(int sliceMs = 50);
    // The same for what has been recorded so far, recording on.
    std::vector<double> levels(int sliceMs = 50) const;

private:
    TempDir dir_;
    Process daemon_, recorder_;
    std::string address_;
    std::string recording_;
    bool ok_ = false;
};

// Levels of a recording in 50 ms slices: nothing playing, and something heard.
constexpr double kSilence = 0.002;
constexpr double kSound = 0.01;

// The loudest 50 ms slice from fromSec up to toSec; 0 for none.
double loudest(const std::vector<double>& slices, double fromSec, double toSec);

// The environment a test gives the program: a clean one with private HOME,
// XDG folders and the given display and sound server.
std::map<std::string, std::string> cleanEnvironment(const std::string& home, const std::string& display = {},
                                                    const std::string& pulseServer = {});

// Runs a command to completion and returns its exit code (stdout kept in *out).
int run(const std::vector<std::string>& argv, std::string* out = nullptr,
        const std::map<std::string, std::string>* env = nullptr);

// Reads a whole file; empty when missing.
std::string readFile(const std::string& path);

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> namesIn(const std::string& dir);

// Sleeps ms milliseconds.
void sleepMs(int ms);

// Waits up to ms for the condition, checking every 50 ms; true once it holds.
bool waitFor(const std::function<bool()>& done, int ms);

} // namespace e2e
