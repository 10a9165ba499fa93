/*
 * Puts a pipe in a descriptor's place while the callback runs, then restores the old target and
 * returns what the pipe holds.
 */
#include <unistd.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>

#include "capture.hpp"

namespace capture {

std::string written(int fd, const std::function<void()>& body) {
  std::array<int, 2> ends{-1, -1};
  if (::pipe(ends.data()) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const int saved = ::dup(fd);
  ::dup2(ends[1], fd);
  ::close(ends[1]);
  // By now `fd` is the only descriptor made here for the write end, so restoring it afterwards
  // closes that end and lets the read loop meet the end of the data instead of waiting.
  body();
  ::dup2(saved, fd);
  ::close(saved);

  std::string out;
  std::array<char, 4096> buffer{};
  for (ssize_t got = 0; (got = ::read(ends[0], buffer.data(), buffer.size())) > 0;) {
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  return out;
}

}  // namespace capture
