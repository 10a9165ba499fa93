#include "process/environment_windows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "process/environment.hpp"
#include "process/start_windows.hpp"
#include "table.hpp"

namespace {

// A lone high surrogate, which no UTF-8 can stand for.
constexpr wchar_t kLone = 0xD800;

struct Row {
  const char* name;
  std::vector<std::wstring> block;  // the entries of the environment block, in order
  std::string_view envName;
  std::string_view expected;
  // Set only where the matching entry's value cannot be converted; the expected value is then
  // empty.
  bool unreadable = false;
};

// Windows' names ignore letter case, and its environment is UTF-16, which need not be valid.
const Row kRows[] = {
    {"lower case finds upper case", {L"GH_TOKEN=abc"}, "gh_token", "abc"},
    {"upper case finds lower case", {L"gh_token=abc"}, "GH_TOKEN", "abc"},
    {"first entry of any case counts",
     {L"Gh_Token=first", L"GH_TOKEN=second"},
     "GH_TOKEN",
     "first"},
    {"non-ASCII letters ignore case too", {L"T\u00e9=abc"}, "T\xc3\x89", "abc"},
    {"prefix of a name is no match", {L"GH_TOKEN_2=abc"}, "gh_token", ""},
    {"value is UTF-8", {L"GH_TOKEN=\u00e9\U0001F511"}, "GH_TOKEN", "\xc3\xa9\xf0\x9f\x94\x91"},
    {"value with a lone surrogate is unreadable",
     {std::wstring(L"GH_TOKEN=ab") + kLone, L"GH_TOKEN=later"},
     "GH_TOKEN",
     "",
     true},
    {"unreadable entry of another name is passed over",
     {std::wstring(L"OTHER=") + kLone, L"GH_TOKEN=abc"},
     "GH_TOKEN",
     "abc"},
    {"name with a lone surrogate is passed over",
     {std::wstring(L"GH_TOKEN") + kLone + L"=x", L"GH_TOKEN=abc"},
     "GH_TOKEN",
     "abc"},
};

class FindVariableOnWindows : public testing::TestWithParam<Row> {};

TEST_P(FindVariableOnWindows, FollowsWindowsRules) {
  const Row& row = GetParam();
  std::wstring block;
  for (const std::wstring& entry : row.block) {
    block += entry;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  const std::vector<std::string> entries = process::readEnvironmentBlock(block.c_str());
  std::vector<const char*> environment;
  environment.reserve(entries.size() + 1);
  for (const std::string& entry : entries) {
    environment.push_back(entry.c_str());
  }
  environment.push_back(nullptr);
  const process::Variable found = process::findVariable(environment.data(), row.envName);
  EXPECT_EQ(found.value, row.expected);
  EXPECT_EQ(found.unreadable, row.unreadable);
}

INSTANTIATE_TEST_SUITE_P(Rows, FindVariableOnWindows, testing::ValuesIn(kRows), table::RowName{});

// Arguments are read the same way: a lone surrogate is named by its place, after the program name.
TEST(ReadStart, NamesTheFirstArgumentThatIsNotText) {
  // Kept in a variable because argv holds only pointers to its characters.
  const std::wstring bad = std::wstring(L"x") + kLone;
  // The bad text stands at indexes 2 and 3, counted with the program name as 0, and the fault must
  // name the first of them.
  const std::vector<const wchar_t*> argv = {L"tokenstamp", L"--clone-url", bad.c_str(),
                                            bad.c_str()};
  const process::Start start = process::readStart(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(start.fault, "argument 2 is not valid UTF-16");
}

TEST(ReadStart, ConvertsEveryArgument) {
  const std::vector<const wchar_t*> argv = {L"tokenstamp", L"--token-env", L"T\u00e9"};
  const process::Start start = process::readStart(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(start.fault, "");
  // Stops the test on a wrong count, before args[2] could read past the end. The three include the
  // program name.
  ASSERT_EQ(start.args.size(), 3U);
  EXPECT_EQ(start.args[2], "T\xc3\xa9");
}

struct StartRow {
  const char* name;
  std::vector<std::wstring> argv;  // as wmain receives it; empty for argc 0
  std::vector<std::string_view> args;
  std::string_view fault;
};

// The program name is nobody's input: whatever it holds, the process reads on as if it had one.
const StartRow kStartRows[] = {
    {"no argument vector at all", {}, {""}, ""},
    {"program name alone", {L"tokenstamp"}, {"tokenstamp"}, ""},
    {"program name that is not text goes unshown",
     {std::wstring(L"token") + kLone, L"--help"},
     {"", "--help"},
     ""},
    {"argument that is not text after one that is",
     {L"tokenstamp", L"-h", std::wstring(1, kLone)},
     {"tokenstamp", "-h", ""},
     "argument 2 is not valid UTF-16"},
    {"pair of surrogates is one character",
     {L"tokenstamp", L"\U0001F511"},
     {"tokenstamp", "\xf0\x9f\x94\x91"},
     ""},
};

class ReadStartRows : public testing::TestWithParam<StartRow> {};

TEST_P(ReadStartRows, ReadsTheArgumentsAsText) {
  const StartRow& row = GetParam();
  std::vector<const wchar_t*> argv;
  for (const std::wstring& arg : row.argv) {
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  const process::Start start = process::readStart(static_cast<int>(row.argv.size()), argv.data());
  EXPECT_EQ(start.args, row.args);
  EXPECT_EQ(start.fault, row.fault);
  ASSERT_NE(start.environment, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadStartRows, testing::ValuesIn(kStartRows), table::RowName{});

// ctest runs each case in a process of its own, so the calls that must not disturb one another
// are made in one case: the second call returns its own arguments alone, and the short strings of
// the first, which live inside the strings themselves, still read as they did.
TEST(ReadStart, KeepsEachCallApartInOneProcess) {
  const std::vector<const wchar_t*> first = {L"a", L"b", L"c"};
  const process::Start one = process::readStart(static_cast<int>(first.size()), first.data());
  std::vector<std::wstring> many(40, L"later");
  std::vector<const wchar_t*> second;
  second.reserve(many.size());
  for (const std::wstring& arg : many) {
    second.push_back(arg.c_str());
  }
  const process::Start two = process::readStart(static_cast<int>(second.size()), second.data());
  EXPECT_EQ(one.args, (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(two.args.size(), many.size());
  EXPECT_EQ(two.args.front(), "later");
}

}  // namespace
