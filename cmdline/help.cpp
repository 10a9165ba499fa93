#include "cmdline/help.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "cmdline/aligner.hpp"
#include "cmdline/parser.hpp"
#include "process/output.hpp"
#include "process/write_failure.hpp"
#include "text/gate.hpp"
#include "text/quote.hpp"

namespace cmdline {
namespace {

constexpr std::string_view kIndent = "   ";
constexpr std::string_view kNameSeparator = ", ";
constexpr std::string_view kValuePlaceholder = " value";
// Room between the widest command name list and the usage texts.
constexpr std::size_t kCommandGap = 2;
constexpr std::size_t kScreenReserve = 512;

void beginSection(std::string& out, std::string_view heading) {
  if (!out.empty()) {
    out.push_back('\n');
  }
  out.append(heading).append(":\n");
}

void appendNameLine(std::string& out, std::string_view shownName, std::string_view usage) {
  out.append(kIndent).append(shownName).append(" - ").append(usage).push_back('\n');
}

std::size_t joinedNamesLength(const CommandDef& command) {
  std::size_t length = command.name.size();
  for (const std::string_view alias : command.aliases) {
    length += kNameSeparator.size() + alias.size();
  }
  return length;
}

// The column is shared by all command lines, so it is fixed before any line is written; the
// aligner is not involved.
void appendCommandLines(std::string& out, std::span<const CommandDef> commands) {
  std::size_t widest = 0;
  for (const CommandDef& command : commands) {
    widest = std::max(widest, joinedNamesLength(command));
  }
  for (const CommandDef& command : commands) {
    out.append(kIndent).append(command.name);
    for (const std::string_view alias : command.aliases) {
      out.append(kNameSeparator).append(alias);
    }
    out.append(widest + kCommandGap - joinedNamesLength(command), ' ');
    out.append(command.usage).push_back('\n');
  }
}

// Each line carries a tab between synopsis and usage text for the aligner to resolve.
void appendOptionLines(std::string& out, std::span<const OptionDef> options) {
  for (const OptionDef& option : options) {
    out.append(kIndent);
    bool first = true;
    for (const std::string_view name : option.names) {
      if (!first) {
        out.append(kNameSeparator);
      }
      first = false;
      out.append(name.size() > 1 ? "--" : "-").append(name);
      if (option.kind == OptionKind::Text) {
        out.append(kValuePlaceholder);
      }
    }
    out.push_back('\t');
    out.append(option.usage).push_back('\n');
  }
}

// A failed write drops the rest of the screen; only a debugging request makes it visible. What
// goes before a screen (the lead of a usage error) is written with it, so a failure anywhere in
// them is told once.
void writeScreen(const std::array<std::string_view, 2>& pieces) {
  const int failure = process::writeAll(process::kStdout, pieces);
  if (failure == 0) {
    return;
  }
  const char* debug = std::getenv("CLI_TEMPLATE_ERROR_DEBUG");
  if (debug == nullptr || *debug == '\0') {
    return;
  }
  std::string line = "CLI TEMPLATE ERROR: ";
  line.append(writeFailureReport(process::kStdout, failure)).push_back('\n');
  process::writeAll(process::kStderr, text::render(text::Message(line)));
}

}  // namespace

std::string appHelpScreen(const CommandDef& app) {
  std::string raw;
  raw.reserve(kScreenReserve);
  beginSection(raw, "NAME");
  appendNameLine(raw, app.name, app.usage);

  beginSection(raw, "USAGE");
  raw.append(kIndent).append(app.name).push_back(' ');
  if (!app.options.empty()) {
    raw.append("[global options]");
  }
  if (!app.commands.empty()) {
    raw.append(" command [command options]");
  }
  // The blank stays even though no argument synopsis follows it.
  raw.append(" \n");

  if (!app.commands.empty()) {
    beginSection(raw, "COMMANDS");
    appendCommandLines(raw, app.commands);
  }
  if (!app.options.empty()) {
    beginSection(raw, "GLOBAL OPTIONS");
    appendOptionLines(raw, app.options);
  }
  return alignColumns(raw);
}

std::string commandHelpScreen(const CommandDef& app, const CommandDef& command) {
  std::string shownName;
  shownName.reserve(app.name.size() + 1 + command.name.size());
  shownName.append(app.name).append(" ").append(command.name);

  std::string raw;
  raw.reserve(kScreenReserve);
  beginSection(raw, "NAME");
  appendNameLine(raw, shownName, command.usage);

  beginSection(raw, "USAGE");
  raw.append(kIndent).append(shownName);
  if (!command.options.empty()) {
    raw.append(" [command options]");
  }
  if (!command.argsUsage.empty()) {
    raw.append(" ").append(command.argsUsage);
  }
  raw.push_back('\n');

  if (!command.options.empty()) {
    beginSection(raw, "OPTIONS");
    appendOptionLines(raw, command.options);
  }
  return alignColumns(raw);
}

namespace {

// The screen that `topic` asks for: the application's when it is empty, or that of the command it
// names; none when it names no command.
std::optional<std::string> screenFor(const CommandDef& app, std::string_view topic) {
  if (topic.empty()) {
    return appHelpScreen(app);
  }
  const CommandDef* command = findCommand(app.commands, topic);
  if (command == nullptr) {
    return std::nullopt;
  }
  return commandHelpScreen(app, *command);
}

outcome::Status showHelp(const CommandDef& app, std::string_view topic) {
  const std::optional<std::string> screen = screenFor(app, topic);
  if (!screen) {
    // The topic is an argument of its own, so it is its own source.
    return outcome::Error{.message = text::Message({text::words("No help topic for '"),
                                                    text::input(topic, topic), text::words("'")}),
                          .ending = outcome::Ending::TopicText};
  }
  const std::string_view piece = *screen;
  writeScreen({std::string_view{}, piece});
  return std::nullopt;
}

}  // namespace

outcome::Status helpAction(const Context& ctx) {
  const std::span<const std::string_view> args = ctx.args();
  return showHelp(*ctx.root, args.empty() ? std::string_view{} : args.front());
}

void reportUsageError(const Context& ctx, std::string_view shown) {
  std::string lead = "Incorrect Usage: ";
  lead.append(shown).append("\n\n");
  // A level's own topic always matches.
  const std::optional<std::string> screen = screenFor(*ctx.root, ctx.helpTopic);
  assert(screen.has_value());
  const std::array<std::string_view, 2> pieces = {lead, *screen};
  writeScreen(pieces);
}

std::string writeFailureReport(int fd, int errorNumber) {
  const std::string_view name = process::writeFailureName(errorNumber);
  std::string out = R"(write error {op: "write", fd: )";
  out.append(std::to_string(fd)).append(", errno: ");
  out.append(name.empty() ? std::to_string(errorNumber) : std::string(name));
  out.append(", text: ")
      .append(text::quote(process::describeWriteFailure(errorNumber)))
      .append("}");
  return out;
}

}  // namespace cmdline
