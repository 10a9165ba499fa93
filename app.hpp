#pragma once

#include <string_view>

#include "cmdline/context.hpp"
#include "cmdline/definition.hpp"
#include "outcome/error.hpp"

namespace tokenstamp {

// The names of the two options, as the definition declares them and the action reads them.
inline constexpr std::string_view kCloneUrlOption = "clone-url";
inline constexpr std::string_view kTokenEnvOption = "token-env";

// The application as main declares it, before the front end completes it: its name, its two
// options and its action, runWithOptions.
cmdline::CommandDef appDefinition();

// The action over the options that the front end parsed: runs the core with the last value of
// each option and the token looked up in the environment that the front end handed down.
outcome::Status runWithOptions(const cmdline::Context& ctx);

}  // namespace tokenstamp
