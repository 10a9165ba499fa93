#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "cmdline/definition.hpp"
#include "outcome/error.hpp"

namespace cmdline {

// Where a name was found: the option and which of its names it is.
struct NameRef {
  std::size_t option = 0;
  std::size_t name = 0;
};

// Looks `name` up, whole and byte for byte, among every name of every option.
std::optional<NameRef> findOption(std::span<const OptionDef> options, std::string_view name);

// The command whose name or one of whose aliases is `word`, byte for byte; null when none is.
const CommandDef* findCommand(std::span<const CommandDef> commands, std::string_view word);

// Parses one level's arguments (those after the level's first element) against its options.
// Writes nothing; a usage error comes back as the error.
outcome::Result<ParseResult> parseArguments(std::span<const OptionDef> options,
                                            std::span<const std::string_view> args);

}  // namespace cmdline
