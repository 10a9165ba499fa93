/*
 * Runs the binary once for each row of the shared invocation table and maps the row's ending to
 * the expected standard error and exit status. Standard output is compared with the row's text in
 * every case.
 */
#include <gtest/gtest.h>

#include <string>

#include "cmdline/invocations.hpp"
#include "e2e/expect.hpp"
#include "e2e/run.hpp"
#include "table.hpp"

namespace {

using e2e::exact;
using e2e::expectOutcome;
using e2e::fatal;
using e2e::none;

class Cli : public testing::TestWithParam<invocations::Row> {};

// What main makes of each way the run flow ends: what goes to standard error, and the status.
TEST_P(Cli, WritesExactlyWhatTheRunFlowGives) {
  const invocations::Row& row = GetParam();
  const e2e::Outcome outcome = e2e::runTool(row.args, row.env);
  // There is no default, so an ending added to the enum needs its own case here.
  switch (row.ends) {
    case invocations::Ends::Success:
      expectOutcome(outcome, row.out, none(), 0);
      break;
    case invocations::Ends::FatalLine:
      expectOutcome(outcome, row.out, fatal(row.message), 1);
      break;
    case invocations::Ends::TopicText:
      // The message stands alone, without the fatal line's time stamp, and has its own status, 3.
      expectOutcome(outcome, row.out, exact(row.message + "\n"), 3);
      break;
    case invocations::Ends::Silent:
      expectOutcome(outcome, row.out, none(), 1);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Cli, testing::ValuesIn(invocations::kRows), table::RowName{});

}  // namespace
