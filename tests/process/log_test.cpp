/*
 * Checks the text of a log line and the splitting of a moment into UTC fields. Two tables put a
 * time and a message through process::LogLine, whose pieces a helper joins, and compare the whole
 * line: stamp, blank, message, line feed. The third gives process::utcTime a count of seconds and
 * compares the date and time fields of the result. All three build their std::tm values with
 * makeTime.
 */
#include "process/log.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>

#include "table.hpp"

namespace {

using namespace std::string_view_literals;

// The line as it reaches standard error: its pieces one after the other.
std::string logLine(const std::tm& when, std::string_view message) {
  // The pieces are views, so the object they come from is kept in a variable until they have been
  // copied.
  const process::LogLine logged(when, message);
  std::string line;
  for (const std::string_view piece : logged.pieces()) {
    line += piece;
  }
  return line;
}

// Takes calendar numbers and stores them as std::tm counts them, years from 1900 and months from
// 0: 2024, 1, 5 becomes tm_year 124, tm_mon 0, tm_mday 5. Nothing is normalized, so the leap
// second row keeps its 60, and fields not set here, such as the weekday, stay zero.
std::tm makeTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return local;
}

struct StampRow {
  const char* name;
  std::tm local;
  std::string_view expected;
};

class LogLineStamp : public testing::TestWithParam<StampRow> {};

// Years are padded to four digits and the other fields to two, so year 5, month 1, day 1 must read
// 0005/01/01.
TEST_P(LogLineStamp, PadsEveryField) {
  EXPECT_EQ(logLine(GetParam().local, "m"), GetParam().expected);
}

const StampRow kStamps[] = {
    {"every field one digit", makeTime(2024, 1, 5, 7, 3, 9), "2024/01/05 07:03:09 m\n"},
    {"every field two digits", makeTime(2023, 12, 31, 23, 59, 58), "2023/12/31 23:59:58 m\n"},
    {"midnight", makeTime(2000, 2, 29, 0, 0, 0), "2000/02/29 00:00:00 m\n"},
    {"afternoon on the 24-hour clock", makeTime(1999, 10, 10, 13, 10, 10),
     "1999/10/10 13:10:10 m\n"},
    {"leap second", makeTime(2016, 12, 31, 23, 59, 60), "2016/12/31 23:59:60 m\n"},
    {"year with three digits", makeTime(999, 1, 1, 0, 0, 0), "0999/01/01 00:00:00 m\n"},
    {"year with two digits", makeTime(99, 1, 1, 0, 0, 0), "0099/01/01 00:00:00 m\n"},
    {"year with one digit", makeTime(5, 1, 1, 0, 0, 0), "0005/01/01 00:00:00 m\n"},
};
INSTANTIATE_TEST_SUITE_P(Rows, LogLineStamp, testing::ValuesIn(kStamps), table::RowName{});

struct MessageRow {
  const char* name;
  // A view carries its length, so the row with a NUL, written with the sv suffix, is compared past
  // it; a view made from a plain literal would end there.
  std::string_view message;
  std::string_view expected;
};

class LogLineMessage : public testing::TestWithParam<MessageRow> {};

// A line feed is added only when the message does not already end with one: a\nb gains one, while
// done\n\n stays as it is.
TEST_P(LogLineMessage, KeepsTheTextAndEndsTheLine) {
  const std::tm local = makeTime(2024, 6, 1, 12, 30, 45);
  EXPECT_EQ(logLine(local, GetParam().message), GetParam().expected);
}

const MessageRow kMessages[] = {
    {"line feed added", R"(Required flag "token-env" not set)",
     "2024/06/01 12:30:45 Required flag \"token-env\" not set\n"},
    {"ending line feed not doubled", "done\n", "2024/06/01 12:30:45 done\n"},
    {"two ending line feeds kept", "done\n\n", "2024/06/01 12:30:45 done\n\n"},
    {"inner line feed does not count", "a\nb", "2024/06/01 12:30:45 a\nb\n"},
    {"carriage return is no line end", "a\r", "2024/06/01 12:30:45 a\r\n"},
    {"empty text", "", "2024/06/01 12:30:45 \n"},
    {"only a line feed", "\n", "2024/06/01 12:30:45 \n"},
    {"blanks kept", "  a  ", "2024/06/01 12:30:45   a  \n"},
    {"NUL and invalid bytes kept", "a\0\xff\xc3"sv, "2024/06/01 12:30:45 a\0\xff\xc3\n"sv},
    {"percent signs kept", "100%q %s", "2024/06/01 12:30:45 100%q %s\n"},
};
INSTANTIATE_TEST_SUITE_P(Rows, LogLineMessage, testing::ValuesIn(kMessages), table::RowName{});

}  // namespace

namespace {

struct UtcRow {
  const char* name;
  // The row past 2038 is one more than a signed 32-bit count can hold, so it needs a wider
  // std::time_t.
  std::time_t moment;
  std::tm expected;  // of the fields the line shows
};

// Each moment is written out in seconds since 1970 and its UTC fields by hand.
const UtcRow kUtcMoments[] = {
    {"the epoch", 0, makeTime(1970, 1, 1, 0, 0, 0)},
    {"an afternoon hour, past noon", 1'766'336'645, makeTime(2025, 12, 21, 17, 4, 5)},
    {"last second of a day", 1'766'361'599, makeTime(2025, 12, 21, 23, 59, 59)},
    {"leap day", 951'827'696, makeTime(2000, 2, 29, 12, 34, 56)},
    {"last second of a leap year", 1'483'228'799, makeTime(2016, 12, 31, 23, 59, 59)},
    {"past 2038", 2'147'483'648, makeTime(2038, 1, 19, 3, 14, 8)},
    {"before 1970", -1, makeTime(1969, 12, 31, 23, 59, 59)},
};

class UtcTime : public testing::TestWithParam<UtcRow> {};

// For example, 1'766'361'599 is 20'443 whole days of 86'400 seconds and 86'399 seconds more, which
// is 23:59:59.
TEST_P(UtcTime, GivesEveryFieldOfTheMoment) {
  const std::tm got = process::utcTime(GetParam().moment);
  const std::tm& expected = GetParam().expected;
  // Compared field by field, since std::tm has no equality operator and makeTime leaves the
  // weekday and the day of the year at zero.
  EXPECT_EQ(got.tm_year, expected.tm_year);
  EXPECT_EQ(got.tm_mon, expected.tm_mon);
  EXPECT_EQ(got.tm_mday, expected.tm_mday);
  EXPECT_EQ(got.tm_hour, expected.tm_hour);
  EXPECT_EQ(got.tm_min, expected.tm_min);
  EXPECT_EQ(got.tm_sec, expected.tm_sec);
}

INSTANTIATE_TEST_SUITE_P(Rows, UtcTime, testing::ValuesIn(kUtcMoments), table::RowName{});

}  // namespace
