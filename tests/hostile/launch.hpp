#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "launcher/launcher.hpp"

namespace hostile {

// What the broken-pipe signal does in the started process.
using Sigpipe = launcher::Sigpipe;

// How to start the built binary: more than the end-to-end harness offers, for the conditions a CI
// runner can hand a process (odd descriptors, inherited signal dispositions, resource limits).
struct Launch {
  std::vector<std::string> args{};  // after the program name
  std::vector<std::string> env{};   // exactly these entries
  int stdoutFd = -1;                // becomes descriptor 1; -1 leaves descriptor 1 closed
  Sigpipe sigpipe = Sigpipe::Default;
  std::optional<rlim_t> fileSizeLimit{};  // RLIMIT_FSIZE, with SIGXFSZ ignored as well
  std::optional<rlim_t> addressSpaceLimit{};
};

struct Ended {
  std::string err;          // all of standard error
  int status = -1;          // exit status, or 128 + the signal that ended the process
  bool execFailed = false;  // execve itself refused to start the binary
  bool timedOut = false;    // still running at the deadline, and killed then
};

// Starts the binary, standard error on a pipe, and waits for it, collecting standard error, for at
// most `limit`. Descriptors the test opened must be close-on-exec, so that the process holds only
// what it is handed.
Ended runBinary(const Launch& launch,
                std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

// A fresh directory under the test's temporary directory.
std::string makeTempDir();

}  // namespace hostile
