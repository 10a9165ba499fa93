#pragma once

#include <string>
#include <string_view>

#include "cmdline/context.hpp"
#include "cmdline/definition.hpp"
#include "text/outcome.hpp"

namespace cmdline {

// The screens, composed from the completed application definition.
std::string appHelpScreen(const CommandDef& app);
std::string commandHelpScreen(const CommandDef& app, const CommandDef& command);

// Writes the application help screen to standard output when `topic` is empty, and otherwise the
// screen of the command named `topic` (by name or alias); or writes nothing and returns the
// unmatched-topic error, which ends the process with the topic text alone.
outcome::Status showHelp(const CommandDef& app, std::string_view topic);

// The help for a request: the help for the topic in the context's first positional argument.
outcome::Status helpAction(const Context& ctx);

// Writes "Incorrect Usage: <message>" and an empty line, then the help screen of the level where
// parsing failed: the help for the level's own topic.
void reportUsageError(const Context& ctx, const outcome::Error& error);

// How a failed screen write is described when the debugging variable asks for it.
std::string describeWriteFailure(int fd, int errorNumber);

}  // namespace cmdline
