#pragma once

#include <chrono>

namespace hostile {

// The wait for the zone data that the documents promise: a line comes within it, dated in local
// time when the zone data answered in time and in UTC otherwise.
inline constexpr std::chrono::milliseconds kZoneWait{250};

// How much later than the promise a line may end, counted from the start of the process: its
// start-up and its waits for a processor. On a machine whose processors each had two other busy
// processes to share, with four of these tests running at once, the latest line of the zone and
// watchdog rows ended 38 ms past the wait in the debug build and 176 ms past it in the build with
// the address sanitizer; under the emulator, on an idle machine, 33 ms past it. The margin is about
// three times the worst of those, since a two-processor CI machine runs eight tests at once; a
// wait ten times the promise still fails every such row.
inline constexpr std::chrono::milliseconds kSchedulingMargin{500};

// When every line of those rows must have ended, counted from the start of the process.
inline constexpr std::chrono::milliseconds kLineDue = kZoneWait + kSchedulingMargin;

// Longer than any run may take, on a machine busy with sanitizers: a run still going then is
// killed, and has failed.
inline constexpr std::chrono::milliseconds kHung{5000};

}  // namespace hostile
