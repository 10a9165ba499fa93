#pragma once

#include <string_view>

#include "process/environment.hpp"

namespace process {

// Each system's half of findVariable. Where the value part of `entry` (a NAME=value string, ended
// by a null) begins when its name part is `name` by the system's rule, or null when it is another
// name or the entry has no "=". `name` holds no "=", so its end is where the name part's must be.
// Linux finds that without measuring an entry first: most of the environment is passed over, and
// measuring every entry cost about as much again as the whole lookup.
const char* valueAfterName(const char* entry, std::string_view name);
// What a value part holds.
Variable variableValue(std::string_view valuePart);

}  // namespace process
