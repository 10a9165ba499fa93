#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace gitclient {

struct Ran {
  int status = -1;       // exit status; 124 when the time ran out, 128 + N for signal N
  std::string output;    // standard output and standard error together
  std::string terminal;  // what it wrote to its controlling terminal, such as a password prompt
};

// Runs `argv` (looked up in PATH) with exactly `env`, standard input empty, both output streams
// into `log`, and kills it when it is still running after `seconds`. It runs in a session of its
// own with a fresh terminal as its controlling terminal, as on a developer's machine, so that a
// program which asks on the terminal is seen asking (and waits there until it is killed).
Ran runBounded(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& log, int seconds);

// A program left running in the background, stopped by stop() or, failing that, by the end of
// its own lifetime.
struct Background {
  int pid = -1;
  void stop();
};

// Starts `argv` with the test's own environment, output into `log`.
Background startBackground(const std::vector<std::string>& argv, const std::filesystem::path& log);

}  // namespace gitclient
