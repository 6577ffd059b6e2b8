/*
 * Sends MCI command strings that open, play and close the file in SongFile under the alias song.
 * When a test observer is set, it sees each command before it is sent.
 */
#include "app/Songs.h"

#include "platform/mci.h"

std::string SongFile;

namespace {
std::function<void(const std::string&)> g_observer;
}

void SetSendMciObserverForTest(std::function<void(const std::string&)> observer)
{
    g_observer = std::move(observer);
}

void SendMci(const std::string& command)
{
    if (g_observer)
        g_observer(command);
    // The return value and reply buffer are unused.
    platform::mci::mciSendString(command.c_str(), nullptr, 0, nullptr);
}

void PlaySong()
{
    SendMci("open " + SongFile + " type sequencer alias song");
    SendMci("play song");
}

void CloseSong()
{
    SendMci("close song");
}
