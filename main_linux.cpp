#include <unistd.h>

#include <csignal>
#include <cstddef>

#include "main.hpp"
#include "process/start.hpp"

int main(int argc, char** argv) {
  // Under a file-size limit a write past it would otherwise end the process by SIGXFSZ, silently
  // and with part of the URL written; ignored, the write fails with EFBIG and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  return tokenstamp::enter([&] {
    process::Start start;
    start.args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 1));
    for (int i = 0; i < argc; ++i) {
      start.args.emplace_back(argv[i]);
    }
    // Older kernels start a process with an empty argument vector when asked to; without even a
    // program name, the process is treated like one given no arguments.
    if (start.args.empty()) {
      start.args.emplace_back("");
    }
    start.environment = environ;
    return start;
  });
}
