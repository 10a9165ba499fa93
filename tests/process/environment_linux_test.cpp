#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "process/environment.hpp"
#include "table.hpp"

namespace {

struct Row {
  const char* name;
  std::vector<const char*> environment;
  std::string_view envName;
  std::string_view expected;
};

// Linux's names are bytes: a name that differs in letter case is another name.
const Row kRows[] = {
    {"lower case is another name", {"git_token=abc"}, "GIT_TOKEN", ""},
    {"mixed case is another name", {"Git_Token=abc", "GIT_TOKEN=exact"}, "GIT_TOKEN", "exact"},
    {"non-ASCII letters keep their case", {"T\xc3\xa9=abc"}, "T\xc3\x89", ""},
};

class FindVariableOnLinux : public testing::TestWithParam<Row> {};

TEST_P(FindVariableOnLinux, ComparesNamesByteForByte) {
  const Row& row = GetParam();
  std::vector<const char*> environment = row.environment;
  environment.push_back(nullptr);
  EXPECT_EQ(process::findVariable(environment.data(), row.envName).value, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, FindVariableOnLinux, testing::ValuesIn(kRows), table::RowName{});

}  // namespace
