#pragma once

#include <string>
#include <string_view>

#include "cmdline/app.hpp"
#include "text/outcome.hpp"

namespace cmdline {

// The screens, composed from the completed application definition.
std::string appHelpScreen(const CommandDef& app);
std::string commandHelpScreen(const CommandDef& app, const CommandDef& command);

// Writes the application help screen to standard output.
void showAppHelp(const CommandDef& app);

// Writes the screen of the command named `topic` (by name or alias), or returns the
// unmatched-topic error, which carries exit status 3, and writes nothing.
outcome::Status showTopicHelp(const CommandDef& app, std::string_view topic);

// The screen of `topic`, or the application help screen when the topic is empty.
outcome::Status showHelp(const CommandDef& app, std::string_view topic);

// The help for a request: the help for the topic in the context's first positional argument.
outcome::Status helpAction(const Context& ctx);

// Writes "Incorrect Usage: <message>" and an empty line, then the help screen of the level where
// parsing failed: the help for the level's own topic.
void reportUsageError(const Context& ctx, const outcome::Error& error);

// How a failed screen write is described when the debugging variable asks for it.
std::string describeWriteFailure(int fd, int errorNumber);

}  // namespace cmdline
