#include "cmdline/parser.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "text/message.hpp"

namespace cmdline {
namespace {

constexpr std::array<std::string_view, 6> kTrueWords = {"1", "t", "T", "TRUE", "true", "True"};
constexpr std::array<std::string_view, 6> kFalseWords = {"0", "f", "F", "FALSE", "false", "False"};

std::optional<bool> switchWord(std::string_view word) {
  if (std::ranges::find(kTrueWords, word) != kTrueWords.end()) {
    return true;
  }
  if (std::ranges::find(kFalseWords, word) != kFalseWords.end()) {
    return false;
  }
  return std::nullopt;
}

// A usage error names the faulty argument or a piece of it; the piece views the argument, so that
// the gate can find what of it may be secret in the whole argument.
outcome::Error usageError(std::vector<text::Part> parts) {
  return outcome::Error{.message = text::Message(std::move(parts))};
}

std::uint32_t nameBit(std::size_t nameIndex) {
  // A definition gives an option its name and an alias or two, far fewer than the mask has bits.
  assert(nameIndex < std::numeric_limits<std::uint32_t>::digits);
  return std::uint32_t{1} << nameIndex;
}

// An option given under two of its names is ambiguous about which value was meant.
outcome::Status checkTwoForms(std::span<const OptionDef> options, const ParseResult& result) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::vector<std::string_view>& names = options[i].names;
    const std::uint32_t used = result.states[i].namesUsed;
    std::optional<std::size_t> earlier;
    for (std::size_t n = 0; n < names.size(); ++n) {
      if ((used & nameBit(n)) == 0) {
        continue;
      }
      if (earlier) {
        return usageError({text::words("Cannot use two forms of the same flag: "),
                           text::words(names[n]), text::words(" "), text::words(names[*earlier])});
      }
      earlier = n;
    }
  }
  return std::nullopt;
}

// The arguments of a level and the first one not yet taken.
struct ArgumentCursor {
  std::span<const std::string_view> args;
  std::size_t next = 0;
};

enum class ArgumentRole { Positional, EndOfOptions, Option };

// The options end at the first argument shorter than two bytes or not beginning with a hyphen,
// which is left for the positional arguments, or at "--", which is taken.
ArgumentRole roleOf(std::string_view arg) {
  if (arg.size() < 2 || arg.front() != '-') {
    return ArgumentRole::Positional;
  }
  if (arg == "--") {
    return ArgumentRole::EndOfOptions;
  }
  return ArgumentRole::Option;
}

// An option argument's name, and the value attached to it, if any.
struct OptionArgument {
  std::string_view name;
  std::optional<std::string_view> attached{};
};

// One or two hyphens, then a name that begins with neither a hyphen nor an equals sign; the first
// equals sign after the name's first byte attaches a value, which may hold further ones.
outcome::Result<OptionArgument> splitOption(std::string_view arg) {
  const std::string_view rest = arg.substr(arg.starts_with("--") ? 2 : 1);
  if (rest.front() == '-' || rest.front() == '=') {
    return usageError({text::words("bad flag syntax: "), text::input(arg, arg)});
  }
  const std::size_t equals = rest.find('=', 1);
  if (equals == std::string_view::npos) {
    return OptionArgument{.name = rest};
  }
  return OptionArgument{.name = rest.substr(0, equals), .attached = rest.substr(equals + 1)};
}

// A switch given bare is on; a value attached to it must be one of the words for true or false.
outcome::Status setSwitch(OptionState& state, const OptionArgument& option,
                          std::string_view declared, std::string_view arg) {
  if (!option.attached) {
    state.on = true;
    return std::nullopt;
  }
  const std::optional<bool> word = switchWord(*option.attached);
  if (!word) {
    return usageError({text::words("invalid boolean value "),
                       text::input(*option.attached, arg, text::Form::Quoted),
                       text::words(" for -"), text::words(declared), text::words(": parse error")});
  }
  state.on = *word;
  return std::nullopt;
}

// A text option takes its attached value, or else the next argument, even when that looks like an
// option or is "--".
outcome::Status setText(OptionState& state, const OptionArgument& option, std::string_view declared,
                        ArgumentCursor& cursor) {
  if (option.attached) {
    state.value = *option.attached;
    return std::nullopt;
  }
  if (cursor.next == cursor.args.size()) {
    return usageError({text::words("flag needs an argument: -"), text::words(declared)});
  }
  state.value = cursor.args[cursor.next++];
  return std::nullopt;
}

// Takes the option argument at the cursor, and its value when that is the next argument.
outcome::Status parseOption(std::span<const OptionDef> options, ArgumentCursor& cursor,
                            ParseResult& result) {
  const std::string_view arg = cursor.args[cursor.next++];
  const outcome::Result<OptionArgument> option = splitOption(arg);
  if (!option.ok()) {
    return option.error();
  }
  const std::optional<NameRef> ref = findOption(options, option.value().name);
  if (!ref) {
    return usageError(
        {text::words("flag provided but not defined: -"), text::input(option.value().name, arg)});
  }
  const OptionDef& definition = options[ref->option];
  OptionState& state = result.states[ref->option];
  // The name matched a declared one byte for byte, so a message repeats the program's own name.
  const std::string_view declared = definition.names[ref->name];
  outcome::Status set = definition.kind == OptionKind::Switch
                            ? setSwitch(state, option.value(), declared, arg)
                            : setText(state, option.value(), declared, cursor);
  if (set) {
    return set;
  }
  state.namesUsed |= nameBit(ref->name);
  return std::nullopt;
}

// Parsing stops once and never reorders, so the cursor ends where the positional arguments begin.
outcome::Status parseOptions(std::span<const OptionDef> options, ArgumentCursor& cursor,
                             ParseResult& result) {
  while (cursor.next < cursor.args.size()) {
    switch (roleOf(cursor.args[cursor.next])) {
      case ArgumentRole::Positional:
        return std::nullopt;
      case ArgumentRole::EndOfOptions:
        ++cursor.next;
        return std::nullopt;
      case ArgumentRole::Option:
        if (outcome::Status fault = parseOption(options, cursor, result)) {
          return fault;
        }
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<NameRef> findOption(std::span<const OptionDef> options, std::string_view name) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::vector<std::string_view>& names = options[i].names;
    for (std::size_t n = 0; n < names.size(); ++n) {
      if (names[n] == name) {
        return NameRef{.option = i, .name = n};
      }
    }
  }
  return std::nullopt;
}

const CommandDef* findCommand(std::span<const CommandDef> commands, std::string_view word) {
  for (const CommandDef& command : commands) {
    if (command.name == word || std::ranges::find(command.aliases, word) != command.aliases.end()) {
      return &command;
    }
  }
  return nullptr;
}

outcome::Result<ParseResult> parseArguments(std::span<const OptionDef> options,
                                            std::span<const std::string_view> args) {
  ParseResult result;
  result.states.resize(options.size());
  ArgumentCursor cursor{.args = args};
  if (outcome::Status fault = parseOptions(options, cursor, result)) {
    return std::move(*fault);
  }
  result.positional = args.subspan(cursor.next);
  if (outcome::Status twoForms = checkTwoForms(options, result)) {
    return std::move(*twoForms);
  }
  return result;
}

}  // namespace cmdline
