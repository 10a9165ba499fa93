#pragma once

#include "process/start.hpp"

namespace tokenstamp {

// Makes a failed allocation end the process with the fatal line. Each entry calls it first, before
// it reads the arguments, which already takes memory.
void endOnOutOfMemory();

// The program over what the process was started with; each system's entry (main_linux.cpp,
// main_windows.cpp) reads that and ends the process with the status returned.
int runMain(const process::Start& start);

}  // namespace tokenstamp
