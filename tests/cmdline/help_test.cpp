/*
 * Checks the help screens, the help action, the usage report and the write-failure report against
 * exact texts. The real application's screens are compared with shared expected texts, while small
 * definitions made here change the names and sections so that the layout rules show. The help
 * action and the usage report write to standard output, so they run under the capture, with a
 * context built by hand in place of the parser's. The other functions return their text and are
 * compared directly.
 */
#include "cmdline/help.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "capture.hpp"
#include "cmdline/screens.hpp"
#include "fixture.hpp"
#include "process/output.hpp"
#include "table.hpp"
#include "text/gate.hpp"

namespace {

using cmdline::CommandDef;
using cmdline::OptionKind;

TEST(Screens, ApplicationScreenIsComposedFromTheDefinition) {
  EXPECT_EQ(cmdline::appHelpScreen(fixture::completedApp()), screens::kApp);
}

TEST(Screens, HelpCommandScreenIsComposedFromTheDefinition) {
  const CommandDef app = fixture::completedApp();
  // Set-up adds the help command, which must be the only one; the assertion also keeps front()
  // from being called on an empty list.
  ASSERT_EQ(app.commands.size(), 1U);
  EXPECT_EQ(cmdline::commandHelpScreen(app, app.commands.front()), screens::kHelpCommand);
}

// Another definition moves every computed column, so a screen pasted in whole would show here.
CommandDef otherApp() {
  CommandDef app;
  app.name = "tool";
  app.usage = "Does things";
  // A name of one byte is shown with one dash and a longer one with two, hence "-v" but "--id". A
  // text option has the word "value" after each of its names, a switch does not.
  app.options = {
      {.names = {"output", "o"}, .kind = OptionKind::Text, .usage = "where to write"},
      {.names = {"v"}, .kind = OptionKind::Switch, .usage = "talk more"},
      {.names = {"id"}, .kind = OptionKind::Text, .usage = "a name of two bytes is a long one"},
  };
  app.commands = {
      {.name = "stamp",
       .aliases = {"s", "st"},
       .usage = "Stamps",
       .options = {{.names = {"force", "f"}, .kind = OptionKind::Switch, .usage = "overwrite"}}}};
  // Adds the help command and the help option behind the declared ones, which is why the expected
  // screen lists them last.
  cmdline::setUpApplication(app);
  return app;
}

// Each section has a width of its own, the widest entry plus two blanks. "stamp, s, st" is 12
// wide, so the 7 of "help, h" are followed by seven blanks; "--output value, -o value" is 24 wide,
// so "-v" is followed by 24.
TEST(Screens, ColumnsFollowTheWidestNames) {
  EXPECT_EQ(cmdline::appHelpScreen(otherApp()),
            "NAME:\n"
            "   tool - Does things\n"
            "\n"
            "USAGE:\n"
            "   tool [global options] command [command options] \n"
            "\n"
            "COMMANDS:\n"
            "   stamp, s, st  Stamps\n"
            "   help, h       Shows a list of commands or help for one command\n"
            "\n"
            "GLOBAL OPTIONS:\n"
            "   --output value, -o value  where to write\n"
            "   -v                        talk more\n"
            "   --id value                a name of two bytes is a long one\n"
            "   --help, -h                show help\n");
}

// A definition that set-up has not completed has no option and no command: the screens leave out
// their sections and the usage words that announce them, and keep the blanks around those words.
TEST(Screens, BareDefinitionShowsNoEmptySection) {
  const CommandDef app{.name = "bare", .usage = "Nothing"};
  const CommandDef command{.name = "go", .usage = "Goes"};
  // The application's usage line keeps two blanks after the name, whereas the command's line
  // further down ends right at its name.
  EXPECT_EQ(cmdline::appHelpScreen(app),
            "NAME:\n"
            "   bare - Nothing\n"
            "\n"
            "USAGE:\n"
            "   bare  \n");
  EXPECT_EQ(cmdline::commandHelpScreen(app, command),
            "NAME:\n"
            "   bare go - Goes\n"
            "\n"
            "USAGE:\n"
            "   bare go\n");
}

// With options but no argument synopsis, the usage line ends after "[command options]". Set-up has
// given this command no help option, so its list holds only the declared one.
TEST(Screens, CommandWithoutArgumentSynopsis) {
  const CommandDef app = otherApp();
  EXPECT_EQ(cmdline::commandHelpScreen(app, app.commands.front()),
            "NAME:\n"
            "   tool stamp - Stamps\n"
            "\n"
            "USAGE:\n"
            "   tool stamp [command options]\n"
            "\n"
            "OPTIONS:\n"
            "   --force, -f  overwrite\n");
}

// A level's context with `positional` left over and no option given; the root level has no topic.
cmdline::Context contextWith(const CommandDef& app, const CommandDef& command,
                             std::span<const std::string_view> positional) {
  // The context points at its arguments, so they must outlive it. The level is told by address:
  // `command` has to be `app` itself for the root level, since an equal copy would be given a
  // topic.
  cmdline::Context ctx{.root = &app,
                       .command = &command,
                       .helpTopic = &command == &app ? std::string_view{} : command.name};
  // One untouched state for each option, so that a lookup by index stays in range and finds none
  // given.
  ctx.parsed.states.resize(command.options.size());
  ctx.parsed.positional = positional;
  return ctx;
}

// `out` is what the action writes, `error` the rendered message of its status.
struct TopicRow {
  const char* name;
  std::vector<std::string_view> positional;
  std::string_view out;
  std::string error;  // empty: success
};

// Only the first argument counts: {"h", "ignored"} still shows the help command, and {"", "help"}
// shows the application although the second word names a command. A quote within the topic is not
// escaped, so a'b c appears as 'a'b c'.
const TopicRow kTopicRows[] = {
    {"no topic", {}, screens::kApp, ""},
    {"empty topic counts as none", {"", "help"}, screens::kApp, ""},
    {"help", {"help"}, screens::kHelpCommand, ""},
    {"alias", {"h", "ignored"}, screens::kHelpCommand, ""},
    {"letter case matters", {"HELP"}, "", "No help topic for 'HELP'"},
    {"unknown topic shown unchanged", {"a'b c"}, "", "No help topic for 'a'b c'"},
};

class HelpAction : public testing::TestWithParam<TopicRow> {};

TEST_P(HelpAction, PicksTheScreenOfTheFirstPositionalArgument) {
  const TopicRow& row = GetParam();
  const CommandDef app = fixture::completedApp();
  // The topic is looked up among the application's commands at either level.
  for (const CommandDef* command : {&app, &app.commands[0]}) {
    // Both passes use the same row, so a failure has to say which level it came from.
    SCOPED_TRACE(command == &app ? "application level" : "help command level");
    const cmdline::Context ctx = contextWith(app, *command, row.positional);
    outcome::Status status;
    const std::string out =
        capture::written(process::kStdout, [&] { status = cmdline::helpAction(ctx); });
    // An unknown topic writes nothing; its words travel in the status alone.
    EXPECT_EQ(out, row.out);
    if (row.error.empty()) {
      EXPECT_FALSE(status.has_value());
    } else {
      ASSERT_TRUE(status.has_value());
      EXPECT_EQ(text::render(status->message), row.error);
      // The same ending is expected at both levels, so the action itself does not choose the fatal
      // line.
      EXPECT_EQ(status->ending, outcome::Ending::TopicText);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HelpAction, testing::ValuesIn(kTopicRows), table::RowName{});

TEST(UsageReport, ApplicationLevelShowsTheApplicationScreen) {
  const CommandDef app = fixture::completedApp();
  const cmdline::Context ctx = contextWith(app, app, {});
  const std::string out = capture::written(process::kStdout, [&] {
    cmdline::reportUsageError(ctx, "flag needs an argument: -clone-url");
  });
  // The report is the message, a blank line and then the full screen of the context's level.
  std::string expected = "Incorrect Usage: flag needs an argument: -clone-url\n\n";
  expected += screens::kApp;
  EXPECT_EQ(out, expected);
}

TEST(UsageReport, HelpCommandLevelShowsTheHelpCommandScreen) {
  const CommandDef app = fixture::completedApp();
  // Only the command in the context differs from the test above, and that alone must select the
  // other screen.
  const cmdline::Context ctx = contextWith(app, app.commands[0], {});
  const std::string out = capture::written(process::kStdout, [&] {
    cmdline::reportUsageError(ctx, "flag provided but not defined: -x");
  });
  std::string expected = "Incorrect Usage: flag provided but not defined: -x\n\n";
  expected += screens::kHelpCommand;
  EXPECT_EQ(out, expected);
}

// `expected` is the whole report, so the order of its fields and their quoting are pinned as well.
struct FailureRow {
  const char* name;
  int fd;
  int errorNumber;
  std::string_view expected;
};

// The errno field shows the bare symbolic name if there is one and the number itself otherwise, as
// for 4095. The row with descriptor 7 would expose a report that always said 1. No write takes
// place: the report is made from the two numbers alone, so a row needs no real fault.
const FailureRow kFailureRows[] = {
    {"closed descriptor", 1, EBADF,
     R"(write error {op: "write", fd: 1, errno: EBADF, text: "Bad file descriptor"})"},
    {"broken pipe", 1, EPIPE,
     R"(write error {op: "write", fd: 1, errno: EPIPE, text: "Broken pipe"})"},
    {"disk full", 7, ENOSPC,
     R"(write error {op: "write", fd: 7, errno: ENOSPC, text: "No space left on device"})"},
    {"error number without a name", 1, 4095,
     R"(write error {op: "write", fd: 1, errno: 4095, text: "Unknown error 4095"})"},
};

class WriteFailure : public testing::TestWithParam<FailureRow> {};

TEST_P(WriteFailure, NamesOperationDescriptorAndError) {
  const FailureRow& row = GetParam();
  EXPECT_EQ(cmdline::writeFailureReport(row.fd, row.errorNumber), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteFailure, testing::ValuesIn(kFailureRows), table::RowName{});

}  // namespace
