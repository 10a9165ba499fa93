#pragma once

#include <string>
#include <string_view>

#include "cmdline/app.hpp"
#include "text/error.hpp"

namespace cmdline {

// The screens, composed from the completed application definition.
std::string appHelpScreen(const AppDef& app);
std::string commandHelpScreen(const AppDef& app, const CommandDef& command);

// Writes the application help screen to standard output.
void showAppHelp(const AppDef& app);

// Writes the screen of the command named `topic` (by name or alias), or returns the
// unmatched-topic error, which carries exit status 3, and writes nothing.
text::Status showTopicHelp(const AppDef& app, std::string_view topic);

// The help for a request: the screen of the topic in the context's first positional argument, or
// the application help screen when there is none or it is empty.
text::Status helpAction(const Context& ctx);

// Writes "Incorrect Usage: <message>" and an empty line, then the help screen of the level where
// parsing failed.
void reportUsageError(const Context& ctx, const text::Error& error);

// How a failed screen write is described when the debugging variable asks for it.
std::string describeWriteFailure(int fd, int errorNumber);

}  // namespace cmdline
