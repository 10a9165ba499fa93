#include "process/environment.hpp"

#include <cstddef>
#include <string_view>

#include "process/environment_internal.hpp"

namespace process {

Variable findVariable(const char* const* environment, std::string_view name) {
  if (environment == nullptr) {
    return {};
  }
  for (; *environment != nullptr; ++environment) {
    const std::string_view env = *environment;
    const std::size_t equals = env.find('=');
    if (equals != std::string_view::npos && sameVariableName(env.substr(0, equals), name)) {
      return variableValue(env.substr(equals + 1));
    }
  }
  return {};
}

}  // namespace process
