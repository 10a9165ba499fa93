#include "main.hpp"

#include <cstdlib>
#include <new>
#include <string>

#include "app.hpp"
#include "cmdline/flow.hpp"
#include "process/log.hpp"
#include "process/output.hpp"
#include "process/start.hpp"
#include "text/gate.hpp"

namespace tokenstamp {
namespace {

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

void endOnOutOfMemory() {
  // Any allocation that fails ends the process here, where it stands: the exception that would
  // otherwise be thrown may itself find no memory, and the process would abort instead, so there
  // is no way back to the end of main. The words are the program's own, so the gate would pass
  // them unchanged; rendering them would need the heap that has just run out.
  std::set_new_handler([] {
    process::writeFatalLine("out of memory");
    std::_Exit(1);
  });
}

int runMain(const process::Start& start) {
  // An argument that is not text cannot be parsed, shown or passed on as it is, so nothing else is
  // looked at.
  if (!start.fault.empty()) {
    return end(outcome::Error{.message = text::Message(start.fault)});
  }
  const outcome::Status status =
      cmdline::runApplication(appDefinition(), start.args, start.environment);
  return status ? end(*status) : 0;
}

}  // namespace tokenstamp
