#include "process/output_linux.hpp"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace process {
namespace {

// The descriptor told the wait that its reader is gone, and the write after it still found no
// room: no reader will make room again, so the write ends. EPIPE's text says what happened, the
// reader went away; it is what a pipe or socket answers in that state itself. A terminal whose
// other side has closed answers "not ready" instead, for ever.
constexpr int kReaderGone = EPIPE;

// A write that takes no byte of a non-empty piece and names no fault would take none the next
// time either. EIO claims no cause beyond the device's failure to take the bytes.
constexpr int kNothingTaken = EIO;

// What a wait for room found.
struct Wait {
  int failure = 0;          // the errno of a wait that failed; 0 otherwise
  bool readerGone = false;  // a hang-up or an error on the descriptor, and no room
};

// Blocks until `fd` can take more output, or says why it will not. A hang-up, an error or an
// invalid descriptor without POLLOUT is not room: it is left to the next write, which names the
// fault itself where the kernel has one (EPIPE, with its signal, for a pipe).
Wait awaitWritable(int fd, const WriteCalls& calls) {
  pollfd watched{.fd = fd, .events = POLLOUT, .revents = 0};
  while (calls.poll(&watched, 1, -1) < 0) {
    if (errno != EINTR) {
      return {.failure = errno};
    }
  }
  // Without a timeout the wait returns only with an answer, and the only ones besides room are a
  // hang-up, an error and an invalid descriptor.
  return {.readerGone = (watched.revents & POLLOUT) == 0};
}

}  // namespace

int writeAll(int fd, const std::array<std::string_view, kMaxPieces>& pieces,
             const WriteCalls& calls) {
  std::array<iovec, kMaxPieces> left{};
  std::size_t count = 0;
  for (const std::string_view piece : pieces) {
    // An empty piece adds nothing to the write, and leaving it out means that every write below
    // offers at least one byte, so a write that takes none is a fault.
    if (piece.empty()) {
      continue;
    }
    // writev only reads through the pointer; iovec has no const form.
    left[count++] = iovec{.iov_base = const_cast<char*>(piece.data()), .iov_len = piece.size()};
  }
  std::size_t first = 0;
  bool readerGone = false;
  while (first < count) {
    const ssize_t written = calls.writev(fd, &left[first], static_cast<int>(count - first));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno != EAGAIN) {
        return errno;
      }
      if (readerGone) {
        return kReaderGone;
      }
      const Wait wait = awaitWritable(fd, calls);
      if (wait.failure != 0) {
        return wait.failure;
      }
      readerGone = wait.readerGone;
      continue;
    }
    if (written == 0) {
      return kNothingTaken;
    }
    readerGone = false;
    auto done = static_cast<std::size_t>(written);
    while (first < count && done >= left[first].iov_len) {
      done -= left[first].iov_len;
      ++first;
    }
    if (done > 0) {
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
      left[first].iov_len -= done;
    }
  }
  return 0;
}

int writeAll(int fd, const std::array<std::string_view, kMaxPieces>& pieces) {
  return writeAll(fd, pieces, WriteCalls{});
}

}  // namespace process
