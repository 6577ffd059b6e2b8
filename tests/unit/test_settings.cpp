#include "app/Settings.h"
#include "platform/textfile.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (fs::path(dir_.path()) / "config").c_str(), 1);
        ResetIniReadValueForTest();
    }
    fs::path folder() const { return fs::path(dir_.path()) / "config" / "zentrova"; }
    fs::path file() const { return folder() / "Zentrova.ini"; }
    void put(const std::string& bytes) const
    {
        fs::create_directories(folder());
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string bytes() const { return e2e::readFile(file()); }

    e2e::TempDir dir_;
};

TEST_F(Settings, ReadsEachFileAsTheTableSays)
{
    struct Row {
        const char* what;
        std::optional<std::string> content; // nothing: no file
        IniCode expected;
    };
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
        ResetIniReadValueForTest();
        std::error_code ec;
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
    fs::remove(file());
    EXPECT_EQ(ReadIni(), 4);
    put("99999");
    EXPECT_EQ(ReadIni(), 4);
    ResetIniReadValueForTest(); // a new process
    EXPECT_EQ(ReadIni(), 1);
}

TEST_F(Settings, WritesExactlyOneLine)
{
    put("something much longer than one code\r\nand a second line\r\n");
    WriteIni(2);
    EXPECT_EQ(bytes(), std::string("\x20\x32\x20\x0d\x0a"));
    EXPECT_EQ(ReadIni(), 2);
    for (IniCode code : {IniCode{1}, IniCode{3}, IniCode{4}}) {
        WriteIni(code);
        EXPECT_EQ(bytes(), " " + std::to_string(code) + " \r\n");
    }
    WriteIni(-2);
    EXPECT_EQ(bytes(), "-2 \r\n");
    WriteIni(0);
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
    fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteIni(4);
    EXPECT_EQ(bytes(), " 3 \r\n");
    EXPECT_EQ(ReadIni(), 3);
}

TEST_F(Settings, ReadOnlyFolderKeepsTheFile)
{
    put(" 3 \r\n");
    fs::permissions(folder(), fs::perms::owner_read | fs::perms::owner_exec);
    WriteIni(4);
    fs::permissions(folder(), fs::perms::owner_all);
    EXPECT_EQ(bytes(), " 3 \r\n");
    EXPECT_EQ(fs::directory_iterator(folder())->path().filename(), "Zentrova.ini") << "no temporary left";
}

TEST_F(Settings, AWriteThatFailsPartWayLeavesTheEarlierFile)
{
    put(" 3 \r\n");
    // A child whose file-size limit is smaller than the line: the write fails after the open.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{2, 2};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        WriteIni(4);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(bytes(), " 3 \r\n");
    EXPECT_EQ(ReadIni(), 3);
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
    fs::create_directory(file());
    EXPECT_EQ(ReadIni(), 4);
    WriteIni(2);
    EXPECT_TRUE(fs::is_directory(file()));
    fs::remove(file());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    EXPECT_EQ(ReadIni(), 4);
    fs::remove(file());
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
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", (fs::path(dir_.path()) / "nohome").c_str(), 1);
    fs::create_directories(fs::path(dir_.path()) / "nohome");
    fs::permissions(fs::path(dir_.path()) / "nohome", fs::perms::owner_read | fs::perms::owner_exec);
    WriteIni(4); // cannot create ~/.config here
    EXPECT_EQ(ReadIni(), 3);
    EXPECT_FALSE(fs::exists(fs::path(dir_.path()) / "nohome" / ".config"));
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(DrivePaths, MapOnlyDriveC)
{
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    using platform::textfile::mapPath;
    EXPECT_EQ(mapPath("c:\\Zentrova.ini"), fs::path("/cfg/zentrova/Zentrova.ini"));
    EXPECT_EQ(mapPath("C:\\Zentrova.ini"), fs::path("/cfg/zentrova/Zentrova.ini"));
    EXPECT_EQ(mapPath("c:\\a\\b.ini"), fs::path("/cfg/zentrova/a/b.ini"));
    EXPECT_FALSE(mapPath("d:\\Zentrova.ini"));
    EXPECT_FALSE(mapPath("Zentrova.ini"));
    EXPECT_FALSE(mapPath("c:\\..\\escape.ini"));
    EXPECT_FALSE(mapPath("c:\\"));
    EXPECT_FALSE(mapPath(std::string("c:\\a\0b", 6)));
}

} // namespace
