#pragma once

#include <windows.h>

#include <array>
#include <string_view>

#include "process/output.hpp"

namespace process {

// The calls writeAll makes on Windows to write to a pipe, a file or a console, as a seam: a test
// hands in functions of its own to script the system's answers (short writes, a reader that is
// gone, a full disk, a pipe with no room yet). Each answers as the system call does.
struct WriteCalls {
  BOOL(WINAPI* writeFile)
  (HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) = ::WriteFile;
  BOOL(WINAPI* writeConsole)
  (HANDLE console, const VOID* units, DWORD count, LPDWORD written,
   LPVOID reserved) = ::WriteConsoleW;
  BOOL(WINAPI* pipeState)
  (HANDLE pipe, LPDWORD state, LPDWORD instances, LPDWORD collect, LPDWORD timeout, LPWSTR user,
   DWORD userSize) = ::GetNamedPipeHandleStateW;
  VOID(WINAPI* sleep)(DWORD milliseconds) = ::Sleep;
  DWORD(WINAPI* lastError)() = ::GetLastError;
};

// writeAll to `handle`, a pipe or a file, through `calls`: WriteFile in a loop until every byte is
// taken. A line that fits a fixed buffer is joined there first, so that it reaches a pipe in one
// write. A pipe in the mode that never blocks takes nothing while its reader is behind, and is
// written again after a short sleep, as Linux waits for room; its reader going away still ends
// the write. The system's error codes come back as the numbers that Linux gives for the same
// fault: EPIPE for a reader that is gone, ENOSPC for a full disk, EBADF for a handle that cannot
// be written, EIO for a write to any other handle that takes no byte and for every other failure.
int writeAll(HANDLE handle, const std::array<std::string_view, kMaxPieces>& pieces,
             const WriteCalls& calls);

// writeAll to `console` through `calls`: the text as UTF-16, WriteConsoleW in a loop until every
// unit is taken, with the same error numbers, EIO for a write that takes no unit. A character
// whose UTF-8 is split between two pieces is one character; a byte that is part of no valid
// sequence shows as U+FFFD.
int writeConsole(HANDLE console, const std::array<std::string_view, kMaxPieces>& pieces,
                 const WriteCalls& calls);

}  // namespace process
