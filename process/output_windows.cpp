#include "process/output_windows.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <string_view>

#include "process/utf16_windows.hpp"

namespace process {
namespace {

// Big enough for any fatal line the program writes, so that each reaches a pipe in one write; a
// longer line (a help screen) goes out piece by piece.
constexpr std::size_t kJoinRoom = 4096;
// The most one WriteFile is asked to take; its count is 32 bits wide.
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;
// UTF-16 units converted and handed to the console at a time.
constexpr std::size_t kConsoleRoom = 1024;

int errnoFor(DWORD code) {
  switch (code) {
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    // A handle opened for reading only, as Linux answers a descriptor opened so.
    case ERROR_INVALID_HANDLE:
    case ERROR_ACCESS_DENIED:
      return EBADF;
    default:
      return EIO;
  }
}

int writeBytes(HANDLE handle, std::string_view bytes, const WriteCalls& calls) {
  while (!bytes.empty()) {
    const auto count = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
    DWORD written = 0;
    if (calls.writeFile(handle, bytes.data(), count, &written, nullptr) == FALSE) {
      return errnoFor(calls.lastError());
    }
    // Windows has no signal for a write that cannot go on; a write that takes nothing would take
    // nothing the next time either.
    if (written == 0) {
      return EIO;
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

// A console shows characters, not bytes: the text goes as UTF-16, so that a message's non-ASCII
// characters show as what they are whatever the console's code page.
int writeConsole(HANDLE handle, const std::array<std::string_view, kMaxPieces>& pieces) {
  std::array<wchar_t, kConsoleRoom> wide{};
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const std::size_t units = utf16FromUtf8(piece, wide.data(), wide.size());
      std::size_t done = 0;
      while (done < units) {
        DWORD written = 0;
        if (::WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(units - done), &written,
                            nullptr) == FALSE) {
          return errnoFor(::GetLastError());
        }
        if (written == 0) {
          return EIO;
        }
        done += written;
      }
    }
  }
  return 0;
}

}  // namespace

int writeAll(HANDLE handle, const std::array<std::string_view, kMaxPieces>& pieces,
             const WriteCalls& calls) {
  std::size_t total = 0;
  for (const std::string_view piece : pieces) {
    total += piece.size();
  }
  if (total <= kJoinRoom) {
    std::array<char, kJoinRoom> joined{};
    std::size_t used = 0;
    for (const std::string_view piece : pieces) {
      std::copy(piece.begin(), piece.end(), joined.begin() + static_cast<std::ptrdiff_t>(used));
      used += piece.size();
    }
    return writeBytes(handle, std::string_view(joined.data(), used), calls);
  }
  for (const std::string_view piece : pieces) {
    if (const int failure = writeBytes(handle, piece, calls)) {
      return failure;
    }
  }
  return 0;
}

int writeAll(int fd, const std::array<std::string_view, kMaxPieces>& pieces) {
  const HANDLE handle = ::GetStdHandle(fd == kStderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return EBADF;
  }
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode) != FALSE) {
    return writeConsole(handle, pieces);
  }
  return writeAll(handle, pieces, WriteCalls{});
}

}  // namespace process
