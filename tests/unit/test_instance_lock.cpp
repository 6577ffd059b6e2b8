// The single-instance lock: taken only in a folder of our own, never defeated by a file
// that someone else put in its place, and always taken somewhere.
#include "platform/process.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <map>
#include <optional>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

using Env = std::map<std::string, std::optional<std::string>>; // nothing: unset

// Gives this process a mount namespace of its own with the folder run standing for
// /run, so that /run/user is the test's and the machine's is never touched.
bool seeAsRun(const fs::path& run)
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount(run.c_str(), "/run", nullptr, MS_BIND, nullptr) == 0;
}

// A process of the program's that has asked whether an earlier one runs, and keeps
// whatever lock it took until it is dropped. It sees the folder run as /run.
class Instance {
public:
    Instance(const Env& env, uid_t uid, const fs::path& run)
    {
        int answer[2], errors[2];
        if (::pipe(answer) != 0)
            return;
        if (::pipe(errors) != 0) {
            ::close(answer[0]);
            ::close(answer[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(answer[0]);
            ::close(errors[0]);
            if (::dup2(errors[1], STDERR_FILENO) < 0 || !seeAsRun(run))
                ::_exit(1);
            for (const auto& [name, value] : env) {
                if (value)
                    ::setenv(name.c_str(), value->c_str(), 1);
                else
                    ::unsetenv(name.c_str());
            }
            if (uid != ::geteuid()
                && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(1);
            const char a = platform::process::earlierInstanceRunning() ? 'n' : 'y';
            if (::write(answer[1], &a, 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(answer[1]);
        ::close(errors[1]);
        if (pid_ > 0 && ::read(answer[0], &answer_, 1) != 1)
            answer_ = '?';
        ::close(answer[0]);
        // Whatever it says, it has said before it answered.
        ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
        char buffer[512];
        for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;)
            errors_.append(buffer, static_cast<std::size_t>(n));
        ::close(errors[0]);
    }
    ~Instance()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // 'y' when it may run, 'n' when an earlier instance holds the lock.
    char answer() const { return answer_; }
    // What it wrote on standard error.
    const std::string& errors() const { return errors_; }

private:
    pid_t pid_ = -1;
    char answer_ = '?';
    std::string errors_;
};

// Holds an exclusive flock on a file the way a running instance would; -1 when it cannot.
int holdLockOn(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

constexpr auto kPrivate = fs::perms::owner_all;
constexpr auto kOpen = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
    | fs::perms::others_read | fs::perms::others_exec;
constexpr auto kShared = fs::perms::all | fs::perms::sticky_bit;

class InstanceLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to give folders and files to another user (nobody) and run as it";
        // The other account must reach the folders below.
        fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::replace);
        const pid_t probe = ::fork();
        if (probe == 0)
            ::_exit(::unshare(CLONE_NEWNS) == 0 ? 0 : 1);
        int status = 1;
        if (probe < 0 || ::waitpid(probe, &status, 0) != probe || status != 0)
            GTEST_SKIP() << "needs a mount namespace of its own, to give the instances a /run of the test's";
    }
    fs::path at(const std::string& name) const { return fs::path(dir_.path()) / name; }
    // Empties the test's folder for the next case: a temporary folder open to all, a
    // /run without session folders and a home of the given user's.
    void freshStart(uid_t user) const
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            fs::remove_all(entry.path(), ec);
        folder("tmp", 0, kShared);
        folder("system-run/user", 0, kOpen);
        folder("system-run", 0, kOpen);
        folder("home", user, kOpen);
    }
    // What the instances see as /run.
    fs::path systemRun() const { return at("system-run"); }
    // A folder with this owner and mode.
    fs::path folder(const std::string& name, uid_t owner, fs::perms mode) const
    {
        const fs::path p = at(name);
        fs::create_directories(p);
        EXPECT_EQ(::chown(p.c_str(), owner, owner), 0);
        fs::permissions(p, mode, fs::perm_options::replace);
        return p;
    }

    e2e::TempDir dir_;
};


// Wherever the lock can go, a second instance started while the first runs is told so.
TEST_F(InstanceLock, TwoInstancesNeverRunTogether)
{
    struct Row {
        const char* what;
        uid_t user;
        std::function<void(Env&)> prepare; // sets the environment; the lock goes to folder/zentrova.lock
        std::string lockFolder;
    };
    const Row rows[] = {
        {"a private runtime folder", 0,
         [&](Env& e) { e["XDG_RUNTIME_DIR"] = folder("run", 0, kPrivate); }, "run"},
        {"a runtime folder open to others: the temporary folder instead", 0,
         [&](Env& e) { e["XDG_RUNTIME_DIR"] = folder("run", 0, kShared); }, "tmp/zentrova-0"},
        {"a runtime folder others may read: the temporary folder instead", 0,
         [&](Env& e) { e["XDG_RUNTIME_DIR"] = folder("run", 0, kOpen); }, "tmp/zentrova-0"},
        {"another user's runtime folder: the temporary folder instead", 0,
         [&](Env& e) { e["XDG_RUNTIME_DIR"] = folder("run", kNobody, kPrivate); }, "tmp/zentrova-0"},
        {"no runtime folder, another user's private temporary folder: the settings folder", 0,
         [&](Env&) { folder("tmp/zentrova-0", kNobody, kPrivate); }, "home/.config/zentrova"},
        {"no runtime folder, a link for the private temporary folder: the settings folder", 0,
         [&](Env&) {
             fs::create_symlink(folder("mine", 0, kPrivate), at("tmp/zentrova-0"));
         },
         "home/.config/zentrova"},
        {"no runtime folder, our temporary folder open to others: the settings folder", 0,
         [&](Env&) { folder("tmp/zentrova-0", 0, kOpen); }, "home/.config/zentrova"},
        {"no private folder, a settings folder our group may write: there", 0,
         [&](Env&) {
             folder("tmp/zentrova-0", kNobody, kPrivate);
             folder("home/.config/zentrova", 0, kOpen | fs::perms::group_write);
         },
         "home/.config/zentrova"},
        {"run by another user with the same refusals", kNobody,
         [&](Env& e) {
             e["XDG_RUNTIME_DIR"] = folder("run", 0, kShared);
             folder("tmp/zentrova-65534", 0, kPrivate);
         },
         "home/.config/zentrova"},
        // A link in the lock file's place leads nowhere: following it would make a file
        // wherever it points.
        {"a dangling link for the lock file: the temporary folder, nothing made at its end", 0,
         [&](Env& e) {
             e["XDG_RUNTIME_DIR"] = folder("run", 0, kPrivate);
             fs::create_symlink(at("made-through-the-link"), at("run/zentrova.lock"));
         },
         "tmp/zentrova-0"},
        // A start whose shell lost the variable still meets the rest of its session.
        {"no runtime variable, our private session folder in /run/user: there", 0,
         [&](Env&) { folder("system-run/user/0", 0, kPrivate); }, "system-run/user/0"},
        {"a runtime folder open to others, our private session folder: there", 0,
         [&](Env& e) {
             e["XDG_RUNTIME_DIR"] = folder("run", 0, kShared);
             folder("system-run/user/0", 0, kPrivate);
         },
         "system-run/user/0"},
        {"no runtime variable, a session folder others may read: the temporary folder", 0,
         [&](Env&) { folder("system-run/user/0", 0, kOpen); }, "tmp/zentrova-0"},
        {"no runtime variable, another user's session folder: the temporary folder", 0,
         [&](Env&) { folder("system-run/user/0", kNobody, kPrivate); }, "tmp/zentrova-0"},
        {"run by another user, its private session folder: there", kNobody,
         [&](Env&) { folder("system-run/user/65534", kNobody, kPrivate); }, "system-run/user/65534"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        freshStart(row.user);
        Env env{{"XDG_RUNTIME_DIR", std::nullopt},
                {"TMPDIR", at("tmp").string()},
                {"HOME", at("home").string()},
                {"XDG_CONFIG_HOME", std::nullopt}};
        row.prepare(env);

        Instance first(env, row.user, systemRun());
        ASSERT_EQ(first.answer(), 'y') << "the first runs";
        Instance second(env, row.user, systemRun());
        EXPECT_EQ(second.answer(), 'n') << "the second is told of the first";
        EXPECT_EQ(first.errors() + second.errors(), "") << "nothing to say";
        EXPECT_FALSE(fs::exists(at("made-through-the-link")));
        struct stat st {};
        const bool there = ::lstat((at(row.lockFolder) / "zentrova.lock").c_str(), &st) == 0;
        EXPECT_TRUE(there) << "the lock in " << row.lockFolder;
        if (there) {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, row.user) << "our own lock file";
        }
    }
}

// A lock file that is not ours, held by a stranger, stops no start.
TEST_F(InstanceLock, AStrangersLockStopsNothing)
{
    struct Row {
        const char* what;
        uid_t user;
        std::string runtime; // the runtime folder's name; the stranger's lock file is in it
        uid_t runtimeOwner;
        fs::perms runtimeMode;
    };
    const Row rows[] = {
        {"in a runtime folder open to all", kNobody, "run", 0, kShared},
        {"in our own private runtime folder", 0, "run", 0, kPrivate},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        freshStart(row.user);
        const fs::path run = folder(row.runtime, row.runtimeOwner, row.runtimeMode);
        // The stranger's file, open to everyone, held as a running instance holds it.
        const int held = holdLockOn(run / "zentrova.lock");
        ASSERT_GE(held, 0);
        ASSERT_EQ(::fchown(held, kNobody == row.user ? 0 : kNobody, 0), 0);
        ASSERT_EQ(::fchmod(held, 0666), 0);
        Env env{{"XDG_RUNTIME_DIR", run.string()},
                {"TMPDIR", at("tmp").string()},
                {"HOME", at("home").string()},
                {"XDG_CONFIG_HOME", std::nullopt}};
        {
            Instance ours(env, row.user, systemRun());
            EXPECT_EQ(ours.answer(), 'y') << "starts";
            Instance second(env, row.user, systemRun());
            EXPECT_EQ(second.answer(), 'n') << "and holds a lock of its own";
        }
        ::close(held);
    }
}

// Nowhere of our own to lock: the program runs rather than never starting, says so, and
// leaves no lock where others could write.
TEST_F(InstanceLock, NowhereToLockStillRuns)
{
    struct Row {
        const char* what;
        std::function<void(Env&)> prepare;
    };
    const Row rows[] = {
        {"no runtime folder, no temporary folder, no home",
         [&](Env& e) {
             e["TMPDIR"] = at("tmp/missing").string();
             e["HOME"] = at("home/missing").string();
             folder("home", 0, fs::perms::owner_read | fs::perms::owner_exec);
         }},
        {"another user's private temporary folder and a settings folder open to all",
         [&](Env&) {
             folder("tmp/zentrova-0", kNobody, kPrivate);
             folder("home/.config/zentrova", 0, kShared);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            fs::remove_all(entry.path(), ec);
        folder("tmp", 0, kShared);
        folder("system-run/user", 0, kOpen);
        Env env{{"XDG_RUNTIME_DIR", std::nullopt},
                {"TMPDIR", at("tmp").string()},
                {"HOME", at("home").string()},
                {"XDG_CONFIG_HOME", std::nullopt}};
        row.prepare(env);
        const std::string said =
            "zentrova: no folder of ours to keep the lock in; another copy may run beside this one\n";
        Instance first(env, 0, systemRun());
        EXPECT_EQ(first.answer(), 'y');
        EXPECT_EQ(first.errors(), said);
        Instance second(env, 0, systemRun());
        EXPECT_EQ(second.answer(), 'y');
        EXPECT_EQ(second.errors(), said);
        EXPECT_FALSE(fs::exists(at("home/.config/zentrova/zentrova.lock")));
    }
}

} // namespace
