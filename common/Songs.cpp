#include "common/Songs.h"

#include "platform/mci.h"

std::string SongFile;

void SendMci(const std::string& command)
{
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
