#include <fcntl.h>
#include <io.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>

#include "capture.hpp"

namespace capture {

// The C library's descriptors 0 to 2 stand for the standard handles: putting a pipe in the place
// of one with _dup2 sets the handle too, which is what the program writes through.
std::string written(int fd, const std::function<void()>& body) {
  std::array<int, 2> ends{-1, -1};
  if (::_pipe(ends.data(), 1 << 16, _O_BINARY) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const int saved = ::_dup(fd);
  ::_dup2(ends[1], fd);
  ::_close(ends[1]);
  body();
  ::_dup2(saved, fd);
  ::_close(saved);

  std::string out;
  std::array<char, 4096> buffer{};
  for (int got = 0;
       (got = ::_read(ends[0], buffer.data(), static_cast<unsigned>(buffer.size()))) > 0;) {
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::_close(ends[0]);
  return out;
}

}  // namespace capture
