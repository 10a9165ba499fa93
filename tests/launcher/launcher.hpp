#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The one way the tests start a process: fork and execve, with the child's descriptors, signals
// and limits set up between the two. The harnesses of the end-to-end, hostile and git tests are
// thin wrappers that say which of these settings they need.
namespace launcher {

// Where descriptor 1 of the child goes.
enum class Output {
  Captured,    // a pipe read into Ran::out
  BrokenPipe,  // a pipe whose reading end is already closed: writes raise SIGPIPE / EPIPE
  Closed,      // not open: writes fail with EBADF
  Descriptor,  // Child::stdoutFd, as the test opened it
  File,        // Child::file, created or truncated
};

// What the broken-pipe signal does in the child.
enum class Sigpipe { Default, Ignored, Blocked };

struct Child {
  std::string program{};            // the file to execute: a path, not looked up
  std::vector<std::string> argv{};  // exactly as the process receives it, program name first
  std::vector<std::string> env{};   // raw entries, passed unchanged
  bool inheritEnvironment = false;  // the test's own environment instead of `env`
  Output output = Output::Captured;
  int stdoutFd = -1;          // with Output::Descriptor
  std::string file{};         // with Output::File
  bool mergeStreams = false;  // descriptor 2 is a copy of descriptor 1, in the order written
  std::string controllingTerminal{};      // when set: a new session, this terminal its controller
  Sigpipe sigpipe = Sigpipe::Default;     // every other signal starts with its default action
  std::optional<rlim_t> fileSizeLimit{};  // RLIMIT_FSIZE, with SIGXFSZ ignored as well
  std::optional<rlim_t> addressSpaceLimit{};
  std::optional<std::chrono::milliseconds> timeLimit{};  // killed when still running then
};

struct Ran {
  std::string out;          // standard output, with Output::Captured
  std::string err;          // standard error, unless merged into descriptor 1
  int status = -1;          // exit status, or 128 + the signal that ended the process
  bool execFailed = false;  // the program never started: execve refused, or its output file
  bool timedOut = false;    // still running at the time limit, and killed then
};

// Starts `child` with standard input empty, collects what it writes to the pipes until both close
// (or the time limit passes), and waits for it. Descriptors the test opened must be close-on-exec,
// so that the child holds only what it is handed.
Ran run(const Child& child);

// Starts `child` and returns at once; its output must not be Captured or BrokenPipe, nor its
// standard error unmerged, since nobody reads the pipes. Throws when execve fails.
pid_t start(const Child& child);

// A null-terminated array of pointers to `texts`, as the exec calls take it.
std::vector<char*> cStrings(const std::vector<std::string>& texts);
// The pointers would outlive a temporary.
std::vector<char*> cStrings(std::vector<std::string>&& texts) = delete;

// Waits for `pid` to end: its exit status, or 128 + the signal that ended it.
int waitStatus(pid_t pid);

}  // namespace launcher
