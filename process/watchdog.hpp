#pragma once

#include <array>
#include <chrono>
#include <string_view>

#include "process/output.hpp"

namespace process {

// How long the fatal line waits for the zone data: ample for files that answer at once, short
// enough that a pipeline sees its error without delay when they never do.
inline constexpr std::chrono::milliseconds kZoneWait{250};

// Arms the process's interval timer (SIGALRM): unless disarmed within `wait`, it writes `fallback`
// (the pieces of a line) to standard error and ends the process with status 1. A SIGALRM from
// anywhere else before then changes nothing, and what it interrupts goes on. The bytes that
// `fallback` views must stay unchanged until then.
// False when the timer or the handler's stack cannot be set up; nothing is armed then.
bool armWatchdog(const std::array<std::string_view, kMaxPieces>& fallback,
                 std::chrono::milliseconds wait);

// Stops the timer; once this returns, the watchdog can no longer end the process.
void disarmWatchdog();

}  // namespace process
