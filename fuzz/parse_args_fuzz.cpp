// The argument parser on arbitrary argument lists, at both levels of the run flow. The first byte
// picks the level's option set; the rest, split at NUL bytes, is the argument list.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app.hpp"
#include "check.hpp"
#include "cmdline/flow.hpp"
#include "cmdline/parser.hpp"
#include "masked.hpp"
#include "program.hpp"
#include "text/gate.hpp"
#include "unquote.hpp"

namespace {

using fuzz::require;

// The text after an option argument's hyphens, or nothing for an argument that is no option.
std::string_view optionText(std::string_view arg) {
  if (arg.size() < 2 || arg.front() != '-' || arg == "--") {
    return {};
  }
  return arg.substr(arg.starts_with("--") ? 2 : 1);
}

const cmdline::OptionDef* optionNamed(std::span<const cmdline::OptionDef> options,
                                      std::string_view name) {
  for (const cmdline::OptionDef& option : options) {
    if (std::ranges::find(option.names, name) != option.names.end()) {
      return &option;
    }
  }
  return nullptr;
}

bool someArgument(std::span<const std::string_view> args, auto&& holds) {
  return std::ranges::any_of(args, holds);
}

bool isSwitchWord(std::string_view word) {
  constexpr std::string_view kWords[] = {"1", "t", "T", "TRUE",  "true",  "True",
                                         "0", "f", "F", "FALSE", "false", "False"};
  return std::ranges::find(kWords, word) != std::end(kWords);
}

// Whether `shown` is `arg` itself, or `arg` with what may be a credential in it masked. An
// argument with the mask's letter could show it without a mask, so it passes as it is.
bool shows(std::string_view shown, std::string_view arg) {
  return arg.find('x') != std::string_view::npos || fuzz::isExpectedOrMasked(shown, arg);
}

// Every usage error is one of five forms, and names something that is really on the command line,
// as it is or with a credential in it masked.
void checkUsageError(std::string_view message, std::span<const cmdline::OptionDef> options,
                     std::span<const std::string_view> args) {
  constexpr std::string_view kBadSyntax = "bad flag syntax: ";
  constexpr std::string_view kUndefined = "flag provided but not defined: -";
  constexpr std::string_view kNeedsValue = "flag needs an argument: -";
  constexpr std::string_view kBadBoolean = "invalid boolean value ";
  constexpr std::string_view kTwoForms = "Cannot use two forms of the same flag: ";

  if (message.starts_with(kBadSyntax)) {
    const std::string_view arg = message.substr(kBadSyntax.size());
    require(someArgument(args, [arg](std::string_view a) {
      const std::string_view rest = optionText(a);
      return !rest.empty() && (rest.front() == '-' || rest.front() == '=') && shows(arg, a);
    }));
  } else if (message.starts_with(kUndefined)) {
    const std::string_view name = message.substr(kUndefined.size());
    require(!name.empty() && optionNamed(options, name) == nullptr);
    require(someArgument(args, [name](std::string_view a) {
      const std::string_view rest = optionText(a);
      const std::string_view typed = rest.substr(0, rest.find('=', 1));
      return shows(name, typed);
    }));
  } else if (message.starts_with(kNeedsValue)) {
    const std::string_view name = message.substr(kNeedsValue.size());
    const cmdline::OptionDef* option = optionNamed(options, name);
    require(option != nullptr && option->kind == cmdline::OptionKind::Text);
    require(!args.empty() && optionText(args.back()) == name);
  } else if (message.starts_with(kBadBoolean)) {
    const fuzz::Unquoted value = fuzz::unquote(message, kBadBoolean.size());
    require(value.wellFormed);
    const std::string_view tail = message.substr(value.end);
    constexpr std::string_view kFor = " for -";
    constexpr std::string_view kEnd = ": parse error";
    require(tail.starts_with(kFor) && tail.ends_with(kEnd));
    const std::string_view name = tail.substr(kFor.size(), tail.size() - kFor.size() - kEnd.size());
    const cmdline::OptionDef* option = optionNamed(options, name);
    require(option != nullptr && option->kind == cmdline::OptionKind::Switch);
    require(someArgument(args, [&](std::string_view a) {
      const std::string_view rest = optionText(a);
      if (!rest.starts_with(name) || rest.size() <= name.size() || rest[name.size()] != '=') {
        return false;
      }
      const std::string_view attached = rest.substr(name.size() + 1);
      return !isSwitchWord(attached) && shows(value.bytes, attached);
    }));
  } else {
    require(message == std::string(kTwoForms) + "h help");
  }
}

bool pointsInto(std::string_view part, std::span<const std::string_view> args) {
  return std::ranges::any_of(args, [part](std::string_view a) {
    return part.data() >= a.data() && part.data() + part.size() <= a.data() + a.size();
  });
}

void checkParsed(const cmdline::ParseResult& parsed, std::span<const cmdline::OptionDef> options,
                 std::span<const std::string_view> args) {
  require(parsed.states.size() == options.size());
  // Parsing stops once and never reorders: what is left is a tail of the list itself.
  require(parsed.positional.size() <= args.size());
  require(parsed.positional.data() + parsed.positional.size() == args.data() + args.size());
  for (std::size_t i = 0; i < options.size(); ++i) {
    const cmdline::OptionState& state = parsed.states[i];
    require(std::popcount(state.namesUsed) <= 1);
    if (options[i].kind == cmdline::OptionKind::Text && !state.value.empty()) {
      require(state.given() && pointsInto(state.value, args));
    }
    if (options[i].kind == cmdline::OptionKind::Switch && state.on) {
      require(state.given());
    }
  }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const cmdline::CommandDef& app = fuzz::completedApplication();
  const std::span<const cmdline::OptionDef> options =
      (data[0] & 1U) == 0 ? std::span<const cmdline::OptionDef>(app.options)
                          : std::span<const cmdline::OptionDef>(app.commands.front().options);

  std::vector<std::string_view> args;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (!rest.empty()) {
    args.push_back(fuzz::nextField(rest));
  }

  const outcome::Result<cmdline::ParseResult> parsed = cmdline::parseArguments(options, args);
  if (parsed.ok()) {
    checkParsed(parsed.value(), options, args);
  } else {
    require(parsed.error().ending == outcome::Ending::FatalLine);
    checkUsageError(text::render(parsed.error().message), options, args);
  }
  return 0;
}
