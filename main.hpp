#pragma once

#include "process/start.hpp"

namespace tokenstamp {

// Makes a failed allocation end the process with the fatal line.
void endOnOutOfMemory();

// The program over what the process was started with.
int runMain(const process::Start& start);

// What each system's entry (main_linux.cpp, main_windows.cpp) does, and ends the process with the
// status returned: a failed allocation is made to end the process first, since `read`, which
// reads the start in the system's own way, already takes memory; then the program runs over it.
// Kept here rather than in each entry, so that the row that runs out of memory on one system
// holds for the other, where no limit on memory can be set from outside.
template <class Read>
int enter(Read read) {
  endOnOutOfMemory();
  return runMain(read());
}

}  // namespace tokenstamp
