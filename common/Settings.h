#pragma once
// The settings file: one number, the settings code.

#include <cstdint>

// 1 music on, background off; 2 music on, background on;
// 3 music off, background off; 4 music off, background on.
using IniCode = std::int16_t;

// The code in the settings file. A failed read gives what the previous call gave
// (1 on the first call); a stored 0 reads as 1.
IniCode ReadIni();

// Stores code as the settings file's only line. Failures go unnoticed, and the
// earlier file then stays as it was.
void WriteIni(IniCode code);

// For tests: forget what earlier reads left, as a new process would.
void ResetIniReadValueForTest();
