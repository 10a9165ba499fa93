#pragma once

#include <poll.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <span>
#include <string_view>

namespace process {

inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

// The most pieces one call of the gathering writeAll takes.
inline constexpr std::size_t kMaxPieces = 4;

// The two system calls writeAll makes, as a seam: a test hands in functions of its own to script
// the kernel's answers (partial writes, interruptions, a descriptor that is not ready, a failing
// wait). Each answers as the system call does: a count, or -1 with errno set.
struct WriteCalls {
  ssize_t (*writev)(int fd, const iovec* pieces, int count) = ::writev;
  int (*poll)(pollfd* watched, nfds_t count, int timeout) = ::poll;
};

// Writes all of `bytes` to `fd` with write(2). Short writes and EINTR are retried; a descriptor
// that cannot take more yet (EAGAIN, as a non-blocking pipe or socket answers) is waited on with
// poll(2). Returns 0, or the errno of the first write or wait that failed otherwise: a wait that
// fails for any reason but EINTR would fail again at once, and retrying it would only spin. Every
// other way the loop could go round for ever ends it too: EPIPE when the wait reports the reader
// gone (a hang-up or an error, and no room) and the next write still finds no room, EIO when a
// write takes no byte. Nothing is buffered, so output keeps the order it was written in.
int writeAll(int fd, std::string_view bytes);

// The same for up to kMaxPieces `pieces` written one after the other, handed to the kernel in one
// gathering write (writev(2)): a line made of pieces reaches a pipe in one piece, and needs no heap
// to be joined first. Only async-signal-safe calls are made, so a signal handler may use it too.
int writeAll(int fd, std::span<const std::string_view> pieces, const WriteCalls& calls = {});

}  // namespace process
