#pragma once

#include <span>
#include <string_view>

#include "cmdline/definition.hpp"

namespace cmdline {

// What one level of the run flow hands on: the options given there and what was left over.
struct Context {
  // Value of a text option by any of its names; empty when it was not given.
  [[nodiscard]] std::string_view value(std::string_view name) const;
  // A switch's value; false when it was not given.
  [[nodiscard]] bool flag(std::string_view name) const;
  [[nodiscard]] std::span<const std::string_view> args() const;

  // Filled by the run flow; callers only read through the accessors above.
  const CommandDef* root = nullptr;     // the application
  const CommandDef* command = nullptr;  // the level's own command: the root at the top
  // The topic that asks help for this level's screen: none at the root, the command's name below.
  std::string_view helpTopic{};
  ParseResult parsed{};
  // The environment the process was started with (a null-terminated NAME=value array), handed
  // down unread for the action to look in.
  const char* const* environment = nullptr;
};

}  // namespace cmdline
