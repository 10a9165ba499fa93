#include "process/output.hpp"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>

namespace process {
namespace {

// Blocks until `fd` can take more output: 0, or the errno of a wait that failed. POLLERR or POLLHUP
// in the answer also ends the wait; the next write then reports the fault itself.
int awaitWritable(int fd, const WriteCalls& calls) {
  pollfd watched{.fd = fd, .events = POLLOUT, .revents = 0};
  while (calls.poll(&watched, 1, -1) < 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

int writeAll(int fd, std::string_view bytes) {
  return writeAll(fd, std::span<const std::string_view>(&bytes, 1));
}

int writeAll(int fd, std::span<const std::string_view> pieces, const WriteCalls& calls) {
  assert(pieces.size() <= kMaxPieces);
  std::array<iovec, kMaxPieces> left{};
  std::size_t count = 0;
  for (const std::string_view piece : pieces.first(std::min(pieces.size(), kMaxPieces))) {
    // writev only reads through the pointer; iovec has no const form. An empty piece takes no
    // room in the write and is stepped over below like any piece written whole.
    left[count++] = iovec{.iov_base = const_cast<char*>(piece.data()), .iov_len = piece.size()};
  }
  std::size_t first = 0;
  while (first < count) {
    const ssize_t written = calls.writev(fd, &left[first], static_cast<int>(count - first));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EAGAIN) {
        if (const int failure = awaitWritable(fd, calls); failure != 0) {
          return failure;
        }
        continue;
      }
      return errno;
    }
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

}  // namespace process
