#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cmdline/screens.hpp"
#include "e2e/spawn.hpp"
#include "table.hpp"

namespace {

const std::string kApp(screens::kApp);
const std::string kHelpCommand(screens::kHelpCommand);
const std::string kBothMissing = R"(Required flags "clone-url, token-env" not set)";
const std::string kCloneUrlMissing = R"(Required flag "clone-url" not set)";
const std::string kTokenEnvMissing = R"(Required flag "token-env" not set)";

constexpr const char* kUrl = "https://example.com/r.git";
const std::string kStamped = "https://abc@example.com/r.git\n";
const std::vector<std::string> kTokenEnv = {"GIT_TOKEN=abc"};

// Standard error: nothing, an exact text, or the fatal log line carrying a message.
struct Err {
  std::string text;
  bool fatal = false;
};

Err none() {
  return {};
}
Err exact(std::string text) {
  return {.text = std::move(text), .fatal = false};
}
Err fatal(std::string message) {
  return {.text = std::move(message), .fatal = true};
}

struct Row {
  const char* name;
  std::vector<std::string> args;  // after the program name
  std::string out;
  Err err;
  int status = 0;
  std::vector<std::string> env = kTokenEnv;
};

// The two required options, each with a value, in front of `rest`.
std::vector<std::string> both(std::vector<std::string> rest = {}) {
  std::vector<std::string> args = {"--clone-url", kUrl, "--token-env", "GIT_TOKEN"};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

std::string usageReport(const std::string& message, const std::string& screen) {
  return "Incorrect Usage: " + message + "\n\n" + screen;
}

// A usage error at the application level: report and application screen, then the fatal line.
Row usage(const char* name, std::vector<std::string> args, const std::string& message) {
  return {name, std::move(args), usageReport(message, kApp), fatal(message), 1};
}

void expectOutcome(const e2e::Outcome& outcome, const std::string& out, const Err& err,
                   int status) {
  EXPECT_EQ(outcome.out, out);
  if (err.fatal) {
    EXPECT_TRUE(e2e::isFatalLine(outcome.err, err.text)) << outcome.err;
  } else {
    EXPECT_EQ(outcome.err, err.text);
  }
  EXPECT_EQ(outcome.status, status);
}

const Row kRunFlowRows[] = {
    {"nothing", {}, kApp, fatal(kBothMissing), 1},
    {"clone url only", {"--clone-url", kUrl}, kApp, fatal(kTokenEnvMissing), 1},
    {"token env only", {"--token-env", "GIT_TOKEN"}, kApp, fatal(kCloneUrlMissing), 1},
    {"both options", both(), kStamped, none(), 0},
    {"long help option", {"--help"}, kApp, none(), 0},
    {"short help option", {"-h"}, kApp, none(), 0},
    {"help option with the options", both({"-h"}), kApp, none(), 0},
    {"help option before the options", {"--help", "--clone-url", kUrl}, kApp, none(), 0},
    {"help option then help", {"--help", "help"}, kHelpCommand, none(), 0},
    {"help option then h", {"-h", "h"}, kHelpCommand, none(), 0},
    {"help option then other word", {"-h", "x"}, "", fatal("No help topic for 'x'"), 1},
    {"help alone", {"help"}, kHelpCommand, fatal(kBothMissing), 1},
    {"h with one option",
     {"--token-env", "GIT_TOKEN", "h"},
     kHelpCommand,
     fatal(kCloneUrlMissing),
     1},
    {"both then help", both({"help"}), kApp, none(), 0},
    {"both then h", both({"h"}), kApp, none(), 0},
    {"both then help help", both({"help", "help"}), kHelpCommand, none(), 0},
    {"both then h h", both({"h", "h"}), kHelpCommand, none(), 0},
    {"both then help other word", both({"help", "x"}), "", exact("No help topic for 'x'\n"), 3},
    {"both then other word", both({"word", "--nope"}), kStamped, none(), 0},
    {"word before the options",
     {"word", "--clone-url", kUrl, "--token-env", "GIT_TOKEN"},
     "",
     fatal(kBothMissing),
     1},
    {"action error",
     {"--clone-url", "ftp://example.com/r.git", "--token-env", "GIT_TOKEN"},
     "",
     fatal("URL scheme is not http(s)"),
     1},
    {"token not found", both(), "", none(), 1, {"OTHER=abc"}},

    // Further rules of the run flow.
    {"empty first positional with an option missing",
     {"--clone-url", kUrl, ""},
     kApp,
     fatal(kTokenEnvMissing),
     1},
    {"empty value satisfies the check", {"--clone-url", kUrl, "--token-env="}, "", none(), 1},
    {"options after help are not seen by the application",
     {"--clone-url", kUrl, "help", "--token-env", "GIT_TOKEN"},
     kHelpCommand,
     fatal(kTokenEnvMissing),
     1},
    {"help command rejects the application's options", both({"help", "--clone-url", kUrl}),
     usageReport("flag provided but not defined: -clone-url", kHelpCommand),
     fatal("flag provided but not defined: -clone-url"), 1},
    {"help command with help option", both({"help", "-h"}), kApp, none(), 0},
    {"help command with help option and topic", both({"h", "--help", "h"}), kHelpCommand, none(),
     0},
    {"help command two forms", both({"help", "-h", "--help"}),
     usageReport("Cannot use two forms of the same flag: h help", kHelpCommand),
     fatal("Cannot use two forms of the same flag: h help"), 1},

    // A topic is matched and echoed byte for byte and an empty one asks for the application's
    // screen; a word that names no command shows none; the terminal's size changes nothing.
    {"topic differing in case", both({"help", "HELP"}), "", exact("No help topic for 'HELP'\n"), 3},
    {"topic shown unchanged", both({"help", "a b'c"}), "", exact("No help topic for 'a b'c'\n"), 3},
    {"empty topic after help option", {"-h", ""}, kApp, none(), 0},
    {"empty topic after help command", both({"help", ""}), kApp, none(), 0},
    {"missing options with other word give no screen", {"word"}, "", fatal(kBothMissing), 1},
    {"terminal width is not consulted", {"-h"}, kApp, none(), 0, {"COLUMNS=5", "LINES=2"}},

    // Usage errors.
    usage("text option last", {"--clone-url"}, "flag needs an argument: -clone-url"),
    usage("token env last", {"--clone-url", kUrl, "--token-env"},
          "flag needs an argument: -token-env"),
    usage("three hyphens", {"---help"}, "bad flag syntax: ---help"),
    usage("equals after hyphen", {"-=x"}, "bad flag syntax: -=x"),
    usage("undefined name", {"--nope"}, "flag provided but not defined: -nope"),
    usage("undefined name one hyphen with value", {"-nope=a=b"},
          "flag provided but not defined: -nope"),
    usage("letters are not combined", {"-hx"}, "flag provided but not defined: -hx"),
    usage("letter case of a name", {"--Clone-url", kUrl},
          "flag provided but not defined: -Clone-url"),
    usage("switch with empty value", {"--help="},
          R"(invalid boolean value "" for -help: parse error)"),
    usage("switch with other word", {"-h=yes"},
          R"(invalid boolean value "yes" for -h: parse error)"),
    usage("two forms", {"-h", "--help"}, "Cannot use two forms of the same flag: h help"),
    usage("usage error wins over help option", {"--help", "--nope"},
          "flag provided but not defined: -nope"),
    usage("usage error wins over missing options", {"--token-env"},
          "flag needs an argument: -token-env"),

    // What is not a usage error.
    {"double hyphen then undefined name", {"--", "--nope"}, "", fatal(kBothMissing), 1},
    {"help then word then undefined name",
     {"-h", "word", "--nope"},
     "",
     fatal("No help topic for 'word'"),
     1},
    {"help switched off", {"--help=false"}, kApp, fatal(kBothMissing), 1},
    {"last help occurrence switches off", {"--help", "--help=false"}, kApp, fatal(kBothMissing), 1},
    {"same help name twice", {"-h", "-h"}, kApp, none(), 0},
    {"value that looks like an option",
     {"--clone-url", "--token-env", "word"},
     "",
     fatal(kTokenEnvMissing),
     1},
    {"last occurrence wins",
     {"--clone-url", "https://other.example/x.git", "--clone-url", kUrl, "--token-env",
      "GIT_TOKEN"},
     kStamped,
     none(),
     0},
    {"one hyphen names the same options",
     {"-clone-url", kUrl, "-token-env=GIT_TOKEN"},
     kStamped,
     none(),
     0},
    {"attached value keeps its equals signs",
     {"--clone-url=https://example.com/r.git?a=b=c", "--token-env", "GIT_TOKEN"},
     "https://abc@example.com/r.git?a=b=c\n",
     none(),
     0},
    {"lone hyphen is positional", {"-", "--clone-url", kUrl}, "", fatal(kBothMissing), 1},
};

class Cli : public testing::TestWithParam<Row> {};

TEST_P(Cli, WritesExactlyWhatTheRunFlowGives) {
  const Row& row = GetParam();
  expectOutcome(e2e::runTool(row.args, row.env), row.out, row.err, row.status);
}

INSTANTIATE_TEST_SUITE_P(Rows, Cli, testing::ValuesIn(kRunFlowRows), table::RowName{});

struct InvocationRow {
  const char* name;
  e2e::Invocation invocation;
  std::string out;
  Err err;
  int status = 0;
};

const std::string kTemplateError =
    R"(CLI TEMPLATE ERROR: write error {op: "write", fd: 1, errno: EBADF, )"
    R"(text: "Bad file descriptor"})"
    "\n";

const InvocationRow kInvocationRows[] = {
    {"program file under another name",
     {.argv = {"/opt/bin/stamp-tool", "-h"}, .env = {}},
     kApp,
     none(),
     0},
    {"program name is never parsed", {.argv = {"--help"}, .env = {}}, kApp, fatal(kBothMissing), 1},
    {"empty argument vector", {.argv = {}, .env = {}}, kApp, fatal(kBothMissing), 1},
    {"failed screen write is silent",
     {.argv = {"tokenstamp", "-h"}, .env = {}, .stdoutMode = e2e::Stdout::Closed},
     "",
     none(),
     0},
    {"failed screen write with empty debugging variable",
     {.argv = {"tokenstamp", "-h"},
      .env = {"CLI_TEMPLATE_ERROR_DEBUG="},
      .stdoutMode = e2e::Stdout::Closed},
     "",
     none(),
     0},
    {"failed screen write reported on request",
     {.argv = {"tokenstamp", "-h"},
      .env = {"CLI_TEMPLATE_ERROR_DEBUG=1"},
      .stdoutMode = e2e::Stdout::Closed},
     "",
     exact(kTemplateError),
     0},
    {"screen into a broken pipe",
     {.argv = {"tokenstamp", "--help"}, .env = {}, .stdoutMode = e2e::Stdout::BrokenPipe},
     "",
     none(),
     128 + SIGPIPE},
};

class CliInvocation : public testing::TestWithParam<InvocationRow> {};

TEST_P(CliInvocation, WritesExactlyWhatTheRunFlowGives) {
  const InvocationRow& row = GetParam();
  expectOutcome(e2e::runTool(row.invocation), row.out, row.err, row.status);
}

INSTANTIATE_TEST_SUITE_P(Rows, CliInvocation, testing::ValuesIn(kInvocationRows), table::RowName{});

// The fatal line follows a reported screen failure; neither changes the other.
TEST(CliInvocation, FailedScreenBeforeFatalLine) {
  const e2e::Outcome outcome = e2e::runTool({.argv = {"tokenstamp", "--nope"},
                                             .env = {"CLI_TEMPLATE_ERROR_DEBUG=yes"},
                                             .stdoutMode = e2e::Stdout::Closed});
  ASSERT_TRUE(outcome.err.starts_with(kTemplateError)) << outcome.err;
  EXPECT_TRUE(e2e::isFatalLine(outcome.err.substr(kTemplateError.size()),
                               "flag provided but not defined: -nope"))
      << outcome.err;
  EXPECT_EQ(outcome.status, 1);
}

TEST(CliStreams, ScreenPrecedesFatalLine) {
  const e2e::Outcome outcome =
      e2e::runTool({.argv = {"tokenstamp"}, .env = {}, .mergeStreams = true});
  ASSERT_TRUE(outcome.out.starts_with(kApp)) << outcome.out;
  EXPECT_TRUE(e2e::isFatalLine(outcome.out.substr(kApp.size()), kBothMissing)) << outcome.out;
  EXPECT_EQ(outcome.status, 1);
}

TEST(CliStreams, UsageReportPrecedesFatalLine) {
  const std::string report = usageReport("flag provided but not defined: -x", kApp);
  const e2e::Outcome outcome =
      e2e::runTool({.argv = {"tokenstamp", "-x"}, .env = {}, .mergeStreams = true});
  ASSERT_TRUE(outcome.out.starts_with(report)) << outcome.out;
  EXPECT_TRUE(
      e2e::isFatalLine(outcome.out.substr(report.size()), "flag provided but not defined: -x"));
}

// "YYYY/MM/DD hh:mm:ss" of a moment in UTC, the form the fatal line starts with.
std::string utcStamp(std::time_t moment) {
  std::tm parts{};
  gmtime_r(&moment, &parts);
  std::string stamp(19, '\0');
  const std::size_t length =
      std::strftime(stamp.data(), stamp.size() + 1, "%Y/%m/%d %H:%M:%S", &parts);
  stamp.resize(length);
  return stamp;
}

e2e::Outcome failingRun(const std::string& zone) {
  return e2e::runTool({"--nope"}, {"TZ=" + zone});
}

// Minutes since midnight in the "hh:mm" of a fatal line.
int minuteOfDay(const std::string& line) {
  return std::stoi(line.substr(11, 2)) * 60 + std::stoi(line.substr(14, 2));
}

TEST(CliFatalLine, CarriesTheCurrentTime) {
  const std::time_t before = std::time(nullptr);
  const e2e::Outcome outcome = failingRun("UTC");
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(e2e::isFatalLine(outcome.err, "flag provided but not defined: -nope")) << outcome.err;
  const std::string stamp = outcome.err.substr(0, 19);
  EXPECT_LE(utcStamp(before), stamp);
  EXPECT_GE(utcStamp(after), stamp);
}

TEST(CliFatalLine, FollowsTheTimeZone) {
  constexpr int kOffset = 5 * 60 + 30;  // "XYZ-5:30" is five and a half hours east of UTC
  constexpr int kDay = 24 * 60;
  // Two UTC runs with the same minute around the zoned one rule out a minute rolling over.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const e2e::Outcome first = failingRun("UTC");
    const e2e::Outcome zoned = failingRun("XYZ-5:30");
    const e2e::Outcome last = failingRun("UTC");
    for (const e2e::Outcome* outcome : {&first, &zoned, &last}) {
      ASSERT_TRUE(e2e::isFatalLine(outcome->err, "flag provided but not defined: -nope"))
          << outcome->err;
    }
    if (minuteOfDay(first.err) != minuteOfDay(last.err)) {
      continue;
    }
    EXPECT_EQ(minuteOfDay(zoned.err), (minuteOfDay(first.err) + kOffset) % kDay);
    return;
  }
  FAIL() << "the minute kept changing between runs";
}

}  // namespace
