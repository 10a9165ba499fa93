#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"
#include "cmdline/flow.hpp"
#include "process/log.hpp"
#include "process/output.hpp"
#include "text/gate.hpp"

namespace {

outcome::Status runProgram(int argc, char** argv) {
  std::vector<std::string_view> args;
  args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 1));
  for (int i = 0; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  // Older kernels start a process with an empty argument vector when asked to; without even a
  // program name, the process is treated like one given no arguments.
  if (args.empty()) {
    args.emplace_back("");
  }
  return cmdline::runApplication(tokenstamp::appDefinition(), args, environ);
}

// The status a failure ends the process with, once what it owes standard error is written.
int end(const outcome::Error& error) {
  switch (error.ending) {
    case outcome::Ending::FatalLine:
      process::writeFatalLine(text::render(error.message));
      return 1;
    case outcome::Ending::TopicText: {
      std::string line = text::render(error.message);
      line.push_back('\n');
      process::writeAll(process::kStderr, line);
      return 3;
    }
    case outcome::Ending::Silent:
      break;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Under a file-size limit a write past it would otherwise end the process by SIGXFSZ, silently
  // and with part of the URL written; ignored, the write fails with EFBIG and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  // Any allocation that fails ends the process here, where it stands: the exception that would
  // otherwise be thrown may itself find no memory, and the process would abort instead, so there
  // is no way back to the end of main. The words are the program's own, so the gate would pass
  // them unchanged; rendering them would need the heap that has just run out.
  std::set_new_handler([] {
    process::writeFatalLine("out of memory");
    std::_Exit(1);
  });
  const outcome::Status status = runProgram(argc, argv);
  return status ? end(*status) : 0;
}
