#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace text {

inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

// The most pieces one call of the gathering writeAll takes.
inline constexpr std::size_t kMaxPieces = 4;

// Writes all of `bytes` to `fd` with write(2). Short writes and EINTR are retried; a descriptor
// that cannot take more yet (EAGAIN, as a non-blocking pipe or socket answers) is waited on with
// poll(2). Returns 0, or the errno of the first write that failed otherwise. Nothing is buffered,
// so output keeps the order it was written in.
int writeAll(int fd, std::string_view bytes);

// The same for up to kMaxPieces `pieces` written one after the other, handed to the kernel in one
// gathering write (writev(2)): a line made of pieces reaches a pipe in one piece, and needs no heap
// to be joined first.
int writeAll(int fd, std::span<const std::string_view> pieces);

}  // namespace text
