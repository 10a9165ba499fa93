/*
 * Hands bytes to write(2) until none are left, dropping those already taken after a short write so
 * the next resumes there.
 */
#include "text/output.hpp"

#include <unistd.h>

#include <cerrno>

namespace text {

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace text
