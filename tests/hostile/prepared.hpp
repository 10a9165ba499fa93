#pragma once

#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "needs.hpp"

namespace hostile {

// Where the started process sees the kernel's trace file system when it asks for it.
inline constexpr const char* kTraceDir = "/sys/kernel/tracing";

// A file put in place of another, seen only by the started process.
struct Bind {
  std::string source;
  std::string target;
};

struct Limit {
  int resource;  // RLIMIT_...
  rlim_t value;  // soft and hard alike
};

// A start of the built binary in conditions that the hostile launcher does not set up: a mount
// namespace of its own, any resource limit, any signal disposition and mask.
struct Prepared {
  std::vector<std::string> args{};  // after the program name
  std::vector<std::string> env{};   // exactly these entries
  int stdoutFd = -1;                // becomes descriptor 1; -1 leaves descriptor 1 closed
  std::vector<Bind> binds{};        // made in a mount namespace of the process's own (root only)
  bool traceFs = false;             // the trace file system at kTraceDir in that namespace
  std::vector<Limit> limits{};
  std::vector<int> ignoredSignals{};        // every other signal is at its default action
  std::vector<int> blockedSignals{};        // exactly these are blocked
  std::vector<int> pendingSignals{};        // blocked as well, and raised: pending when it starts
  bool errFull = false;                     // standard error's pipe full before it starts
  std::chrono::milliseconds drainAfter{0};  // standard error is read only from then on
  // Called once the process has started, before standard error is read; it may send signals.
  std::function<void(pid_t)> whileRunning{};
  bool fixedLayout = false;  // no randomised addresses: the stack starts at the same place each run
};

struct PreparedEnd {
  std::string err;    // all of standard error
  int status = -1;    // exit status, or 128 + the signal that ended the process
  std::string fault;  // why the conditions could not be set up or the binary not started
  bool timedOut = false;
  std::chrono::milliseconds took{0};                 // from the start to the end of standard error
  std::chrono::steady_clock::time_point errEnded{};  // when standard error was seen to end
};

// Starts the binary with fork and execve after putting the new process in `prepared`'s
// conditions, standard error on a pipe, and waits for it for at most `limit`.
PreparedEnd runPrepared(const Prepared& prepared, std::chrono::milliseconds limit);

// Whether this process may make mount namespaces; when it may not, a test skips and says so (fails
// under CI, which runs as root).
bool mayMount();

}  // namespace hostile

// Skips the test unless this process may set up a mount namespace; under CI it fails instead. The
// report already names the test, so the reason says only what it lacks.
#define TOKENSTAMP_NEED_MOUNTS()                                                   \
  do {                                                                             \
    if (!::hostile::mayMount()) {                                                  \
      if (::needs::underCi()) {                                                    \
        FAIL() << "needs root, for a mount namespace of its own, under CI";        \
      }                                                                            \
      GTEST_SKIP() << "needs root, for a mount namespace of its own (unshare -m)"; \
    }                                                                              \
  } while (false)
