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
// UTF-8 bytes gathered, and UTF-16 units converted and handed to the console, at a time.
constexpr std::size_t kConsoleRoom = 1024;
// How long a pipe that never blocks is left to its reader before the next try.
constexpr DWORD kRoomWait = 1;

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

// A pipe that the writer's side set never to block, whose WriteFile takes nothing while the
// reader has not made room, instead of waiting for it.
bool neverBlocks(HANDLE handle, const WriteCalls& calls) {
  DWORD state = 0;
  return calls.pipeState(handle, &state, nullptr, nullptr, nullptr, nullptr, 0) != FALSE &&
         (state & PIPE_NOWAIT) != 0;
}

int writeBytes(HANDLE handle, std::string_view bytes, const WriteCalls& calls) {
  while (!bytes.empty()) {
    const auto count = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
    DWORD written = 0;
    if (calls.writeFile(handle, bytes.data(), count, &written, nullptr) == FALSE) {
      return errnoFor(calls.lastError());
    }
    if (written == 0) {
      // Such a pipe has no way to wait for room, so the write is tried again a moment later;
      // once the reader is gone, WriteFile fails and ends the loop. Any other handle that takes
      // nothing and names no fault would take nothing the next time either.
      if (!neverBlocks(handle, calls)) {
        return EIO;
      }
      calls.sleep(kRoomWait);
      continue;
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

int writeUnits(HANDLE console, std::wstring_view units, const WriteCalls& calls) {
  while (!units.empty()) {
    DWORD written = 0;
    if (calls.writeConsole(console, units.data(), static_cast<DWORD>(units.size()), &written,
                           nullptr) == FALSE) {
      return errnoFor(calls.lastError());
    }
    if (written == 0) {
      return EIO;
    }
    units.remove_prefix(written);
  }
  return 0;
}

// How many bytes at the end of `bytes` begin a character that they do not finish: those wait for
// the bytes after them rather than show as U+FFFD each. Bytes that could never make a character
// show as U+FFFD whether they wait or not, so only the lead byte's length is read.
std::size_t unfinishedTail(std::string_view bytes) {
  for (std::size_t cut = 1; cut <= 3 && cut <= bytes.size(); ++cut) {
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - cut]);
    if ((lead & 0xC0U) == 0x80U) {
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > cut ? cut : 0;
  }
  return 0;
}

}  // namespace

// A console shows characters, not bytes: the text goes as UTF-16, so that a message's non-ASCII
// characters show as what they are whatever the console's code page. The pieces pass through one
// buffer of bytes, so that a character split between two of them is converted whole.
int writeConsole(HANDLE console, const std::array<std::string_view, kMaxPieces>& pieces,
                 const WriteCalls& calls) {
  std::array<char, kConsoleRoom> bytes{};
  std::array<wchar_t, kConsoleRoom> wide{};
  std::size_t held = 0;
  std::size_t next = 0;
  std::string_view rest;
  for (;;) {
    while (held < bytes.size()) {
      while (rest.empty() && next < pieces.size()) {
        rest = pieces[next++];
      }
      const std::size_t taken = std::min(rest.size(), bytes.size() - held);
      if (taken == 0) {
        break;
      }
      std::copy_n(rest.begin(), taken, bytes.begin() + static_cast<std::ptrdiff_t>(held));
      rest.remove_prefix(taken);
      held += taken;
    }
    if (held == 0) {
      return 0;
    }
    std::string_view ready(bytes.data(), held);
    const bool more = !rest.empty() ||
                      std::any_of(pieces.begin() + static_cast<std::ptrdiff_t>(next), pieces.end(),
                                  [](std::string_view piece) { return !piece.empty(); });
    const std::size_t kept = more ? unfinishedTail(ready) : 0;
    ready.remove_suffix(kept);
    while (!ready.empty()) {
      const std::size_t units = utf16FromUtf8(ready, wide.data(), wide.size());
      if (const int failure = writeUnits(console, std::wstring_view(wide.data(), units), calls)) {
        return failure;
      }
    }
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(held - kept), kept, bytes.begin());
    held = kept;
  }
}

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
    return writeConsole(handle, pieces, WriteCalls{});
  }
  return writeAll(handle, pieces, WriteCalls{});
}

}  // namespace process
