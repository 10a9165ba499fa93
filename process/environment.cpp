#include "process/environment.hpp"

#include <string_view>

#include "process/environment_internal.hpp"

namespace process {

Variable findVariable(const char* const* environment, std::string_view name) {
  // A name part ends at its entry's first "=", so a name that holds one matches no entry.
  if (environment == nullptr || name.find('=') != std::string_view::npos) {
    return {};
  }
  for (; *environment != nullptr; ++environment) {
    if (const char* value = valueAfterName(*environment, name)) {
      return variableValue(value);
    }
  }
  return {};
}

}  // namespace process
