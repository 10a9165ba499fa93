#include "process/start_windows.hpp"

#include <windows.h>

#include <cstddef>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process/environment.hpp"
#include "process/environment_windows.hpp"
#include "process/utf16_windows.hpp"

namespace process {
namespace {

// The converted texts of one call, which the views it hands out point into for the rest of the
// process.
struct Storage {
  std::vector<std::string> args;
  std::vector<std::string> environment;
  std::vector<const char*> entries;
};

// Each call keeps its texts apart: a later call neither adds to an earlier one's arguments nor
// moves the strings its views point into. A list's elements stay where they are made.
Storage& newStorage() {
  static std::forward_list<Storage> kept;
  return kept.emplace_front();
}

}  // namespace

Start readStart(int argc, const wchar_t* const* argv) {
  Storage& kept = newStorage();
  Start start;
  for (int i = 0; i < argc; ++i) {
    std::optional<std::string> arg = utf8FromUtf16(argv[i]);
    // The program name is nobody's input; a name that is not text only goes unshown.
    if (!arg && i > 0 && start.fault.empty()) {
      start.fault = "argument " + std::to_string(i) + " is " + std::string(kNotText);
    }
    kept.args.push_back(arg ? std::move(*arg) : std::string());
  }
  // Without even a program name, the process is treated like one given no arguments.
  if (kept.args.empty()) {
    kept.args.emplace_back();
  }
  for (const std::string& arg : kept.args) {
    start.args.emplace_back(arg);
  }

  wchar_t* block = ::GetEnvironmentStringsW();
  kept.environment = readEnvironmentBlock(block);
  if (block != nullptr) {
    ::FreeEnvironmentStringsW(block);
  }
  for (const std::string& entry : kept.environment) {
    kept.entries.push_back(entry.c_str());
  }
  kept.entries.push_back(nullptr);
  start.environment = kept.entries.data();
  return start;
}

}  // namespace process
