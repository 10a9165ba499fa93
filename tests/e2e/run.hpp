#pragma once

#include <string>
#include <vector>

// A run of the built binary and what it produced, as every system's harness starts it: Linux's
// through the launcher (e2e/spawn.cpp), Windows' through CreateProcessW (e2e/run_windows.cpp).
namespace e2e {

// What one run of the binary produced.
struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + the signal that ended the process

  bool operator==(const Outcome&) const = default;
};

// Where the binary's standard output goes.
enum class Stdout {
  Captured,    // a pipe read into Outcome::out
  BrokenPipe,  // a pipe whose reading end is already closed: writes raise SIGPIPE / EPIPE, or
               // fail on Windows, which has no such signal
  Closed,      // descriptor 1 (the standard output handle) is not open: writes fail with EBADF
};

struct Invocation {
  std::vector<std::string> argv{};  // exactly as the process receives it, program name first
  std::vector<std::string> env{};   // raw entries, passed unchanged; no inherited variables
  bool mergeStreams = false;        // standard error goes into `out` as well
  Stdout stdoutMode = Stdout::Captured;
};

// Runs the built binary (never through a shell) and collects both streams.
Outcome runTool(const Invocation& invocation);

// Shorthand: run with `args` after the program name "tokenstamp" and the given environment.
Outcome runTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// The fatal log line's shape: "YYYY/MM/DD hh:mm:ss " followed by `message` and a line feed.
bool isFatalLine(const std::string& line, const std::string& message);

}  // namespace e2e
