#include "common/Songs.h"

#include "platform/mci.h"

std::string SongFile;

namespace {

// Hands one command to the media service; the answer is ignored.
void SendMci(const std::string& command)
{
    platform::mci::mciSendString(command.c_str(), nullptr, 0, nullptr);
}

} // namespace

void PlaySong()
{
    SendMci("open " + SongFile + " type sequencer alias song");
    SendMci("play song");
}

void CloseSong()
{
    SendMci("close song");
}
