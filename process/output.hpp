#pragma once

#include <poll.h>
#include <sys/types.h>
#include <sys/uio.h>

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

// The two system calls writeAll makes, as a seam: a test hands in functions of its own to script
// the kernel's answers (partial writes, interruptions, a descriptor that is not ready, a failing
// wait). Each answers as the system call does: a count, or -1 with errno set.
struct WriteCalls {
  ssize_t (*writev)(int fd, const iovec* pieces, int count) = ::writev;
  int (*poll)(pollfd* watched, nfds_t count, int timeout) = ::poll;
};

// Writes all of `pieces`, one after the other, to `fd` with one gathering write(2) (writev(2)): a
// line made of pieces reaches a pipe in one piece, and needs no heap to be joined first. Empty
// pieces add nothing. Short writes and EINTR are retried; a descriptor that cannot take more yet
// (EAGAIN, as a non-blocking pipe or socket answers) is waited on with poll(2). Returns 0, or the
// errno of the first write or wait that failed otherwise: a wait that fails for any reason but
// EINTR would fail again at once, and retrying it would only spin. Every other way the loop could
// go round for ever ends it too: EPIPE when the wait reports the reader gone (a hang-up or an
// error, and no room) and the next write still finds no room, EIO when a write takes no byte.
// Nothing is buffered, so output keeps the order it was written in. Only async-signal-safe calls
// are made, so a signal handler may use it too.
int writeAll(int fd, const std::array<std::string_view, kMaxPieces>& pieces,
             const WriteCalls& calls = {});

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
requires(N < kMaxPieces) int writeAll(int fd, const std::array<std::string_view, N>& pieces,
                                      const WriteCalls& calls = {}) {
  return writeAll(fd, gathered(pieces), calls);
}

inline int writeAll(int fd, std::string_view bytes) {
  return writeAll(fd, std::array<std::string_view, 1>{bytes});
}

}  // namespace process
