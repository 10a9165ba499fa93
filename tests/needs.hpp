#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace needs {

// The executable file that `tool` names: `tool` itself when it holds a slash, else the first one of
// that name in PATH's directories; empty when there is none.
inline std::string findOnPath(std::string_view tool) {
  const auto executable = [](const std::filesystem::path& candidate) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(candidate, ignored) &&
           ::access(candidate.string().c_str(), X_OK) == 0;
  };
  if (tool.find('/') != std::string_view::npos) {
    return executable(std::string(tool)) ? std::string(tool) : std::string();
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) {
    return {};
  }
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    std::filesystem::path candidate =
        std::filesystem::path(dir.empty() ? "." : std::string(dir)) / std::string(tool);
    if (executable(candidate)) {
      return candidate.string();
    }
    if (colon == std::string_view::npos) {
      return {};
    }
    rest.remove_prefix(colon + 1);
  }
}

// Whether `tool` names an executable file in one of PATH's directories.
inline bool onPath(std::string_view tool) {
  return !findOnPath(tool).empty();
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

// The same for a file that a package installs, such as a data file; `what` names it in the
// message.
#define TOKENSTAMP_NEED_FILE(path, what)                                                    \
  do {                                                                                      \
    if (std::error_code ignored; !std::filesystem::exists(path, ignored)) {                 \
      if (::needs::underCi()) {                                                             \
        FAIL() << (what) << " is not installed (" << (path) << "), and CI runs every test"; \
      }                                                                                     \
      GTEST_SKIP() << (what) << " is not installed (" << (path) << ")";                     \
    }                                                                                       \
  } while (false)
