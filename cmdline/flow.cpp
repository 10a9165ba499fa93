#include "cmdline/flow.hpp"

#include <cassert>
#include <string>
#include <utility>

#include "cmdline/context.hpp"
#include "cmdline/help.hpp"
#include "cmdline/parser.hpp"
#include "text/gate.hpp"

namespace cmdline {
namespace {

constexpr std::string_view kDefaultUsage = "A new cli application";
constexpr std::string_view kHelpName = "help";
constexpr std::string_view kHelpAlias = "h";
constexpr std::string_view kHelpCommandUsage = "Shows a list of commands or help for one command";
constexpr std::string_view kHelpCommandArgs = "[command]";
constexpr std::string_view kHelpOptionUsage = "show help";

OptionDef helpOption() {
  return OptionDef{.names = {kHelpName, kHelpAlias},
                   .kind = OptionKind::Switch,
                   .usage = kHelpOptionUsage,
                   .required = false};
}

// One level of the run flow. `levelArgs` starts with the word that selected the level (the
// program name at the top), which is never parsed.
outcome::Status runLevel(Context& ctx, std::span<const std::string_view> levelArgs) {
  const std::span<const std::string_view> toParse =
      levelArgs.empty() ? levelArgs : levelArgs.subspan(1);
  const CommandDef& command = *ctx.command;
  outcome::Result<ParseResult> parsed = parseArguments(command.options, toParse);
  if (!parsed.ok()) {
    // The message passes the gate once, for the screen and the fatal line alike; as the program's
    // words, what it let through passes again unchanged.
    std::string shown = text::render(parsed.error().message);
    reportUsageError(ctx, shown);
    return outcome::Error{.message = text::Message(shown)};
  }
  ctx.parsed = std::move(parsed.value());

  if (ctx.flag(kHelpName)) {
    // The help option is no command of its own: a topic it cannot match is an ordinary fault,
    // reported on the fatal line; only the help command's own action ends with the topic text.
    outcome::Status help = helpAction(ctx);
    if (help) {
      help->ending = outcome::Ending::FatalLine;
    }
    return help;
  }

  if (outcome::Status missing = checkRequiredOptions(command.options, ctx.parsed)) {
    // The screen explains what is missing; a topic the help cannot match must not hide that.
    (void)helpAction(ctx);
    return missing;
  }

  const std::span<const std::string_view> args = ctx.args();
  if (!args.empty()) {
    if (const CommandDef* sub = findCommand(command.commands, args.front())) {
      Context subCtx{.root = ctx.root,
                     .command = sub,
                     .helpTopic = sub->name,
                     .parsed = {},
                     .environment = ctx.environment};
      return runLevel(subCtx, args);
    }
  }

  if (command.action == nullptr) {
    return std::nullopt;
  }
  return command.action(ctx);
}

}  // namespace

void setUpApplication(CommandDef& app) {
  if (app.usage.empty()) {
    app.usage = kDefaultUsage;
  }
  app.commands.push_back(CommandDef{.name = kHelpName,
                                    .aliases = {kHelpAlias},
                                    .usage = kHelpCommandUsage,
                                    .argsUsage = kHelpCommandArgs,
                                    .options = {helpOption()},
                                    .commands = {},
                                    .action = helpAction});
  app.options.push_back(helpOption());
}

outcome::Status checkRequiredOptions(std::span<const OptionDef> options,
                                     const ParseResult& parsed) {
  // Parsing gives every option a state, and every option of a definition has a name.
  assert(parsed.states.size() == options.size());
  std::string missing;
  std::size_t count = 0;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (!options[i].required || parsed.states[i].given()) {
      continue;
    }
    assert(!options[i].names.empty());
    if (count++ > 0) {
      missing.append(", ");
    }
    missing.append(options[i].names.front());
  }
  if (count == 0) {
    return std::nullopt;
  }
  return outcome::Error{.message = text::Message(
                            {text::words(count == 1 ? "Required flag " : "Required flags "),
                             text::words(missing, text::Form::Quoted), text::words(" not set")})};
}

outcome::Status runApplication(CommandDef app, std::span<const std::string_view> argv,
                               const char* const* environment) {
  setUpApplication(app);
  Context ctx{
      .root = &app, .command = &app, .helpTopic = {}, .parsed = {}, .environment = environment};
  return runLevel(ctx, argv);
}

}  // namespace cmdline
