#pragma once

#include <windows.h>

#include <array>
#include <string_view>

#include "process/output.hpp"

namespace process {

// The calls writeAll makes on Windows to write to a pipe or a file, as a seam: a test hands in
// functions of its own to script the system's answers (short writes, a reader that is gone, a full
// disk). Each answers as the system call does.
struct WriteCalls {
  BOOL(WINAPI* writeFile)
  (HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) = ::WriteFile;
  DWORD(WINAPI* lastError)() = ::GetLastError;
};

// writeAll to `handle`, a pipe or a file, through `calls`: WriteFile in a loop until every byte is
// taken. A line that fits a fixed buffer is joined there first, so that it reaches a pipe in one
// write. The system's error codes come back as the numbers that Linux gives for the same fault:
// EPIPE for a reader that is gone, ENOSPC for a full disk, EBADF for a handle that cannot be
// written, EIO for a write that takes no byte and for every other failure.
int writeAll(HANDLE handle, const std::array<std::string_view, kMaxPieces>& pieces,
             const WriteCalls& calls);

}  // namespace process
