#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace needs {

// Whether `tool` names an executable file in one of PATH's directories.
inline bool onPath(std::string_view tool) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) {
    return false;
  }
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    const std::filesystem::path candidate =
        std::filesystem::path(dir.empty() ? "." : std::string(dir)) / std::string(tool);
    std::error_code ignored;
    if (std::filesystem::is_regular_file(candidate, ignored) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    if (colon == std::string_view::npos) {
      return false;
    }
    rest.remove_prefix(colon + 1);
  }
}

inline bool underCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace needs

// Skips the current test, naming the tool, unless `tool` is on PATH; under CI (CI=true) a missing
// tool fails the test instead, so CI never silently runs less than the whole suite.
#define TOKENSTAMP_NEED_TOOL(tool)                                       \
  do {                                                                   \
    if (!::needs::onPath(tool)) {                                        \
      if (::needs::underCi()) {                                          \
        FAIL() << (tool) << " is not installed, and CI runs every test"; \
      }                                                                  \
      GTEST_SKIP() << (tool) << " is not installed";                     \
    }                                                                    \
  } while (false)
