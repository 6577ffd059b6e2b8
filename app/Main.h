#pragma once
// Where the process begins: one instance, mode from the command line, one modal window.

#include <string>

enum class StartMode { None, Saver, Setup };

// The choice Main makes for an argument text (bytes as the command line gave them).
StartMode ChooseMode(const std::string& argumentText);

// Never returns: every path ends the process.
[[noreturn]] void Main();
