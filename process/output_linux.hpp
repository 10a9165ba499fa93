#pragma once

#include <poll.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <array>
#include <string_view>

#include "process/output.hpp"

namespace process {

// The two system calls writeAll makes on Linux, as a seam: a test hands in functions of its own to
// script the kernel's answers (partial writes, interruptions, a descriptor that is not ready, a
// failing wait). Each answers as the system call does: a count, or -1 with errno set.
struct WriteCalls {
  ssize_t (*writev)(int fd, const iovec* pieces, int count) = ::writev;
  int (*poll)(pollfd* watched, nfds_t count, int timeout) = ::poll;
};

// writeAll through `calls`, with one gathering write(2) (writev(2)). Short writes and EINTR are
// retried; a descriptor that cannot take more yet (EAGAIN, as a non-blocking pipe or socket
// answers) is waited on with poll(2). Returns 0, or the errno of the first write or wait that
// failed otherwise: a wait that fails for any reason but EINTR would fail again at once, and
// retrying it would only spin. Every other way the loop could go round for ever ends it too: EPIPE
// when the wait reports the reader gone (a hang-up or an error, and no room) and the next write
// still finds no room, EIO when a write takes no byte.
int writeAll(int fd, const std::array<std::string_view, kMaxPieces>& pieces,
             const WriteCalls& calls);

}  // namespace process
