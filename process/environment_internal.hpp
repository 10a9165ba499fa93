#pragma once

#include <string_view>

#include "process/environment.hpp"

namespace process {

// Each system's half of findVariable: whether an entry's name part is `name`, and what its value
// part holds.
bool sameVariableName(std::string_view entryName, std::string_view name);
Variable variableValue(std::string_view valuePart);

}  // namespace process
