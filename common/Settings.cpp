#include "common/Settings.h"

#include "platform/textfile.h"

namespace tf = platform::textfile;

namespace {
// The settings file's name as the program knows it.
constexpr const char* kIniPath = "c:\\Zentrova.ini";

// Lives as long as the process: a failed read hands back what the last one left.
IniCode g_readValue = 0;
}

IniCode ReadIni()
{
    // Each step runs even when the one before it failed.
    const int n = tf::freeFile();
    tf::open(kIniPath, tf::Mode::Input, n);
    tf::inputNumber(n, g_readValue);
    tf::close(n);
    if (g_readValue == 0)
        g_readValue = 1;
    return g_readValue;
}

void WriteIni(IniCode code)
{
    const int n = tf::freeFile();
    tf::open(kIniPath, tf::Mode::Output, n);
    tf::printNumber(n, code);
    tf::close(n);
}

void ResetIniReadValueForTest()
{
    g_readValue = 0;
}
