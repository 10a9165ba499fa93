#pragma once

#include <string_view>

namespace text {

inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

// Writes all of `bytes` to `fd` with write(2), retrying short writes and EINTR. Returns 0, or the
// errno of the write that failed. Nothing is buffered, so output keeps the order it was written in.
int writeAll(int fd, std::string_view bytes);

}  // namespace text
