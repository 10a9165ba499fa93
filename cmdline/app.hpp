#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "text/error.hpp"

namespace cmdline {

struct Context;

using Action = text::Status (*)(const Context& ctx);

enum class OptionKind { Text, Switch };

struct OptionDef {
  std::vector<std::string_view> names{};  // primary name first, then aliases
  OptionKind kind = OptionKind::Text;
  std::string_view usage{};
  bool required = false;
};

struct CommandDef {
  std::string_view name{};
  std::vector<std::string_view> aliases{};
  std::string_view usage{};
  std::string_view argsUsage{};
  std::vector<OptionDef> options{};
  std::vector<CommandDef> commands{};
  Action action = nullptr;
};

// What main declares. Set-up completes it (default usage, help command, help option) before
// anything is parsed.
struct AppDef {
  std::string_view name{};
  std::string_view usage{};
  std::vector<OptionDef> options{};
  std::vector<CommandDef> commands{};
  Action action = nullptr;
};

// One option after parsing. Values point into the argument vector, which outlives every level.
struct OptionState {
  std::string_view value{};  // a text option's last value
  bool on = false;           // a switch's last value
  // Bit i is set when names[i] occurred; any bit means the option was given.
  std::uint32_t namesUsed = 0;

  [[nodiscard]] bool given() const { return namesUsed != 0; }
};

// What parsing one level's arguments yields.
struct ParseResult {
  std::vector<OptionState> states{};  // parallel to the level's option list
  // Parsing stops once and never reorders, so what is left is always a tail of the arguments.
  std::span<const std::string_view> positional{};
};

// What one level of the run flow hands on: the options given there and what was left over.
struct Context {
  // Value of a text option by any of its names; empty when it was not given.
  [[nodiscard]] std::string_view value(std::string_view name) const;
  // Whether the option was given at this level under any of its names.
  [[nodiscard]] bool isSet(std::string_view name) const;
  // A switch's value; false when it was not given.
  [[nodiscard]] bool flag(std::string_view name) const;
  [[nodiscard]] std::span<const std::string_view> args() const;

  // Filled by the run flow; callers only read through the accessors above.
  const AppDef* app = nullptr;
  const CommandDef* command = nullptr;  // null at the application level
  const Context* parent = nullptr;
  std::span<const OptionDef> options{};  // the level's option list
  ParseResult parsed{};
};

// Completes `app` and runs the application level over `argv` (program name first).
text::Status runApplication(AppDef app, std::span<const std::string_view> argv);

}  // namespace cmdline
