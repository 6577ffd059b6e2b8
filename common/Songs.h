#pragma once
// The song player: one song at a time under the alias "song".

#include <string>

// The bare file name of the song the next PlaySong opens.
extern std::string SongFile;

// Opens SongFile on the sequencer under the alias "song" and starts it.
void PlaySong();

// Closes whatever song holds the alias; harmless when none does.
void CloseSong();

