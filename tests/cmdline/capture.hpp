#pragma once

#include <functional>
#include <string>

namespace capture {

// What `body` writes to descriptor `fd` (standard output or standard error), read back through a
// pipe. The screens are far smaller than a pipe's buffer, so nothing blocks before the pipe is
// drained. Each system's way of putting a pipe in the stream's place is in the file named for it.
std::string written(int fd, const std::function<void()>& body);

}  // namespace capture
