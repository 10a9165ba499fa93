/*
 * Checks how process::findVariable looks up a name in an array of NAME=value strings, in cases
 * that do not depend on how a system treats letter case. Each table row goes through one
 * parameterized test, which builds the array, runs the lookup and compares the result. A null
 * array, which no row can express, has a test of its own.
 */
#include "process/environment.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "table.hpp"

namespace {

struct Row {
  const char* name;
  // Entries in order, without the null pointer that ends the array.
  std::vector<const char*> environment;
  std::string_view envName;
  // Empty both for an absent variable and for one set to nothing, so a row cannot tell the two
  // apart.
  std::string_view expected;
};

// What holds on every system; how letter case counts is each system's own rule, in its own table.
const Row kRows[] = {
    {"match", {"HOME=/root", "GIT_TOKEN=abc"}, "GIT_TOKEN", "abc"},
    {"first of two entries wins", {"GIT_TOKEN=first", "GIT_TOKEN=second"}, "GIT_TOKEN", "first"},
    {"value keeps every equals sign", {"GIT_TOKEN=a=b=="}, "GIT_TOKEN", "a=b=="},
    {"prefix of a name is no match", {"GIT_TOKEN_2=abc"}, "GIT_TOKEN", ""},
    {"name that is a prefix is no match", {"GIT=abc"}, "GIT_TOKEN", ""},
    {"absent", {"HOME=/root"}, "GIT_TOKEN", ""},
    {"empty value", {"GIT_TOKEN=", "GIT_TOKEN=later"}, "GIT_TOKEN", ""},
    {"entry without equals sign is passed over", {"JUNK", "GIT_TOKEN=abc"}, "GIT_TOKEN", "abc"},
    {"bare name does not shadow a later entry", {"GIT_TOKEN", "GIT_TOKEN=abc"}, "GIT_TOKEN", "abc"},
    {"empty entries are passed over", {"", "GIT_TOKEN=abc"}, "GIT_TOKEN", "abc"},
    {"empty name matches only an entry that begins with =", {"A=1", "=bare"}, "", "bare"},
    {"empty name in an ordinary environment", {"A=1", "B=2"}, "", ""},
    {"empty environment", {}, "GIT_TOKEN", ""},
    {"name that holds an equals sign matches no entry", {"GIT=TOKEN=abc"}, "GIT=TOKEN", ""},
    {"entry that ends inside the name", {"GIT", "GIT_TOKEN=abc"}, "GIT_TOKEN", "abc"},
};

class FindVariable : public testing::TestWithParam<Row> {};

TEST_P(FindVariable, FindsTheFirstEntryWithThatName) {
  const Row& row = GetParam();
  // The row is const, so the terminator goes on a copy; with no entries, the array is a lone null
  // pointer.
  std::vector<const char*> environment = row.environment;
  environment.push_back(nullptr);
  const process::Variable found = process::findVariable(environment.data(), row.envName);
  EXPECT_EQ(found.value, row.expected);
  // Checked for absent names too: a variable that is not found must not be reported as unreadable.
  EXPECT_FALSE(found.unreadable);
}

INSTANTIATE_TEST_SUITE_P(Rows, FindVariable, testing::ValuesIn(kRows), table::RowName{});

// With no array there is not even a terminator to read, so the pointer itself has to be checked
// before the first entry.
TEST(FindVariableWithoutEnvironment, IsEmpty) {
  EXPECT_EQ(process::findVariable(nullptr, "GIT_TOKEN").value, "");
}

}  // namespace
