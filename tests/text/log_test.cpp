#include "text/log.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "table.hpp"

namespace {

using namespace std::string_view_literals;

// The line as it reaches standard error: its pieces one after the other.
std::string logLine(const std::tm& when, std::string_view message) {
  const text::LogLine logged(when, message);
  std::string line;
  for (const std::string_view piece : logged.pieces()) {
    line += piece;
  }
  return line;
}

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
  std::string_view message;
  std::string_view expected;
};

class LogLineMessage : public testing::TestWithParam<MessageRow> {};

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

struct ZoneRow {
  const char* name;
  const char* tz;     // null: unset
  const char* tzdir;  // null: unset
  std::vector<std::string> expected;
};

const std::string kLongName(5000, 'z');

const ZoneRow kZones[] = {
    {"TZ unset reads the system zone", nullptr, nullptr, {"/etc/localtime"}},
    {"TZ unset ignores TZDIR", nullptr, "/z", {"/etc/localtime"}},
    {"empty TZ reads the UTC file",
     "",
     nullptr,
     {"/usr/share/zoneinfo/Universal", "/usr/share/zoneinfo/posixrules"}},
    {"lone colon reads nothing", ":", nullptr, {}},
    {"zone name",
     "Europe/Berlin",
     nullptr,
     {"/usr/share/zoneinfo/Europe/Berlin", "/usr/share/zoneinfo/posixrules"}},
    {"zone name after a colon",
     ":Europe/Berlin",
     nullptr,
     {"/usr/share/zoneinfo/Europe/Berlin", "/usr/share/zoneinfo/posixrules"}},
    {"absolute path", "/srv/zone", nullptr, {"/srv/zone", "/usr/share/zoneinfo/posixrules"}},
    {"absolute path after a colon",
     ":/srv/zone",
     nullptr,
     {"/srv/zone", "/usr/share/zoneinfo/posixrules"}},
    {"zone string first tried as a file", "EST5EDT", "/z", {"/z/EST5EDT", "/z/posixrules"}},
    {"zone string with its dates",
     "AAA5BBB,M3.2.0,M11.1.0",
     "/z",
     {"/z/AAA5BBB,M3.2.0,M11.1.0", "/z/posixrules"}},
    {"relative TZDIR is used as it is", "Zone", "rel", {"rel/Zone", "rel/posixrules"}},
    {"empty TZDIR means the usual directory",
     "Zone",
     "",
     {"/usr/share/zoneinfo/Zone", "/usr/share/zoneinfo/posixrules"}},
    {"name too long to open", kLongName.c_str(), "/z", {"/z/posixrules"}},
};

class ZoneFiles : public testing::TestWithParam<ZoneRow> {};

TEST_P(ZoneFiles, NamesEveryFileTheCLibraryMayOpen) {
  const ZoneRow& row = GetParam();
  const text::ZoneFiles files = text::zoneFiles(row.tz, row.tzdir);
  std::vector<std::string> got;
  for (std::size_t i = 0; i < files.count; ++i) {
    got.emplace_back(files.path(i));
  }
  EXPECT_EQ(got, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ZoneFiles, testing::ValuesIn(kZones), table::RowName{});

}  // namespace
