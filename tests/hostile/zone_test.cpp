// The fatal log line when the zone file that local time comes from is a FIFO or a pipe: reading
// one can wait for ever, so the line is dated in UTC and written at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <ostream>
#include <string>

#include "e2e/spawn.hpp"
#include "hostile/launch.hpp"
#include "table.hpp"

namespace {

constexpr const char* kMessage = "URL scheme is not http(s)";

struct Row {
  const char* name;
  std::string fifo;  // a FIFO made under the row's directory; empty for none
  std::string tz;    // "DIR" stands for the row's directory
  bool tzdir;        // TZDIR names the row's directory
  int offsetHours;   // of the time the line must carry, from UTC
};

const Row kRows[] = {
    {"FIFO named after a colon", "zone", ":DIR/zone", false, 0},
    {"FIFO named by its path", "zone", "DIR/zone", false, 0},
    {"standard error, a pipe, named by its path", "", "/proc/self/fd/2", false, 0},
    {"FIFO named relative to the zone directory", "zone", "zone", true, 0},
    {"FIFO where a zone string is first looked for as a file", "XYZ-9", "XYZ-9", true, 0},
    {"FIFO as the file of summer-time rules", "posixrules", "AAA5BBB", true, 0},
    {"zone string without a file keeps its offset", "", "XYZ-9", true, 9},
};

std::string replaced(std::string text, const std::string& dir) {
  const std::size_t at = text.find("DIR");
  return at == std::string::npos ? text : text.replace(at, 3, dir);
}

// The moment that "YYYY/MM/DD hh:mm:ss" stands for, read as UTC.
std::time_t stampedAt(const std::string& line) {
  std::tm when{};
  when.tm_year = std::stoi(line.substr(0, 4)) - 1900;
  when.tm_mon = std::stoi(line.substr(5, 2)) - 1;
  when.tm_mday = std::stoi(line.substr(8, 2));
  when.tm_hour = std::stoi(line.substr(11, 2));
  when.tm_min = std::stoi(line.substr(14, 2));
  when.tm_sec = std::stoi(line.substr(17, 2));
  return timegm(&when);
}

class ZoneFile : public testing::TestWithParam<Row> {};

TEST_P(ZoneFile, NeverKeepsTheFatalLineWaiting) {
  const Row& row = GetParam();
  const std::string dir = hostile::makeTempDir();
  if (!row.fifo.empty()) {
    ASSERT_EQ(::mkfifo((dir + "/" + row.fifo).c_str(), 0600), 0);
  }
  hostile::Launch launch{.args = {"--clone-url", "ssh://h/r", "--token-env", "T"},
                         .env = {"T=tok", "TZ=" + replaced(row.tz, dir)}};
  if (row.tzdir) {
    launch.env.push_back("TZDIR=" + dir);
  }
  const std::time_t before = std::time(nullptr);
  const hostile::Ended ended = hostile::runBinary(launch, std::chrono::milliseconds(2000));
  const std::time_t after = std::time(nullptr);

  ASSERT_FALSE(ended.timedOut) << "still running after 2 s";
  EXPECT_EQ(ended.status, 1);
  ASSERT_TRUE(e2e::isFatalLine(ended.err, kMessage)) << ended.err;
  const std::time_t stamped = stampedAt(ended.err) - std::time_t{row.offsetHours} * 3600;
  EXPECT_GE(stamped, before);
  EXPECT_LE(stamped, after);
}

INSTANTIATE_TEST_SUITE_P(Rows, ZoneFile, testing::ValuesIn(kRows), table::RowName{});

}  // namespace
