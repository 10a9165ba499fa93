/*
 * Drives cmdline::parseArguments and cmdline::findOption over one fixed option set and compares
 * the results with tables. ok() and bad() turn each argument list into a Row; the parameterized
 * test parses it and then checks either the rendered error or the option states and the leftover
 * words. A separate test compares addresses instead of text, because the parser hands out views
 * into the caller's arguments. States and lookups are both checked by position in appOptions(), so
 * the order of that list matters to the tests as much as its content.
 */
#include "cmdline/parser.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "table.hpp"
#include "text/gate.hpp"

namespace {

using cmdline::OptionDef;
using cmdline::OptionKind;

// The application's options after set-up: two text options and the help switch with an alias.
const std::vector<OptionDef>& appOptions() {
  // The order is part of the tests: states[0] is read as clone-url, states[1] as token-env and
  // states[2] as help, and kLookupRows uses the same indices. Being required does not make the
  // parser fail: the row "no arguments" expects success with both text options absent.
  static const std::vector<OptionDef> options = {
      {.names = {"clone-url"}, .kind = OptionKind::Text, .usage = "", .required = true},
      {.names = {"token-env"}, .kind = OptionKind::Text, .usage = "", .required = true},
      {.names = {"help", "h"}, .kind = OptionKind::Switch, .usage = "", .required = false},
  };
  return options;
}

// One parse with all it should give. A non-empty error makes the test ignore the fields after it.
struct Row {
  const char* name;
  std::vector<std::string_view> args;
  std::string error;  // empty when parsing succeeds
  // An option that was not given is nullopt, which differs from one given an empty value:
  // "--clone-url=" must yield "".
  std::optional<std::string_view> cloneUrl;
  std::optional<std::string_view> tokenEnv;
  std::optional<bool> help;  // nullopt: not given
  std::vector<std::string_view> positional;
};

// The options a successful row expects. Each member has a default, so a row names just those that
// were given: {.help = true} leaves both text options at nullopt.
struct Given {
  std::optional<std::string_view> cloneUrl{};
  std::optional<std::string_view> tokenEnv{};
  std::optional<bool> help{};
};

// Spreads the expected options into a Row with an empty error, which is the mark of success.
// Without a fourth argument the row expects no positional words at all.
Row ok(const char* name, std::vector<std::string_view> args, Given given,
       std::vector<std::string_view> positional = {}) {
  return {name,       std::move(args),      "", given.cloneUrl, given.tokenEnv,
          given.help, std::move(positional)};
}

// The options and positional words stay empty because the test returns before it would compare
// them.
Row bad(const char* name, std::vector<std::string_view> args, std::string error) {
  return {name, std::move(args), std::move(error), {}, {}, {}, {}};
}

const Row kRows[] = {
    // What stops option parsing.
    ok("no arguments", {}, {}),
    ok("word stops parsing", {"word", "--clone-url", "u"}, {}, {"word", "--clone-url", "u"}),
    ok("lone hyphen is positional", {"-", "--clone-url", "u"}, {}, {"-", "--clone-url", "u"}),
    ok("empty argument is positional", {"", "-h"}, {}, {"", "-h"}),
    ok("double hyphen is consumed", {"--", "--nope", "-h"}, {}, {"--nope", "-h"}),
    ok("double hyphen after options", {"-h", "--", "--"}, {.help = true}, {"--"}),
    ok("word after options", {"--clone-url", "u", "help", "--nope"}, {.cloneUrl = "u"},
       {"help", "--nope"}),

    // Text options.
    ok("value from next argument", {"--clone-url", "u", "--token-env", "T"},
       {.cloneUrl = "u", .tokenEnv = "T"}),
    ok("attached value", {"--clone-url=u"}, {.cloneUrl = "u"}),
    ok("attached empty value is given", {"--clone-url="}, {.cloneUrl = ""}),
    ok("empty next argument is the value", {"--token-env", ""}, {.tokenEnv = ""}),
    ok("attached value keeps further equals signs", {"--clone-url=a=b==c"}, {.cloneUrl = "a=b==c"}),
    ok("next argument that looks like an option is the value",
       {"--clone-url", "--token-env", "word"}, {.cloneUrl = "--token-env"}, {"word"}),
    ok("next argument double hyphen is the value", {"--token-env", "--", "x"}, {.tokenEnv = "--"},
       {"x"}),
    ok("next argument help alias is the value", {"--token-env", "-h"}, {.tokenEnv = "-h"}),
    ok("last occurrence wins", {"--clone-url", "a", "--clone-url=b"}, {.cloneUrl = "b"}),
    ok("one hyphen names the same option", {"-clone-url", "u", "-token-env=T"},
       {.cloneUrl = "u", .tokenEnv = "T"}),

    // The help switch under its names.
    ok("help with two hyphens", {"--help"}, {.help = true}),
    ok("help with one hyphen", {"-help"}, {.help = true}),
    ok("alias with one hyphen", {"-h"}, {.help = true}),
    ok("alias with two hyphens", {"--h"}, {.help = true}),
    ok("switch never takes the next argument", {"-h", "true"}, {.help = true}, {"true"}),
    ok("same name twice is no error", {"-h", "-h"}, {.help = true}),
    ok("later false wins", {"--help", "--help=false"}, {.help = false}),
    ok("alias given under one name answers for both", {"-h=T"}, {.help = true}),
    ok("help before word keeps later undefined name positional", {"--help", "word", "--nope"},
       {.help = true}, {"word", "--nope"}),

    // All twelve words a switch accepts.
    ok("word 1", {"--help=1"}, {.help = true}),
    ok("word t", {"--help=t"}, {.help = true}),
    ok("word T", {"--help=T"}, {.help = true}),
    ok("word TRUE", {"--help=TRUE"}, {.help = true}),
    ok("word true", {"--help=true"}, {.help = true}),
    ok("word True", {"--help=True"}, {.help = true}),
    ok("word 0", {"--help=0"}, {.help = false}),
    ok("word f", {"--help=f"}, {.help = false}),
    ok("word F", {"--help=F"}, {.help = false}),
    ok("word FALSE", {"--help=FALSE"}, {.help = false}),
    ok("word false", {"--help=false"}, {.help = false}),
    ok("word False", {"--help=False"}, {.help = false}),

    // Every usage error.
    bad("three hyphens", {"---help"}, "bad flag syntax: ---help"),
    bad("equals right after one hyphen", {"-=x"}, "bad flag syntax: -=x"),
    bad("equals right after two hyphens", {"--=x"}, "bad flag syntax: --=x"),
    bad("undefined name with two hyphens", {"--nope"}, "flag provided but not defined: -nope"),
    bad("undefined name with one hyphen", {"-nope"}, "flag provided but not defined: -nope"),
    bad("undefined name hides its attached value", {"--nope=a=b"},
        "flag provided but not defined: -nope"),
    bad("letter case matters", {"--Clone-url", "u"}, "flag provided but not defined: -Clone-url"),
    bad("no shortened names", {"--clone", "u"}, "flag provided but not defined: -clone"),
    bad("one-letter names are not combined", {"-hx"}, "flag provided but not defined: -hx"),
    bad("undefined name after help", {"--help", "--nope"}, "flag provided but not defined: -nope"),
    bad("text option last", {"--clone-url"}, "flag needs an argument: -clone-url"),
    bad("second text option last", {"--clone-url", "u", "-token-env"},
        "flag needs an argument: -token-env"),
    bad("switch with empty value", {"--help="},
        R"(invalid boolean value "" for -help: parse error)"),
    bad("switch with other word", {"-h=yes"}, R"(invalid boolean value "yes" for -h: parse error)"),
    bad("switch word letter case", {"--help=tRUE"},
        R"(invalid boolean value "tRUE" for -help: parse error)"),
    bad("switch value shown quoted", {"--help=a\"b\n"},
        R"(invalid boolean value "a\"b\n" for -help: parse error)"),
    bad("two forms, short first", {"-h", "--help"},
        "Cannot use two forms of the same flag: h help"),
    bad("two forms, long first", {"--help", "-h"}, "Cannot use two forms of the same flag: h help"),
    bad("two forms even when off", {"--help=false", "-h=0"},
        "Cannot use two forms of the same flag: h help"),
    bad("first error wins", {"--nope", "---x"}, "flag provided but not defined: -nope"),
    bad("error before the two forms check", {"-h", "--help", "--nope"},
        "flag provided but not defined: -nope"),
};

// The plain TEST further down also uses the suite name Parse. The two do not clash: the rows run
// in a suite named Rows/Parse, and TEST derives from testing::Test, not from this class.
class Parse : public testing::TestWithParam<Row> {};

TEST_P(Parse, FollowsTheArgumentRules) {
  const Row& row = GetParam();
  const outcome::Result<cmdline::ParseResult> result =
      cmdline::parseArguments(appOptions(), row.args);
  // A usage error must carry the exact text and end in the fatal line, whatever its kind. The
  // early return keeps value() from being asked of a failed result.
  if (!row.error.empty()) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(text::render(result.error().message), row.error);
    EXPECT_EQ(result.error().ending, outcome::Ending::FatalLine);
    return;
  }
  // The text after << is evaluated only when the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(result.ok()) << text::render(result.error().message);
  const cmdline::ParseResult& parsed = result.value();
  // Guards the fixed indices below. There is one state per option in appOptions(), given or not.
  ASSERT_EQ(parsed.states.size(), 3U);

  // Asks given() first, so that an absent option and an empty value stay apart: no "--token-env"
  // yields nullopt, while "--token-env" followed by "" yields "".
  const auto textOption = [](const cmdline::OptionState& state) {
    return state.given() ? std::optional<std::string_view>(state.value) : std::nullopt;
  };
  EXPECT_EQ(textOption(parsed.states[0]), row.cloneUrl);
  EXPECT_EQ(textOption(parsed.states[1]), row.tokenEnv);
  const cmdline::OptionState& help = parsed.states[2];
  // Three outcomes are told apart here: "--help" gives true, "--help" then "--help=false" gives
  // false, and no help option at all gives nullopt.
  EXPECT_EQ(help.given() ? std::optional<bool>(help.on) : std::nullopt, row.help);
  // Copied into a vector so that the words are compared one by one with the row's own vector.
  EXPECT_EQ(std::vector<std::string_view>(parsed.positional.begin(), parsed.positional.end()),
            row.positional);
}

INSTANTIATE_TEST_SUITE_P(Rows, Parse, testing::ValuesIn(kRows), table::RowName{});

// Compares addresses, since equal text would also pass if the parser had made copies.
TEST(Parse, PositionalArgumentsAreTheArgumentsThemselves) {
  // The context hands out views into the argument vector; copies would dangle once a level ends.
  const std::vector<std::string_view> args = {"--clone-url=u", "word"};
  // args has to be a named variable that outlives the result: the positional words and the
  // option's value both point into it.
  const outcome::Result<cmdline::ParseResult> result = cmdline::parseArguments(appOptions(), args);
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.value().positional.size(), 1U);
  // The positional part is the tail of args itself, not a new list of views: its first element is
  // the very object args[1].
  EXPECT_EQ(result.value().positional.data(), &args[1]);
  // The option's value is the tail of its own argument, the very characters after the '='.
  const std::string_view value = result.value().states[0].value;
  EXPECT_EQ(value, "u");
  // Equal ends together with the value "u" pin the view down. "--clone-url=u" has 13 characters,
  // so the value covers the one at offset 12 and stops where the argument stops.
  EXPECT_EQ(value.data() + value.size(), args[0].data() + args[0].size());
}

// A word to look up and where it should be found.
struct LookupRow {
  const char* name;
  std::string_view word;
  // Position in appOptions(), or nullopt when the word names no option.
  std::optional<std::size_t> option{};
  // Position within that option's names: "h" is option 2, name 1, because help lists its names as
  // "help", "h". It is not compared when no option is expected.
  std::size_t nameIndex = 0;
};

// A prefix such as "hel", the capital "H" and the empty word must all find nothing.
const LookupRow kLookupRows[] = {
    {"primary name", "help", 2, 0},      {"alias", "h", 2, 1},
    {"first option", "clone-url", 0, 0}, {"case differs", "H", std::nullopt, 0},
    {"prefix", "hel", std::nullopt, 0},  {"empty", "", std::nullopt, 0},
};

class FindOption : public testing::TestWithParam<LookupRow> {};

TEST_P(FindOption, MatchesWholeNamesByteForByte) {
  const LookupRow& row = GetParam();
  const std::optional<cmdline::NameRef> ref = cmdline::findOption(appOptions(), row.word);
  // Stops the test when only one side has a value, so that *row.option below is read only when it
  // holds one.
  ASSERT_EQ(ref.has_value(), row.option.has_value());
  if (ref) {
    EXPECT_EQ(ref->option, *row.option);
    EXPECT_EQ(ref->name, row.nameIndex);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FindOption, testing::ValuesIn(kLookupRows), table::RowName{});

}  // namespace
