#pragma once

#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace capture {

// What `body` writes to descriptor `fd`, read back through a pipe. The screens are far smaller
// than a pipe's buffer, so nothing blocks before the pipe is drained.
template <class Body>
std::string written(int fd, Body&& body) {
  std::array<int, 2> ends{-1, -1};
  if (::pipe(ends.data()) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const int saved = ::dup(fd);
  ::dup2(ends[1], fd);
  ::close(ends[1]);
  std::forward<Body>(body)();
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
