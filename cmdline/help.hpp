#pragma once

#include <string>
#include <string_view>

#include "cmdline/context.hpp"
#include "cmdline/definition.hpp"
#include "outcome/error.hpp"

namespace cmdline {

// The screens, composed from the completed application definition.
std::string appHelpScreen(const CommandDef& app);
std::string commandHelpScreen(const CommandDef& app, const CommandDef& command);

// The help for a request: writes the screen of the topic in the context's first positional
// argument (a command's name or alias), or the application's screen without one or for an empty
// one. A topic that names no command writes nothing and gives the unmatched-topic error, which
// asks to end with the topic text alone; the run flow makes it the fatal line after the help
// option.
outcome::Status helpAction(const Context& ctx);

// Writes "Incorrect Usage: ", the usage error as the gate shows it and an empty line, then the
// help screen of the level where parsing failed: the help for the level's own topic.
void reportUsageError(const Context& ctx, std::string_view shown);

// How a failed screen write is described when the debugging variable asks for it.
std::string writeFailureReport(int fd, int errorNumber);

}  // namespace cmdline
