#include "e2e/run_windows.hpp"

#include <windows.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {
namespace {

std::wstring widened(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                          static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) {
    throw std::runtime_error("a row's text is not UTF-8");
  }
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), units);
  return wide;
}

// The binary as this build names it, a path of the machine that builds it: wine reaches that
// machine's root as drive Z.
std::wstring binaryPath() {
  std::wstring path = widened(TOKENSTAMP_BINARY);
  if (path.starts_with(L"/")) {
    path.insert(0, L"Z:");
  }
  for (wchar_t& unit : path) {
    if (unit == L'/') {
      unit = L'\\';
    }
  }
  return path;
}

// One argument as the C runtime's parser of a command line gives it back: quoted when it is empty
// or holds a blank or a quote, a quote escaped by a backslash, and backslashes doubled only where
// a quote follows them.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t unit : arg) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    if (unit == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line.push_back(unit);
  }
  line.append(backslashes * 2, L'\\');
  line.push_back(L'"');
}

std::string drained(HANDLE pipe) {
  std::string bytes;
  std::array<char, 4096> buffer{};
  DWORD got = 0;
  while (::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) !=
             FALSE &&
         got > 0) {
    bytes.append(buffer.data(), got);
  }
  return bytes;
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// A pipe whose buffer takes `room` bytes (0: the system's default).
Pipe inheritedPipe(DWORD room = 0) {
  SECURITY_ATTRIBUTES inherit{.nLength = sizeof(SECURITY_ATTRIBUTES),
                              .lpSecurityDescriptor = nullptr,
                              .bInheritHandle = TRUE};
  Pipe pipe;
  if (::CreatePipe(&pipe.read, &pipe.write, &inherit, room) == FALSE) {
    throw std::runtime_error("cannot make a pipe");
  }
  // Only the child's end is inherited.
  ::SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

}  // namespace

Outcome runTool(const WideInvocation& invocation) {
  std::wstring line;
  for (const std::wstring& arg : invocation.argv) {
    if (!line.empty()) {
      line.push_back(L' ');
    }
    appendQuoted(line, arg);
  }
  std::wstring block;
  for (const std::wstring& entry : invocation.env) {
    block += entry;
    block.push_back(L'\0');
  }
  // An empty block still needs its own ending, after the first null.
  block.append(invocation.env.empty() ? 2 : 1, L'\0');

  // Far less room than the rows' lines need.
  constexpr DWORD kSmallRoom = 64;
  Pipe out = inheritedPipe(invocation.stdoutNeverBlocks ? kSmallRoom : 0);
  if (invocation.stdoutNeverBlocks) {
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (::SetNamedPipeHandleState(out.write, &mode, nullptr, nullptr) == FALSE) {
      throw std::runtime_error("cannot set the pipe never to block");
    }
  }
  Pipe err = invocation.mergeStreams ? out : inheritedPipe();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out.write;
  startup.hStdError = err.write;
  if (invocation.stdoutMode == Stdout::Closed) {
    // A handle that cannot be written, as Linux's descriptor that is not open for writing: a
    // missing handle would not do, since the system puts one of its own in its place.
    ::SetHandleInformation(out.read, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    startup.hStdOutput = out.read;
  } else if (invocation.stdoutMode == Stdout::BrokenPipe) {
    // The reader is gone before the child writes a byte.
    ::CloseHandle(out.read);
    out.read = nullptr;
  }

  HANDLE file = INVALID_HANDLE_VALUE;
  if (!invocation.stdoutFile.empty()) {
    SECURITY_ATTRIBUTES inherit{.nLength = sizeof(SECURITY_ATTRIBUTES),
                                .lpSecurityDescriptor = nullptr,
                                .bInheritHandle = TRUE};
    file = ::CreateFileW(invocation.stdoutFile.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, &inherit,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("cannot open the file for standard output");
    }
    startup.hStdOutput = file;
  }

  const std::wstring program = binaryPath();
  PROCESS_INFORMATION child{};
  if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), nullptr,
                       &startup, &child) == FALSE) {
    throw std::runtime_error("cannot start the binary");
  }
  // The child holds the writing ends now; closed here, the pipes end when it does.
  ::CloseHandle(out.write);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
  }
  if (!invocation.mergeStreams) {
    ::CloseHandle(err.write);
  }
  Outcome outcome;
  if (out.read != nullptr) {
    outcome.out = drained(out.read);
    ::CloseHandle(out.read);
  }
  if (!invocation.mergeStreams) {
    outcome.err = drained(err.read);
    ::CloseHandle(err.read);
  }
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(child.hProcess, &status);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  outcome.status = static_cast<int>(status);
  return outcome;
}

Outcome runTool(const Invocation& invocation) {
  WideInvocation wide{.mergeStreams = invocation.mergeStreams, .stdoutMode = invocation.stdoutMode};
  for (const std::string& arg : invocation.argv) {
    wide.argv.push_back(widened(arg));
  }
  for (const std::string& entry : invocation.env) {
    wide.env.push_back(widened(entry));
  }
  return runTool(wide);
}

}  // namespace e2e
