#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/app.hpp"
#include "text/gate.hpp"
#include "text/log.hpp"
#include "tokenstamp.hpp"

namespace {

// The front end calls an action with the parsed options alone; the token comes from the
// environment that this process was started with.
outcome::Status runInThisProcess(const cmdline::Context& ctx) {
  return tokenstamp::run(ctx, environ);
}

outcome::Status runProgram(int argc, char** argv) {
  std::vector<std::string_view> args;
  args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 1));
  for (int i = 0; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  // A process started without even a program name is treated like one given no arguments.
  if (args.empty()) {
    args.emplace_back("");
  }
  cmdline::CommandDef app = tokenstamp::appDefinition();
  app.action = runInThisProcess;
  return cmdline::runApplication(std::move(app), args);
}

}  // namespace

int main(int argc, char** argv) {
  // Under a file-size limit a write past it would otherwise end the process by SIGXFSZ, silently
  // and with part of the URL written; ignored, the write fails with EFBIG and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  // Any allocation that fails ends the process here, before an exception would be thrown: under a
  // tight limit the exception itself may find no memory, and the process would abort instead.
  // The words are the program's own, so the gate would pass them unchanged; rendering them would
  // need the heap that has just run out.
  std::set_new_handler([] { text::fatal("out of memory"); });
  const outcome::Status status = runProgram(argc, argv);
  if (status) {
    text::fatal(text::render(status->message));
  }
  return 0;
}
