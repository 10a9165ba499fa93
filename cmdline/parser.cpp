#include "cmdline/parser.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "text/gate.hpp"

namespace cmdline {
namespace {

constexpr std::array<std::string_view, 6> kTrueWords = {"1", "t", "T", "TRUE", "true", "True"};
constexpr std::array<std::string_view, 6> kFalseWords = {"0", "f", "F", "FALSE", "false", "False"};

// Bits above this are folded into it; an option with that many aliases is not worth a wider mask.
constexpr std::size_t kLastNameBit = 31;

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
  return std::uint32_t{1} << std::min(nameIndex, kLastNameBit);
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
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string_view arg = args[next];
    if (arg.size() < 2 || arg.front() != '-') {
      break;
    }
    if (arg == "--") {
      ++next;
      break;
    }
    std::string_view rest = arg.substr(arg.starts_with("--") ? 2 : 1);
    if (rest.front() == '-' || rest.front() == '=') {
      return usageError({text::words("bad flag syntax: "), text::input(arg, arg)});
    }
    ++next;

    std::string_view name = rest;
    std::optional<std::string_view> attached;
    if (const std::size_t equals = rest.find('=', 1); equals != std::string_view::npos) {
      name = rest.substr(0, equals);
      attached = rest.substr(equals + 1);
    }
    const std::optional<NameRef> ref = findOption(options, name);
    if (!ref) {
      return usageError({text::words("flag provided but not defined: -"), text::input(name, arg)});
    }
    OptionState& state = result.states[ref->option];
    // The name matched a declared one byte for byte, so a message repeats the program's own name.
    const std::string_view declared = options[ref->option].names[ref->name];

    if (options[ref->option].kind == OptionKind::Switch) {
      if (attached) {
        const std::optional<bool> word = switchWord(*attached);
        if (!word) {
          return usageError({text::words("invalid boolean value "),
                             text::input(*attached, arg, text::Form::Quoted), text::words(" for -"),
                             text::words(declared), text::words(": parse error")});
        }
        state.on = *word;
      } else {
        state.on = true;
      }
    } else if (attached) {
      state.value = *attached;
    } else if (next < args.size()) {
      // Whatever follows is the value, even when it looks like an option or is "--".
      state.value = args[next++];
    } else {
      return usageError({text::words("flag needs an argument: -"), text::words(declared)});
    }
    state.namesUsed |= nameBit(ref->name);
  }
  result.positional = args.subspan(next);

  if (outcome::Status twoForms = checkTwoForms(options, result)) {
    return std::move(*twoForms);
  }
  return result;
}

}  // namespace cmdline
