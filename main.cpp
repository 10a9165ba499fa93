#include <cstddef>
#include <string_view>
#include <vector>

#include "cmdline/app.hpp"
#include "text/log.hpp"
#include "tokenstamp.hpp"

int main(int argc, char** argv) {
  std::vector<std::string_view> args;
  args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 1));
  for (int i = 0; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  // A process started without even a program name is treated like one given no arguments.
  if (args.empty()) {
    args.emplace_back("");
  }

  const text::Status status = cmdline::runApplication(tokenstamp::appDefinition(), args);
  if (status) {
    text::fatal(status->message);
  }
  return 0;
}
