/*
 * Checks the run flow from the outside. Apart from the required-option check, which is called
 * directly with parse states made by hand, the tests run a whole application with standard output
 * captured and then look at the returned status, the captured text or what the action saw. An
 * action is a plain function pointer and cannot capture, so it leaves what it saw in a variable of
 * this namespace. Each test that relies on such a variable resets it before the run and reads it
 * afterwards.
 */
#include "cmdline/flow.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"
#include "capture.hpp"
#include "cmdline/context.hpp"
#include "cmdline/invocations.hpp"
#include "cmdline/parser.hpp"
#include "fixture.hpp"
#include "process/output.hpp"
#include "table.hpp"
#include "text/gate.hpp"

namespace {

using cmdline::OptionDef;
using cmdline::OptionKind;
using cmdline::ParseResult;

// `given` runs parallel to `options`, so both must have the same length. Without a `message` the
// check must pass.
struct RequiredRow {
  const char* name;
  std::vector<OptionDef> options;
  std::vector<bool> given;
  std::optional<std::string> message;
};

OptionDef required(std::string_view name) {
  return {.names = {name}, .kind = OptionKind::Text, .usage = "", .required = true};
}

// Not marked as required: it stands in the rows to show that its absence is never reported.
const OptionDef kHelp{.names = {"help", "h"}, .kind = OptionKind::Switch, .usage = ""};

// One missing name gives "flag", several give "flags" with the names joined inside a single pair
// of quotes. With a, help, b and c all absent the message lists "a, b, c": the optional one is
// passed over and the order of definition is kept.
const RequiredRow kRequiredRows[] = {
    {"both missing",
     {required("clone-url"), required("token-env"), kHelp},
     {false, false, false},
     R"(Required flags "clone-url, token-env" not set)"},
    {"first missing",
     {required("clone-url"), required("token-env"), kHelp},
     {false, true, true},
     R"(Required flag "clone-url" not set)"},
    {"second missing",
     {required("clone-url"), required("token-env"), kHelp},
     {true, false, false},
     R"(Required flag "token-env" not set)"},
    {"all given", {required("clone-url"), required("token-env"), kHelp}, {true, true, false}, {}},
    {"optional options are never missing", {kHelp}, {false}, {}},
    {"three joined in list order",
     {required("a"), kHelp, required("b"), required("c")},
     {false, false, false, false},
     R"(Required flags "a, b, c" not set)"},
    {"names are quoted", {required("a\"b")}, {false}, R"(Required flag "a\"b" not set)"},
};

class RequiredOptions : public testing::TestWithParam<RequiredRow> {};

TEST_P(RequiredOptions, NamesEveryMissingOption) {
  const RequiredRow& row = GetParam();
  ParseResult parsed;
  // A state belongs to the option at the same index, so one is pushed for every entry, given or
  // not.
  for (const bool given : row.given) {
    // An empty value still counts: only the occurrence matters.
    parsed.states.push_back({.value = "", .on = false, .namesUsed = given ? 1U : 0U});
  }
  const outcome::Status status = cmdline::checkRequiredOptions(row.options, parsed);
  // An assertion, because the lines below dereference the row's message whenever there is a
  // status.
  ASSERT_EQ(status.has_value(), row.message.has_value());
  if (status) {
    EXPECT_EQ(text::render(status->message), *row.message);
    EXPECT_EQ(status->ending, outcome::Ending::FatalLine);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RequiredOptions, testing::ValuesIn(kRequiredRows), table::RowName{});

// What the action saw, recorded because an action is a plain function pointer.
struct Seen {
  bool called = false;
  std::string cloneUrl{};
  // Whether the option occurred; its value is not recorded.
  bool tokenEnvSet = false;
  // True once the help option occurred, whatever its value, so `--help=0` sets it.
  bool helpGiven = false;
  std::vector<std::string> args{};
  // True when the action ran for the application itself, with no help topic in the context.
  bool topLevel = false;

  // Compares a whole record at once; a run that never reached `record` must equal a default Seen.
  bool operator==(const Seen&) const = default;
};

// Written by `record` and reset before each row. Without the reset, a row whose action does not
// run would be compared with what an earlier row left behind.
Seen seen;

// Whether the context marks the option that `name` (any of its names) belongs to as given.
bool given(const cmdline::Context& ctx, std::string_view name) {
  // The lookup yields a position in the level's options, which is also the position of the parsed
  // state. A name that the level does not declare gives false.
  const std::optional<cmdline::NameRef> ref = cmdline::findOption(ctx.command->options, name);
  return ref && ctx.parsed.states.at(ref->option).given();
}

// Copies the value and the arguments into strings of its own, as the record is read after the run
// that owns the context has ended.
outcome::Status record(const cmdline::Context& ctx) {
  seen = Seen{.called = true,
              .cloneUrl = std::string(ctx.value("clone-url")),
              .tokenEnvSet = given(ctx, "token-env"),
              .helpGiven = given(ctx, "h"),
              .args = {ctx.args().begin(), ctx.args().end()},
              .topLevel = ctx.command == ctx.root && ctx.helpTopic.empty()};
  return std::nullopt;
}

// Leaves `seen` alone, so its row expects the default record even though the action did run.
outcome::Status failing(const cmdline::Context& /*ctx*/) {
  return outcome::Error{.message = "boom"};
}

// Without an `error` the run must succeed; otherwise the rendered message must match exactly.
struct FlowRow {
  const char* name;
  std::vector<std::string_view> argv;
  std::string out;
  std::optional<std::string> error{};
  Seen seen{};  // the default: the action did not run
  cmdline::Action action = record;
};

using invocations::kApp;
using invocations::kBothMissing;

// The record expected from a successful run. `tokenEnvSet` is fixed at true because the required
// options must be present before the action is reached, and `topLevel` because these rows name no
// command.
Seen ran(std::string cloneUrl, std::vector<std::string> args = {}, bool helpGiven = false) {
  return {.called = true,
          .cloneUrl = std::move(cloneUrl),
          .tokenEnvSet = true,
          .helpGiven = helpGiven,
          .args = std::move(args),
          .topLevel = true};
}

// The first element is the program's name and is skipped, so {"--help"} still ends with both
// options missing. Options stop at the first positional argument: in "extra", "-h" the second is
// handed on as an argument and `helpGiven` stays false. `--help=0` counts as given but shows no
// screen, so the action runs.
const FlowRow kFlowRows[] = {
    {"empty argument vector", {}, kApp, kBothMissing},
    {"program name is never parsed", {"--help"}, kApp, kBothMissing},
    {"both options run the action",
     {"p", "--clone-url", "u", "--token-env", "T"},
     "",
     {},
     ran("u")},
    {"other positional arguments reach the action",
     {"p", "--clone-url", "u", "--token-env", "T", "extra", "-h"},
     "",
     {},
     ran("u", {"extra", "-h"})},
    {"action error returned unchanged",
     {"p", "--clone-url", "u", "--token-env", "T"},
     "",
     "boom",
     {},
     failing},
    {"help option switched off reaches the action under either name",
     {"p", "--clone-url", "u", "--token-env", "T", "--help=0"},
     "",
     {},
     ran("u", {}, true)},
    {"level without an action ends after its checks",
     {"p", "--clone-url", "u", "--token-env", "T"},
     "",
     {},
     {},
     nullptr},
};

class RunFlow : public testing::TestWithParam<FlowRow> {};

TEST_P(RunFlow, RunsTheStepsInTheirFixedOrder) {
  const FlowRow& row = GetParam();
  seen = Seen{};
  outcome::Status status;
  const std::string out = capture::written(process::kStdout, [&] {
    // No environment is passed: neither `record` nor `failing` reads it.
    status = cmdline::runApplication(fixture::declaredApp(row.action), row.argv, nullptr);
  });
  EXPECT_EQ(out, row.out);
  // Success becomes an absent value rather than an empty text, so an error with an empty message
  // would not pass for it.
  EXPECT_EQ(status ? std::optional<std::string>(text::render(status->message)) : std::nullopt,
            row.error);
  EXPECT_EQ(seen, row.seen);
}

INSTANTIATE_TEST_SUITE_P(Rows, RunFlow, testing::ValuesIn(kFlowRows), table::RowName{});

// The environment goes down with the options to the action of whichever level runs, unread on
// the way.
const char* const kEnvironment[] = {"T=tok3n", nullptr};

// Holds the pointer itself and not the entries, so that the test can tell the same array from an
// equal copy.
struct EnvironmentSeen {
  std::string_view level;
  const char* const* environment = nullptr;
};

EnvironmentSeen environmentSeen;

outcome::Status recordEnvironment(const cmdline::Context& ctx) {
  environmentSeen = {.level = ctx.command->name, .environment = ctx.environment};
  return std::nullopt;
}

struct EnvironmentRow {
  const char* name;
  std::vector<std::string_view> argv;
  std::string_view level;
};

const EnvironmentRow kEnvironmentRows[] = {
    {"application level", {"p"}, "tool"},
    {"command level", {"p", "stamp"}, "stamp"},
};

class ActionEnvironment : public testing::TestWithParam<EnvironmentRow> {};

TEST_P(ActionEnvironment, IsTheOneTheRunWasGiven) {
  // Both levels share one action, so only the recorded level name tells which of them ran. No
  // option is required here, which lets the bare {"p"} get through to the action.
  const cmdline::CommandDef app{
      .name = "tool",
      .commands = {cmdline::CommandDef{.name = "stamp", .action = recordEnvironment}},
      .action = recordEnvironment};
  environmentSeen = {};
  (void)capture::written(process::kStdout, [&] {
    EXPECT_FALSE(cmdline::runApplication(app, GetParam().argv, kEnvironment).has_value());
  });
  EXPECT_EQ(environmentSeen.level, GetParam().level);
  // The cast turns the array into a pointer, so the addresses are compared and not the entries.
  EXPECT_EQ(environmentSeen.environment, static_cast<const char* const*>(kEnvironment));
}

INSTANTIATE_TEST_SUITE_P(Rows, ActionEnvironment, testing::ValuesIn(kEnvironmentRows),
                         table::RowName{});

// The environment that the program's own action reads in the shared rows, set for each row.
std::vector<const char*> rowEnvironment;

// The row's way of ending as the run flow's outcome says it, spelled apart from the outcome's
// own names.
std::optional<invocations::Ends> endsOf(const outcome::Status& status) {
  if (!status) {
    return invocations::Ends::Success;
  }
  // There is no default case, so a compiler that warns of unhandled enumerators points here when
  // an ending is added; until it is mapped, such an ending gives an absent value.
  switch (status->ending) {
    case outcome::Ending::FatalLine:
      return invocations::Ends::FatalLine;
    case outcome::Ending::TopicText:
      return invocations::Ends::TopicText;
    case outcome::Ending::Silent:
      return invocations::Ends::Silent;
  }
  return std::nullopt;
}

class SharedRows : public testing::TestWithParam<invocations::Row> {};

// The same rows as the binary's: what the run flow writes and the ending it hands to main.
TEST_P(SharedRows, ReturnWhatMainCarriesOut) {
  const invocations::Row& row = GetParam();
  rowEnvironment.clear();
  // Bound by reference on purpose: the pointers lead into the row's own strings, which outlast the
  // run, whereas those of a copy would dangle after each pass.
  for (const std::string& entry : row.env) {
    rowEnvironment.push_back(entry.c_str());
  }
  // The null closes the list, as a reader has no other way to know its length. A row without
  // entries gives a list of just this null.
  rowEnvironment.push_back(nullptr);
  // The program's name goes first because the run flow skips that element; without it the row's
  // first argument would be lost.
  std::vector<std::string_view> argv = {"tokenstamp"};
  argv.insert(argv.end(), row.args.begin(), row.args.end());
  outcome::Status status;
  const std::string out = capture::written(process::kStdout, [&] {
    status = cmdline::runApplication(tokenstamp::appDefinition(), argv, rowEnvironment.data());
  });
  EXPECT_EQ(out, row.out);
  EXPECT_EQ(endsOf(status), row.ends);
  // A success is compared as empty text, so its row has to carry an empty message.
  EXPECT_EQ(status ? text::render(status->message) : std::string{}, row.message);
}

INSTANTIATE_TEST_SUITE_P(Rows, SharedRows, testing::ValuesIn(invocations::kRows), table::RowName{});

// What an action read for a name that its level does not declare.
struct UndeclaredRead {
  // Both defaults differ from what an absent option reads as, so the test fails if the action
  // never ran.
  std::string value = "not read";
  bool flag = true;
};

UndeclaredRead undeclared;

outcome::Status readUndeclared(const cmdline::Context& ctx) {
  undeclared = {.value = std::string(ctx.value("no-such-option")),
                .flag = ctx.flag("no-such-option")};
  return std::nullopt;
}

// An undeclared name reads as absent, never as the state of an option that was given.
TEST(ContextLookup, UndeclaredNameReadsAsAbsent) {
  // Both required options are given, or the run would end before the action.
  const std::vector<std::string_view> argv = {"p", "--clone-url", "u", "--token-env", "T"};
  undeclared = UndeclaredRead{};
  (void)capture::written(process::kStdout, [&] {
    (void)cmdline::runApplication(fixture::declaredApp(readUndeclared), argv, nullptr);
  });
  EXPECT_EQ(undeclared.value, "");
  EXPECT_FALSE(undeclared.flag);
}

// The help command's action ends with the topic text alone; the help option, which is no command,
// reports the same fault on the fatal line.
struct EndingRow {
  const char* name;
  std::vector<std::string_view> argv;
  outcome::Ending ending;
};

// The rows that use the help command give the required options first, so that the fault met is the
// topic's and not a missing option. A bare "h" in the command's place is the alias and ends like
// "help"; "-h" is the option, and ends on the fatal line even after the help command.
const EndingRow kEndingRows[] = {
    {"unmatched topic after the help command",
     {"p", "--clone-url", "u", "--token-env", "T", "help", "nope"},
     outcome::Ending::TopicText},
    {"unmatched topic after the help command's alias",
     {"p", "--clone-url", "u", "--token-env", "T", "h", "nope"},
     outcome::Ending::TopicText},
    {"unmatched topic after the help option", {"p", "-h", "nope"}, outcome::Ending::FatalLine},
    {"unmatched topic after the help command's help option",
     {"p", "--clone-url", "u", "--token-env", "T", "help", "-h", "nope"},
     outcome::Ending::FatalLine},
    {"usage error of the help command",
     {"p", "--clone-url", "u", "--token-env", "T", "help", "--nope"},
     outcome::Ending::FatalLine},
};

class RunFlowEnding : public testing::TestWithParam<EndingRow> {};

TEST_P(RunFlowEnding, IsDecidedWhereTheFaultIsFound) {
  const EndingRow& row = GetParam();
  outcome::Status status;
  (void)capture::written(process::kStdout, [&] {
    status = cmdline::runApplication(fixture::declaredApp(record), row.argv, nullptr);
  });
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->ending, row.ending);
}

INSTANTIATE_TEST_SUITE_P(Rows, RunFlowEnding, testing::ValuesIn(kEndingRows), table::RowName{});

}  // namespace
