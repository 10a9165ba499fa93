#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace process {

inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

// The most pieces one gathering write takes: a fatal line (stamp, message, line feed) and a usage
// report (lead, screen) fit.
inline constexpr std::size_t kMaxPieces = 4;

// Writes all of `pieces`, one after the other, to `fd` (kStdout or kStderr) as one line: a line
// made of pieces reaches a pipe in one piece where the system can gather them, and needs no heap to
// be joined first. Empty pieces add nothing. Short writes are resumed and interruptions taken up
// again, so the call returns only once every byte is taken or the write has failed. Returns 0, or
// the errno of the failure otherwise, in the numbers of process/write_failure.hpp on every system:
// EPIPE when the reader is gone, ENOSPC for a full disk, EIO when a write takes no byte. Nothing is
// buffered, so output keeps the order it was written in. On Linux only async-signal-safe calls are
// made, so a signal handler may use it too, as the watchdog's does; Windows has no signal handler
// of the program's, so nothing is promised of the calls it makes there.
int writeAll(int fd, const std::array<std::string_view, kMaxPieces>& pieces);

// `pieces` with empty ones after them, as many as the gathering write takes. More than it takes
// do not compile, so no piece can be dropped unseen.
template <std::size_t N>
requires(N <= kMaxPieces) constexpr std::array<std::string_view, kMaxPieces> gathered(
    const std::array<std::string_view, N>& pieces) {
  std::array<std::string_view, kMaxPieces> all{};
  std::copy(pieces.begin(), pieces.end(), all.begin());
  return all;
}

template <std::size_t N>
requires(N < kMaxPieces) int writeAll(int fd, const std::array<std::string_view, N>& pieces) {
  return writeAll(fd, gathered(pieces));
}

inline int writeAll(int fd, std::string_view bytes) {
  return writeAll(fd, std::array<std::string_view, 1>{bytes});
}

}  // namespace process
