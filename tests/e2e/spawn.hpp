#pragma once

#include <string>
#include <vector>

#include "launcher/launcher.hpp"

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
  BrokenPipe,  // a pipe whose reading end is already closed: writes raise SIGPIPE / EPIPE
  Closed,      // descriptor 1 is not open: writes fail with EBADF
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

// The environment a run of the binary gets: `env` exactly, and in a coverage build after it the one
// variable that says where the binary writes its profile, so that no lookup in `env` sees it first.
std::vector<std::string> binaryEnvironment(const std::vector<std::string>& env);

// Whether the binary runs under an emulator (a cross build's tests).
bool underEmulation();

// What to start for `argv` (program name first): the binary itself, or the emulator told to run
// the binary under that program name.
std::vector<std::string> commandLine(const std::vector<std::string>& argv);

// Whether the emulator would hand the binary a different environment than `env`: qemu's user mode
// rebuilds it, keeping one entry per name and dropping entries without "=". Always false natively.
bool emulationAltersEnvironment(const std::vector<std::string>& env);

// How to start the built binary with `argv` (program name first) and the environment that
// binaryEnvironment makes of `env`, under the emulator where there is one; the caller adds where
// the output goes and the other settings of its harness.
launcher::Child binaryChild(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env);

// A null-terminated array of pointers to `texts`, as the spawn and exec calls take it.
std::vector<char*> cStrings(const std::vector<std::string>& texts);
// The pointers would outlive a temporary.
std::vector<char*> cStrings(std::vector<std::string>&& texts) = delete;

// Waits for `pid` to end: its exit status, or 128 + the signal that ended it.
int waitStatus(int pid);

// The fatal log line's shape: "YYYY/MM/DD hh:mm:ss " followed by `message` and a line feed.
bool isFatalLine(const std::string& line, const std::string& message);

}  // namespace e2e
