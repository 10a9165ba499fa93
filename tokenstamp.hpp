#pragma once

#include <string>
#include <string_view>

#include "cmdline/app.hpp"
#include "text/outcome.hpp"

namespace tokenstamp {

// The names of the two options, as the definition declares them and the action reads them.
inline constexpr std::string_view kCloneUrlOption = "clone-url";
inline constexpr std::string_view kTokenEnvOption = "token-env";

// The application as main declares it, before the front end completes it. The action is left for
// main to add, since only main has the environment that the action reads.
cmdline::CommandDef appDefinition();

// The action: prints the clone URL with the token from `environment` (a null-terminated NAME=value
// array) as its user name. Without a token it writes nothing and returns an error that asks for
// exit status 1 and has no text; a URL that cannot take the token and a URL that cannot be written
// to standard output are ordinary errors.
outcome::Status run(const cmdline::Context& ctx, const char* const* environment);

// The value of the first entry of `environment` (a null-terminated NAME=value array) whose name is
// exactly `envName`; empty when there is none. An entry without "=" never matches.
std::string_view lookupToken(const char* const* environment, std::string_view envName);

// Puts `token` into `cloneUrl` as its user name, dropping any user and password there.
outcome::Result<std::string> insertToken(std::string_view token, std::string_view cloneUrl);

}  // namespace tokenstamp
