/*
 * Exercises ReadIni, WriteIni and the path mapping behind them, each test against its own
 * temporary folder. The fixture points XDG_CONFIG_HOME into that folder, so the settings file is
 * always <temp>/config/zentrova/Zentrova.ini. It also clears the cached read value, so each test
 * starts as a fresh process would. Tests that must give files to another user run only as root and
 * skip otherwise. Tests that need a write to fail or die part way fork a child for it. snapshot
 * records the whole tree before and after a write, to prove that a refused write changed and made
 * nothing.
 */
#include "common/Settings.h"
#include "platform/textfile.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Owner and group given by chown/lchown to stand for another user; only root may do that, hence
// the geteuid checks.
constexpr uid_t kNobody = 65534;

// Everything under a folder as it stands: kind, owner, mode, file and content or link text.
std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    // Keyed by full path; the ordered map lets two snapshots be compared with == directly.
    std::map<std::string, std::string> all;
    // With ec the walk stops on the first error instead of throwing, so a missing folder gives an
    // empty map.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // lstat describes a link itself, not its target; its result is unchecked, so a failed call
        // leaves this zeroed.
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        // The inode is included so that a file replaced by a rename shows as changed even when its
        // bytes and mode are identical.
        std::string about = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " "
            + std::to_string(st.st_ino) + " ";
        if (S_ISLNK(st.st_mode))
            about += fs::read_symlink(it->path(), ec).string();
        else if (S_ISREG(st.st_mode))
            about += e2e::readFile(it->path());
        // Directories and other kinds get only the mode, owner and inode prefix.
        all[it->path().string()] = about;
    }
    return all;
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied at once, since the pointer from getenv may not survive later setenv calls.
        const char* home = std::getenv("HOME");
        savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", (fs::path(dir_.path()) / "config").c_str(), 1);
        // ReadIni remembers its last good value; without this reset, a value left by an earlier
        // test would leak into the next.
        ResetIniReadValueForTest();
    }
    void TearDown() override
    {
        // HOME is unset again if it was unset, rather than left as an empty string.
        if (savedHome_)
            ::setenv("HOME", savedHome_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    // Must match the XDG_CONFIG_HOME set in SetUp plus the "zentrova" folder the code under test
    // appends.
    fs::path folder() const { return fs::path(dir_.path()) / "config" / "zentrova"; }
    fs::path file() const { return folder() / "Zentrova.ini"; }
    void put(const std::string& bytes) const
    {
        fs::create_directories(folder());
        // trunc lets shorter content fully replace longer; binary keeps CR LF as given; the
        // temporary stream closes at the end of the statement.
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string bytes() const { return e2e::readFile(file()); }

    // A new fixture, and so a new folder, is made for every test.
    e2e::TempDir dir_;
    std::optional<std::string> savedHome_;
};

TEST_F(Settings, ReadsEachFileAsTheTableSays)
{
    struct Row {
        const char* what;
        std::optional<std::string> content; // nothing: no file
        IniCode expected;
    };
    // Anything unreadable, zero, or outside the 16-bit signed range reads as 1. For example 32767
    // is kept but 32768 gives 1. Only the first line counts, and leading digits are taken with
    // trailing letters ignored ("3abc" gives 3).
    const Row rows[] = {
        {"missing", std::nullopt, 1},
        {"empty", "", 1},
        {"only blanks and lines", "  \r\n \r\n", 1},
        {"code 1", " 1 \r\n", 1},
        {"code 2", " 2 \r\n", 2},
        {"code 3", " 3 \r\n", 3},
        {"code 4", " 4 \r\n", 4},
        {"zero", " 0 \r\n", 1},
        {"letters", "hello\r\n", 1},
        {"negative", "-2 \r\n", -2},
        {"seven", "7", 7},
        {"largest", "32767", 32767},
        {"smallest", "-32768", -32768},
        {"too large", "32768 \r\n", 1},
        {"too small", "-32769 \r\n", 1},
        {"many digits", std::string(5000, '9'), 1},
        {"two lines", " 3 \r\n 4 \r\n", 3},
        {"garbage bytes", std::string("\x00\xff\x80\x01", 4), 1},
        {"number then letters", "3abc", 3},
        {"leading zeros", "0004", 4},
    };
    for (const auto& row : rows) {
        // Reset per row so a failing row yields 1, not the code the previous row read.
        ResetIniReadValueForTest();
        std::error_code ec;
        // ec keeps the first row, where no file exists yet, from throwing.
        fs::remove(file(), ec);
        if (row.content)
            put(*row.content);
        EXPECT_EQ(ReadIni(), row.expected) << row.what;
    }
}

TEST_F(Settings, AFailedReadGivesWhatThePreviousReadGave)
{
    put(" 4 \r\n");
    EXPECT_EQ(ReadIni(), 4);
    // A missing file is a failed read and returns the cached 4.
    fs::remove(file());
    EXPECT_EQ(ReadIni(), 4);
    // An out-of-range value counts as a failed read too, so 4 is still returned rather than 1.
    put("99999");
    EXPECT_EQ(ReadIni(), 4);
    ResetIniReadValueForTest(); // a new process
    // With the file still holding 99999 and no cached value, the fallback is 1.
    EXPECT_EQ(ReadIni(), 1);
}

TEST_F(Settings, WritesExactlyOneLine)
{
    // Longer than any written line, so an in-place overwrite that left its tail behind would fail
    // the next check.
    put("something much longer than one code\r\nand a second line\r\n");
    WriteIni(2);
    // Checked byte for byte so no trimming or line-ending conversion could hide a difference.
    EXPECT_EQ(bytes(), std::string("\x20\x32\x20\x0d\x0a"));
    EXPECT_EQ(ReadIni(), 2);
    for (IniCode code : {IniCode{1}, IniCode{3}, IniCode{4}}) {
        WriteIni(code);
        EXPECT_EQ(bytes(), " " + std::to_string(code) + " \r\n");
    }
    // A minus sign takes the place of the leading space.
    WriteIni(-2);
    EXPECT_EQ(bytes(), "-2 \r\n");
    WriteIni(0);
    // Only the read is checked; zero, like any out-of-set code, reads back as 1.
    EXPECT_EQ(ReadIni(), 1);
}

TEST_F(Settings, WriteCreatesTheFolder)
{
    ASSERT_FALSE(fs::exists(folder()));
    WriteIni(3);
    EXPECT_EQ(bytes(), " 3 \r\n");
}

TEST_F(Settings, ReadOnlyFileKeepsItsCode)
{
    put(" 3 \r\n");
    // The folder stays writable, so replacing the file by a rename would be possible; the test
    // requires that it is not done.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteIni(4);
    EXPECT_EQ(bytes(), " 3 \r\n");
    EXPECT_EQ(ReadIni(), 3);
}

// A folder we cannot write takes no temporary, so a writable file of ours is rewritten
// where it stands; everything else in such a folder stays as it was.
TEST_F(Settings, ReadOnlyFolder)
{
    // Outside the settings folder, so the hard link made to it survives the remove_all of each
    // round.
    const fs::path other = fs::path(dir_.path()) / "other-name";
    struct Row {
        const char* what;
        std::function<void()> prepare;
        std::optional<std::string> after; // nothing: no file
        bool asRoot = false;              // gives the file to another user
    };
    const Row rows[] = {
        {"our writable file", [this] { put(" 3 \r\n"); }, " 4 \r\n"},
        {"no file", [this] { fs::create_directories(folder()); }, std::nullopt},
        {"a read-only file",
         [this] {
             put(" 3 \r\n");
             // replace leaves only owner read, so even the owner may not write.
             fs::permissions(file(), fs::perms::owner_read, fs::perm_options::replace);
         },
         " 3 \r\n"},
        // A second name for the file: rewriting it would write wherever that name lives.
        {"a file with another name elsewhere",
         [this, &other] {
             put(" 3 \r\n");
             // The file now has two names; writing it in place would change other too.
             fs::create_hard_link(file(), other);
         },
         " 3 \r\n"},
        {"our file that everyone may write",
         [this] {
             put(" 3 \r\n");
             // perms::all includes write for group and others, which makes the file refused.
             fs::permissions(file(), fs::perms::all, fs::perm_options::replace);
         },
         " 3 \r\n"},
        {"another user's writable file",
         [this] {
             put(" 3 \r\n");
             // ASSERT inside a lambda returns only from the lambda, not from the test.
             ASSERT_EQ(::chown(file().c_str(), kNobody, kNobody), 0);
         },
         " 3 \r\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Prints rather than GTEST_SKIP, which would skip the remaining rows too.
        if (row.asRoot && ::geteuid() != 0) {
            std::printf("  (skipped \"%s\": needs root, to give the file to another user)\n", row.what);
            continue;
        }
        std::error_code ec;
        // Works because the previous round restored owner_all on the folder before returning.
        fs::remove_all(folder(), ec);
        fs::remove(other, ec);
        row.prepare();
        struct stat before {};
        // existed is false only for the "no file" row.
        const bool existed = ::stat(file().c_str(), &before) == 0;
        // Read and search but no write: no entry can be created, renamed or removed in the folder,
        // so a temporary and rename cannot happen.
        fs::permissions(folder(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        WriteIni(4);
        // Restored before the checks so namesIn and the next round's removal can work.
        fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);
        EXPECT_EQ(e2e::namesIn(folder()), existed ? std::vector<std::string>{"Zentrova.ini"} : std::vector<std::string>{})
            << "nothing made beside it";
        if (!row.after) {
            EXPECT_FALSE(fs::exists(file()));
            continue;
        }
        EXPECT_EQ(bytes(), *row.after);
        struct stat after {};
        ASSERT_EQ(::stat(file().c_str(), &after), 0);
        // Same inode and mode show the file was rewritten where it stands, not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Only the hard-link row makes other; it must keep the old line.
        if (fs::exists(other)) {
            EXPECT_EQ(e2e::readFile(other), " 3 \r\n");
        }
    }
}

TEST_F(Settings, AWriteThatFailsPartWayLeavesTheEarlierFile)
{
    put(" 3 \r\n");
    // A child whose file-size limit is smaller than the line: the write fails after the open.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Two bytes, less than the five-byte line, so the open succeeds and the write fails.
        rlimit limit{2, 2};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        WriteIni(4);
        ::_exit(0);
    }
    int status = 0;
    // The child's exit status is not inspected; only the file it left matters.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(bytes(), " 3 \r\n");
    EXPECT_EQ(ReadIni(), 3);
    // The folder must hold just Zentrova.ini.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder()))
        ++entries;
    EXPECT_EQ(entries, 1) << "no temporary left";
}

TEST_F(Settings, OddThingsInTheFilesPlace)
{
    // A directory, a FIFO and a dangling link all read as a missing file; none blocks.
    put(" 4 \r\n");
    EXPECT_EQ(ReadIni(), 4);
    fs::remove(file());
    // A directory in the file's place fails the read, which returns the cached 4.
    fs::create_directory(file());
    EXPECT_EQ(ReadIni(), 4);
    // The write must not remove or replace the directory.
    WriteIni(2);
    EXPECT_TRUE(fs::is_directory(file()));
    fs::remove(file());
    // Opening a FIFO for reading would wait for a writer; the read must return instead.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    EXPECT_EQ(ReadIni(), 4);
    fs::remove(file());
    // A dangling link to a sibling in the same folder.
    fs::create_symlink(folder() / "elsewhere.ini", file());
    EXPECT_EQ(ReadIni(), 4);
    // Writing through the link creates its target and keeps the link.
    WriteIni(2);
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(e2e::readFile(folder() / "elsewhere.ini"), " 2 \r\n");
    EXPECT_EQ(ReadIni(), 2);
}

TEST_F(Settings, HugeFileReadsOnlyTheFirstItem)
{
    fs::create_directories(folder());
    {
        std::ofstream out(file(), std::ios::binary);
        out << " 2 \r\n";
        // 1 << 20 is 1 MiB; written 64 times, that is 64 MiB after the first line.
        std::string junk(1 << 20, 'x');
        for (int i = 0; i < 64; ++i)
            out << junk;
    }
    EXPECT_EQ(ReadIni(), 2);
}

TEST_F(Settings, NoDriveMeansNothingIsTouched)
{
    put(" 3 \r\n");
    EXPECT_EQ(ReadIni(), 3);
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    const char* home = std::getenv("HOME");
    // An unset HOME is restored as empty here; TearDown restores the real state afterwards.
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", (fs::path(dir_.path()) / "nohome").c_str(), 1);
    fs::create_directories(fs::path(dir_.path()) / "nohome");
    // No write permission, so .config cannot be made under this home.
    fs::permissions(fs::path(dir_.path()) / "nohome", fs::perms::owner_read | fs::perms::owner_exec);
    WriteIni(4); // cannot create ~/.config here
    // The new location has no file, so the read fails and returns the cached 3.
    EXPECT_EQ(ReadIni(), 3);
    EXPECT_FALSE(fs::exists(fs::path(dir_.path()) / "nohome" / ".config"));
    ::setenv("HOME", savedHome.c_str(), 1);
}

// A root run with a settings folder that another user controls (sudo -E) must not
// write through a link into a file that is not ours, nor make folders along it.
TEST_F(Settings, LinksAreFollowedOnlyIntoOurOwnFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files and links to another user (nobody)";
    const fs::path base = dir_.path();
    const fs::path ours = base / "ours";
    const fs::path theirs = base / "theirs";
    // lchown changes the link itself, not what it points to.
    auto give = [](const fs::path& p) { ASSERT_EQ(::lchown(p.c_str(), kNobody, kNobody), 0) << p; };
    // Shadows the fixture's file(), hence this->file() inside the rows.
    auto file = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    struct Row {
        const char* what;
        std::function<void()> prepare; // makes the link at file()
        std::optional<fs::path> writtenThrough; // where " 4 " goes, or nothing: the write is refused
    };
    const Row rows[] = {
        {"another user's link, in their folder, to a file of ours",
         [&] {
             file(ours / "passwd", "root:x:0:0::/root:/bin/sh\n");
             give(folder());
             fs::create_symlink(ours / "passwd", this->file());
             give(this->file());
         },
         std::nullopt},
        {"our link to another user's file in our folder",
         [&] {
             file(ours / "theirs.ini", " 1 \r\n");
             give(ours / "theirs.ini");
             fs::create_symlink(ours / "theirs.ini", this->file());
         },
         std::nullopt},
        {"our link to our file in another user's folder",
         [&] {
             file(theirs / "mine.ini", " 1 \r\n");
             fs::create_symlink(theirs / "mine.ini", this->file());
         },
         std::nullopt},
        {"our link to another user's link to our file",
         [&] {
             file(ours / "passwd", "root:x:0:0::/root:/bin/sh\n");
             fs::create_symlink(ours / "passwd", ours / "hop");
             give(ours / "hop");
             fs::create_symlink(ours / "hop", this->file());
         },
         std::nullopt},
        {"another user's dangling link into missing folders",
         [&] {
             give(folder());
             fs::create_symlink(base / "made" / "up" / "Zentrova.ini", this->file());
             give(this->file());
         },
         std::nullopt},
        {"our dangling link into missing folders",
         [&] { fs::create_symlink(base / "made" / "up" / "Zentrova.ini", this->file()); }, std::nullopt},
        {"another user's link for the settings folder, to a folder of ours",
         [&] {
             fs::remove(folder());
             fs::create_symlink(ours, folder());
             give(folder());
         },
         std::nullopt},
        {"our link for the settings folder, to another user's folder",
         [&] {
             fs::remove(folder());
             fs::create_symlink(theirs, folder());
         },
         std::nullopt},
        {"another user's settings folder, with their file",
         [&] {
             file(this->file(), " 1 \r\n");
             give(this->file());
             give(folder());
         },
         std::nullopt},
        {"our settings folder that everyone may write",
         [&] { fs::permissions(folder(), fs::perms::all, fs::perm_options::replace); }, std::nullopt},
        {"our link to our file in our folder",
         [&] {
             file(ours / "kept.ini", " 1 \r\n");
             fs::create_symlink(ours / "kept.ini", this->file());
         },
         ours / "kept.ini"},
        {"our link to our link to a new file in our folder",
         [&] {
             // A relative target resolves from the link's own folder, so this names ours/new.ini,
             // which does not exist yet.
             fs::create_symlink("new.ini", ours / "hop");
             fs::create_symlink(ours / "hop", this->file());
         },
         ours / "new.ini"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        // ec tolerates paths a row never made; base/made is cleared in case a refused write had
        // made it.
        for (const fs::path& p : {folder(), ours, theirs, base / "made"})
            fs::remove_all(p, ec);
        fs::create_directories(folder());
        fs::create_directories(ours);
        fs::create_directories(theirs);
        // theirs belongs to the other user in every row.
        give(theirs);
        row.prepare();
        const auto before = snapshot(base);
        WriteIni(4);
        if (!row.writtenThrough) {
            // The snapshot covers mode, owner and inode, so even a same-content replacement or a
            // chmod would be caught.
            EXPECT_EQ(snapshot(base), before) << "nothing changed, nothing made";
            continue;
        }
        EXPECT_TRUE(fs::is_symlink(this->file())) << "the link stays";
        EXPECT_EQ(e2e::readFile(*row.writtenThrough), " 4 \r\n");
        EXPECT_EQ(ReadIni(), 4);
    }
}

// Folders are made only for the settings: the settings folder, the configuration folder
// named for it and the missing folders between it and the home; and only for us (0700),
// whatever the umask.
TEST_F(Settings, FoldersAreMadeOnlyOnTheWayToTheSettings)
{
    const fs::path base = dir_.path();
    struct Row {
        const char* what;
        // Relative to base; set absolute below.
        std::optional<std::string> config; // XDG_CONFIG_HOME under base; nothing: unset
        std::string home;                   // HOME under base
        std::function<void()> prepare;
        bool written;
        std::optional<mode_t> umask = std::nullopt; // nothing: the test's own
    };
    const Row rows[] = {
        {"the default below the home", std::nullopt, "home", [] {}, true},
        {"a configuration folder deep in the home", "home/a/b/config", "home", [] {}, true},
        {"a missing configuration folder outside the home", "config", "home", [] {}, true},
        {"missing folders above it outside the home", "a/b/config", "home", [] {}, false},
        {"a dangling link on the way", std::nullopt, "home",
         [&] { fs::create_symlink(base / "elsewhere" / "config", base / "home" / ".config"); }, false},
        {"our link for the settings folder", std::nullopt, "home",
         [&] {
             fs::create_directories(base / "home" / ".config");
             fs::create_directories(base / "elsewhere");
             fs::create_symlink(base / "elsewhere", base / "home" / ".config" / "zentrova");
         },
         true},
        {"the default below the home, umask 000", std::nullopt, "home", [] {}, true, 0},
        {"a configuration folder deep in the home, umask 000", "home/a/b/config", "home", [] {}, true, 0},
        {"a missing configuration folder outside the home, umask 000", "config", "home", [] {}, true, 0},
        {"a umask that takes bits of ours too", std::nullopt, "home", [] {}, true, 0277},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        // Clears what is inside base but keeps base itself, which dir_ owns.
        for (const auto& entry : fs::directory_iterator(base))
            fs::remove_all(entry.path(), ec);
        fs::create_directories(base / "home");
        if (row.config)
            ::setenv("XDG_CONFIG_HOME", (base / *row.config).c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", (base / row.home).c_str(), 1);
        row.prepare();
        const auto before = snapshot(base);
        // umask returns the old mask, which is put back right after the write.
        const mode_t saved = row.umask ? ::umask(*row.umask) : 0;
        WriteIni(3);
        if (row.umask)
            ::umask(saved);
        // Where the settings would land: the configuration folder or HOME/.config, then zentrova.
        const fs::path ini = fs::path(row.config ? base / *row.config : base / row.home / ".config") / "zentrova"
            / "Zentrova.ini";
        if (row.written)
            EXPECT_EQ(e2e::readFile(ini), " 3 \r\n");
        else
            EXPECT_EQ(snapshot(base), before) << "no folder made";
        // Checks every directory that did not exist before the write.
        for (const auto& [path, about] : snapshot(base)) {
            struct stat st {};
            if (!before.count(path) && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                // With umask 0277 owner write would be cleared too, so 0700 here means the mode is
                // set regardless of the umask.
                EXPECT_EQ(st.st_mode & 07777, 0700u) << path << " made for us alone";
            }
        }
    }
}

// A write killed at any moment leaves the earlier file or the new one, whole, and what
// it leaves beside them is gone after the next write.
TEST_F(Settings, AKilledWriteLeavesAWholeFileAndNothingForLong)
{
    put(" 1 \r\n");
    const std::vector<std::string> whole{" 1 \r\n", " 2 \r\n", " 3 \r\n", " 4 \r\n"};
    int leftBeside = 0;
    for (int round = 0; round < 20; ++round) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // code % 4 + 1 cycles 1, 2, 3, 4, 1, and the child loops until killed.
            for (IniCode code = 1;; code = static_cast<IniCode>(code % 4 + 1))
                WriteIni(code);
        }
        // Between 1 and 5 ms, varied by round so the kill lands at different points of a write.
        e2e::sleepMs(1 + round % 5);
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
        // Whatever is there must equal one complete line, never a partial or mixed one.
        EXPECT_NE(std::find(whole.begin(), whole.end(), bytes()), whole.end()) << "round " << round;
        // Extra entries beside the ini, summed only for the final message.
        leftBeside += static_cast<int>(e2e::namesIn(folder()).size()) - 1;
    }
    // This write must clear whatever the killed writes left.
    WriteIni(2);
    EXPECT_EQ(bytes(), " 2 \r\n");
    EXPECT_EQ(e2e::namesIn(folder()), std::vector<std::string>{"Zentrova.ini"}) << leftBeside << " left beside it";
}

// What an earlier write killed between making its temporary and renaming it left is
// removed by the next; anything else stays, ours or not.
TEST_F(Settings, TheNextWriteRemovesTemporariesThatAKilledWriteLeft)
{
    put(" 1 \r\n");
    auto file = [&](const std::string& name) {
        std::ofstream(folder() / name, std::ios::binary) << " 3 \r\n";
        return folder() / name;
    };
    // These two, with six letters and digits after the prefix, are not in kept, so the write must
    // remove them.
    file(".Zentrova-a1B2c3");
    file(".Zentrova-XyZ789");
    file(".Zentrova-notes");
    file("Zentrova-q1w2e3");
    fs::create_directory(folder() / ".Zentrova-dir123");
    // A temporary that a live write still holds.
    const int held = ::open(file(".Zentrova-LiVe42").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::vector<std::string> kept{".Zentrova-LiVe42", ".Zentrova-dir123", ".Zentrova-notes", "Zentrova-q1w2e3",
                                  "Zentrova.ini"};
    // Only root can hand a file to the other user; that file must stay too.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file(".Zentrova-NoBoDy").c_str(), kNobody, kNobody), 0);
        kept.push_back(".Zentrova-NoBoDy");
    }
    // Sorted because the comparison below is order-sensitive.
    std::sort(kept.begin(), kept.end());
    WriteIni(4);
    ::close(held);
    EXPECT_EQ(bytes(), " 4 \r\n");
    EXPECT_EQ(e2e::namesIn(folder()), kept);
}

// Only drive c:, in either case, maps under XDG_CONFIG_HOME/zentrova with backslashes as
// separators.
TEST(DrivePaths, MapOnlyDriveC)
{
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    using platform::textfile::mapPath;
    EXPECT_EQ(mapPath("c:\\Zentrova.ini"), fs::path("/cfg/zentrova/Zentrova.ini"));
    EXPECT_EQ(mapPath("C:\\Zentrova.ini"), fs::path("/cfg/zentrova/Zentrova.ini"));
    // Subfolders below the drive root are kept.
    EXPECT_EQ(mapPath("c:\\a\\b.ini"), fs::path("/cfg/zentrova/a/b.ini"));
    // Other drives, paths with no drive, "..", a bare root and an embedded NUL all give an empty
    // result.
    EXPECT_FALSE(mapPath("d:\\Zentrova.ini"));
    EXPECT_FALSE(mapPath("Zentrova.ini"));
    EXPECT_FALSE(mapPath("c:\\..\\escape.ini"));
    EXPECT_FALSE(mapPath("c:\\"));
    // The length of 6 keeps the NUL inside the string.
    EXPECT_FALSE(mapPath(std::string("c:\\a\0b", 6)));
}

} // namespace
