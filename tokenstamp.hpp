#pragma once

#include <string>
#include <string_view>

#include "cmdline/app.hpp"
#include "text/error.hpp"

namespace tokenstamp {

// The application as main declares it, before the front end completes it.
cmdline::CommandDef appDefinition();

// The action: prints the clone URL with the token from the environment as its user name.
text::Status run(const cmdline::Context& ctx);

// The value of the first entry of `environment` (a null-terminated NAME=value array) whose name is
// exactly `envName`; empty when there is none. An entry without "=" never matches.
std::string_view lookupToken(const char* const* environment, std::string_view envName);

// Puts `token` into `cloneUrl` as its user name, dropping any user and password there.
text::Result<std::string> insertToken(std::string_view token, std::string_view cloneUrl);

}  // namespace tokenstamp
