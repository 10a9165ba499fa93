#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "outcome/error.hpp"

namespace cmdline {

// The context an action reads is made by the run flow (cmdline/context.hpp); a definition only
// names the type of the function that reads it.
struct Context;

using Action = outcome::Status (*)(const Context& ctx);

enum class OptionKind { Text, Switch };

struct OptionDef {
  std::vector<std::string_view> names{};  // primary name first, then aliases
  OptionKind kind = OptionKind::Text;
  std::string_view usage{};
  bool required = false;
};

// One level of the command tree. The application is the root: its name heads every screen, and
// set-up completes it (default usage, help command, help option) before anything is parsed.
struct CommandDef {
  std::string_view name{};
  std::vector<std::string_view> aliases{};
  std::string_view usage{};
  std::string_view argsUsage{};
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

}  // namespace cmdline
