#pragma once
// Finding and reading the song files that "open" names.

#include <string>
#include <vector>

namespace platform::songfile {

// Reads a song into bytes: Ok, FileNotFound or CannotLoad (not a regular file, too
// large to be a song, unreadable, or not a playable MIDI file). A bare name is looked
// up in the current folder, beside the executable, then in the installed data folder;
// a name with a folder is taken as it stands.
unsigned read(const std::string& name, std::vector<unsigned char>& bytes);

} // namespace platform::songfile
