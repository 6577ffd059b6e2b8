// The program as a process: one instance at a time, and long command lines.
#include "platform/process.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class Entry : public ::testing::Test {
protected:
    std::map<std::string, std::string> env() const
    {
        auto e = e2e::cleanEnvironment(home_.path());
        e["QT_QPA_PLATFORM"] = "offscreen";
        return e;
    }
    // Starts the program; "ended at once" means gone within 2 s, silent, status 0.
    bool endsAtOnce(const std::vector<std::string>& args)
    {
        e2e::Process p;
        std::vector<std::string> argv{ZENTROVA_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_TRUE(p.start(argv, env(), home_.path(), logs_.path()));
        const bool ended = p.waitExit(2000);
        if (!ended)
            return false;
        EXPECT_EQ(p.exitCode(), 0);
        return p.stderrText().empty() && p.exitCode() == 0;
    }
    // A process that holds the lock the way the program does, until killed.
    pid_t holdLock()
    {
        for (const auto& [k, v] : env())
            ::setenv(k.c_str(), v.c_str(), 1);
        int ready[2];
        if (::pipe(ready) != 0)
            return -1;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            const char answer = platform::process::earlierInstanceRunning() ? 'n' : 'y';
            if (::write(ready[1], &answer, 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        if (::read(ready[0], &answer, 1) != 1 || answer != 'y') {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
        ::close(ready[0]);
        return pid;
    }

    e2e::TempDir home_, logs_;
};

TEST_F(Entry, SecondInstanceEndsAtOnceAndTheLockDiesWithItsHolder)
{
    pid_t holder = holdLock();
    ASSERT_GT(holder, 0);
    for (const char* args : {"", "/s", "/c"})
        EXPECT_TRUE(endsAtOnce(args[0] ? std::vector<std::string>{args} : std::vector<std::string>{})) << args;
    EXPECT_FALSE(fs::exists(fs::path(home_.path()) / ".config" / "zentrova")) << "no settings touched";

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // Now the setup path is taken again: the process does not end silently at once.
    EXPECT_FALSE(endsAtOnce({"/c"}));
}

TEST_F(Entry, LongCommandLinesShowNothingAndTouchNoFile)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/p", "1234"}, {"/c:1234"}, {"sss"}, {"/s "}, {std::string(100000, 's')},
          {"\xff\xfe\xfd"}}) {
        EXPECT_TRUE(endsAtOnce(args)) << args[0].substr(0, 10);
    }
    EXPECT_FALSE(fs::exists(fs::path(home_.path()) / ".config")) << "no settings touched";
}

} // namespace
