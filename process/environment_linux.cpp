#include <cstddef>
#include <string_view>

#include "process/environment.hpp"

namespace process {

Variable findVariable(const char* const* environment, std::string_view name) {
  if (environment == nullptr) {
    return {};
  }
  for (; *environment != nullptr; ++environment) {
    const std::string_view env = *environment;
    const std::size_t equals = env.find('=');
    if (equals != std::string_view::npos && env.substr(0, equals) == name) {
      return {.value = env.substr(equals + 1)};
    }
  }
  return {};
}

}  // namespace process
