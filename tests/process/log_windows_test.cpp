#include "process/log_windows.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string_view>

#include "table.hpp"

namespace {

struct Row {
  const char* name;
  SYSTEMTIME local;  // year, month, day of the week, day, hour, minute, second, millisecond
  std::string_view stamp;
};

// Windows counts months from 1 where the stamp's calendar type counts from 0, and gives the year in
// full; each field is written in its own width, with leading zeros.
const Row kRows[] = {
    {"first of January", {2026, 1, 4, 1, 0, 0, 0, 0}, "2026/01/01 00:00:00 "},
    {"last moment of December", {2026, 12, 4, 31, 23, 59, 59, 999}, "2026/12/31 23:59:59 "},
    {"every field of one digit", {2027, 2, 1, 3, 4, 5, 6, 0}, "2027/02/03 04:05:06 "},
    {"every field of two digits", {2027, 10, 1, 11, 12, 13, 14, 0}, "2027/10/11 12:13:14 "},
    {"leap day", {2028, 2, 2, 29, 9, 30, 0, 0}, "2028/02/29 09:30:00 "},
    {"earliest year Windows gives", {1601, 1, 1, 1, 0, 0, 0, 0}, "1601/01/01 00:00:00 "},
};

class LineAtOnWindows : public testing::TestWithParam<Row> {};

TEST_P(LineAtOnWindows, StampsTheLocalTime) {
  const Row& row = GetParam();
  const process::LogLine line = process::lineAt(row.local, "message\n");
  EXPECT_EQ(line.pieces()[0], row.stamp);
  EXPECT_EQ(line.pieces()[1], "message\n");
}

INSTANTIATE_TEST_SUITE_P(Rows, LineAtOnWindows, testing::ValuesIn(kRows), table::RowName{});

}  // namespace
