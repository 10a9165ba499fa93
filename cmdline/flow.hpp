#pragma once

#include <span>
#include <string_view>

#include "cmdline/definition.hpp"
#include "outcome/error.hpp"

namespace cmdline {

// The application as the run flow needs it: default usage text, the help command appended to the
// commands and the help option to the options.
void setUpApplication(CommandDef& app);

// The missing-options error naming every required option not given, in option-list order.
outcome::Status checkRequiredOptions(std::span<const OptionDef> options, const ParseResult& parsed);

// Completes `app` and runs the application level over `argv` (program name first), handing the
// action `environment` (a null-terminated NAME=value array) as it hands it the options. The outcome
// says how the process ends; nothing here ends it.
outcome::Status runApplication(CommandDef app, std::span<const std::string_view> argv,
                               const char* const* environment);

}  // namespace cmdline
