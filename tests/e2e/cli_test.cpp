/*
 * Checks the binary's command line behaviour where the exact argument vector, the state of
 * standard output, the order of the two streams or the clock matters. The table rows each start
 * one process and compare all it produced. The stream tests merge both outputs into one pipe, so
 * that the order of writing shows in the text. The time tests read the stamp at the head of a
 * fatal line and compare it with the test's own clock or with runs in another zone.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cmdline/invocations.hpp"
#include "e2e/expect.hpp"
#include "e2e/spawn.hpp"
#include "table.hpp"

namespace {

using invocations::kApp;
using invocations::kBothMissing;

using e2e::exact;
using e2e::fatal;
using e2e::none;

struct InvocationRow {
  const char* name;
  e2e::Invocation invocation;
  std::string out;
  e2e::Err err;
  int status = 0;
};

// Adjacent literals join into one line, ended by a line feed; raw strings keep the inner quotes
// unescaped.
const std::string kTemplateError =
    R"(CLI TEMPLATE ERROR: write error {op: "write", fd: 1, errno: EBADF, )"
    R"(text: "Bad file descriptor"})"
    "\n";

// The first element of the argument vector is only a name: "--help" there leaves no options at
// all, just as an empty vector does. A failed screen write keeps status 0 and is reported only
// when the debugging variable is not empty.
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
  e2e::expectOutcome(e2e::runTool(row.invocation), row.out, row.err, row.status);
}

INSTANTIATE_TEST_SUITE_P(Rows, CliInvocation, testing::ValuesIn(kInvocationRows), table::RowName{});

// The fatal line follows a reported screen failure; neither changes the other.
TEST(CliInvocation, FailedScreenBeforeFatalLine) {
  const e2e::Outcome outcome = e2e::runTool({.argv = {"tokenstamp", "--nope"},
                                             .env = {"CLI_TEMPLATE_ERROR_DEBUG=yes"},
                                             .stdoutMode = e2e::Stdout::Closed});
  // Must hold before the text is cut below: substr throws when the start lies past the end of the
  // string.
  ASSERT_TRUE(outcome.err.starts_with(kTemplateError)) << outcome.err;
  EXPECT_TRUE(e2e::isFatalLine(outcome.err.substr(kTemplateError.size()),
                               "flag provided but not defined: -nope"))
      << outcome.err;
  EXPECT_EQ(outcome.status, 1);
}

// With the streams merged, everything arrives in out, and the screen must be its prefix.
TEST(CliStreams, ScreenPrecedesFatalLine) {
  const e2e::Outcome outcome =
      e2e::runTool({.argv = {"tokenstamp"}, .env = {}, .mergeStreams = true});
  ASSERT_TRUE(outcome.out.starts_with(kApp)) << outcome.out;
  EXPECT_TRUE(e2e::isFatalLine(outcome.out.substr(kApp.size()), kBothMissing)) << outcome.out;
  EXPECT_EQ(outcome.status, 1);
}

TEST(CliStreams, UsageReportPrecedesFatalLine) {
  // The report holds the same message that the fatal line then repeats, so what is left after the
  // prefix must be exactly one fatal line.
  const std::string report = invocations::usageReport("flag provided but not defined: -x", kApp);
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
  // The size passed counts the terminating null, which falls on the string's own terminator: 19
  // characters need 20. A result that did not fit would give length 0 and so an empty stamp.
  const std::size_t length =
      std::strftime(stamp.data(), stamp.size() + 1, "%Y/%m/%d %H:%M:%S", &parts);
  stamp.resize(length);
  return stamp;
}

// An unknown flag is a quick way to a fatal line. TZ is the only variable the process gets, so the
// zone does not depend on the machine's setting.
e2e::Outcome failingRun(const std::string& zone) {
  return e2e::runTool({"--nope"}, {"TZ=" + zone});
}

// Minutes since midnight in the "hh:mm" of a fatal line.
int minuteOfDay(const std::string& line) {
  // In "2001/02/03 13:45:06 " the hour starts at 11 and the minute at 14, giving 13 * 60 + 45 =
  // 825. The line's shape must be checked first, as stoi throws on text that is no number.
  return std::stoi(line.substr(11, 2)) * 60 + std::stoi(line.substr(14, 2));
}

TEST(CliFatalLine, CarriesTheCurrentTime) {
  const std::time_t before = std::time(nullptr);
  const e2e::Outcome outcome = failingRun("UTC");
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(e2e::isFatalLine(outcome.err, "flag provided but not defined: -nope")) << outcome.err;
  const std::string stamp = outcome.err.substr(0, 19);
  // The fields run from year to second with fixed widths, so comparing the text compares the
  // times. Both bounds are inclusive, because the whole run may fit in one second.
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
    // The minute changed somewhere between the outer runs, so the zoned run cannot be placed; try
    // again.
    if (minuteOfDay(first.err) != minuteOfDay(last.err)) {
      continue;
    }
    // The remainder carries the sum past midnight: 23:50 is 1430, plus 330 is 1760, which leaves
    // 320, or 05:20.
    EXPECT_EQ(minuteOfDay(zoned.err), (minuteOfDay(first.err) + kOffset) % kDay);
    return;
  }
  FAIL() << "the minute kept changing between runs";
}

}  // namespace
