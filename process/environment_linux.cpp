#include <cstring>
#include <string_view>

#include "process/environment.hpp"
#include "process/environment_internal.hpp"

namespace process {

// Linux's names are bytes: the entry begins with the name's bytes and an "=" right after them.
// The comparison stops at the entry's end, so a shorter entry is never read past.
const char* valueAfterName(const char* entry, std::string_view name) {
  if (std::strncmp(entry, name.data(), name.size()) != 0 || entry[name.size()] != '=') {
    return nullptr;
  }
  return entry + name.size() + 1;
}

// And so are its values: any value can be read.
Variable variableValue(std::string_view valuePart) {
  return {.value = valuePart};
}

}  // namespace process
