#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "process/environment_internal.hpp"
#include "table.hpp"

namespace {

struct Row {
  const char* name;
  std::string_view entryName;
  std::string_view asked;
  bool same;
};

// Linux's names are bytes: a name that differs in letter case is another name.
const Row kRows[] = {
    {"same bytes", "GIT_TOKEN", "GIT_TOKEN", true},
    {"lower case is another name", "git_token", "GIT_TOKEN", false},
    {"mixed case is another name", "Git_Token", "GIT_TOKEN", false},
    {"non-ASCII letters keep their case", "T\xc3\xa9", "T\xc3\x89", false},
    {"empty names are the same", "", "", true},
};

class VariableNameOnLinux : public testing::TestWithParam<Row> {};

TEST_P(VariableNameOnLinux, ComparesByteForByte) {
  const Row& row = GetParam();
  const std::string entry = std::string(row.entryName) + "=value";
  const char* value = process::valueAfterName(entry.c_str(), row.asked);
  EXPECT_EQ(value != nullptr, row.same);
  if (value != nullptr) {
    EXPECT_STREQ(value, "value");
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, VariableNameOnLinux, testing::ValuesIn(kRows), table::RowName{});

// The walk takes the first entry of that exact name, past one that differs only in case.
TEST(FindVariableOnLinux, PassesOverANameOfAnotherCase) {
  const char* environment[] = {"git_token=lower", "GIT_TOKEN=exact", nullptr};
  EXPECT_EQ(process::findVariable(environment, "GIT_TOKEN").value, "exact");
}

}  // namespace
