#pragma once

#include <span>

#include "cmdline/app.hpp"
#include "text/outcome.hpp"

namespace cmdline {

// The application as the run flow needs it: default usage text, the help command appended to the
// commands and the help option to the options.
void setUpApplication(CommandDef& app);

// The missing-options error naming every required option not given, in option-list order.
outcome::Status checkRequiredOptions(std::span<const OptionDef> options, const ParseResult& parsed);

// Passes `result` on, unless it is an exit-coded error: then its text goes to standard error and
// the process ends with its status.
outcome::Status applyExitStatus(outcome::Status result);

}  // namespace cmdline
