#include <string_view>

#include "process/environment.hpp"
#include "process/environment_internal.hpp"

namespace process {

// Linux's names are bytes, and so are its values: any value can be read.
bool sameVariableName(std::string_view entryName, std::string_view name) {
  return entryName == name;
}

Variable variableValue(std::string_view valuePart) {
  return {.value = valuePart};
}

}  // namespace process
