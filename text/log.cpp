#include "text/log.hpp"

#include <sys/stat.h>

#include <cassert>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "text/output.hpp"

namespace text {
namespace {

constexpr std::string_view kSystemZone = "/etc/localtime";
constexpr std::string_view kZoneDirectory = "/usr/share/zoneinfo";
// An empty TZ asks for UTC, which the C library still reads from this file of the zone directory.
constexpr std::string_view kEmptyZoneName = "Universal";
constexpr std::string_view kSummerTimeRules = "posixrules";

char* putPadded(char* out, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

// Appends `directory`/`name`, or `name` alone when there is no directory.
void addPath(ZoneFiles& files, std::string_view directory, std::string_view name) {
  const std::size_t size = directory.empty() ? name.size() : directory.size() + 1 + name.size();
  if (size >= kPathRoom) {
    return;
  }
  // At most the zone and the summer-time rules are named.
  assert(files.count < files.paths.size());
  char* out = files.paths[files.count++].data();
  if (!directory.empty()) {
    std::memcpy(out, directory.data(), directory.size());
    out += directory.size();
    *out++ = '/';
  }
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
}

bool anyNonRegular(const ZoneFiles& files) {
  for (std::size_t i = 0; i < files.count; ++i) {
    struct stat status {};
    if (::stat(files.path(i), &status) == 0 && !S_ISREG(status.st_mode)) {
      return true;
    }
  }
  return false;
}

}  // namespace

LogLine::LogLine(const std::tm& when, std::string_view message) : message_(message) {
  char* out = putPadded(stamp_.data(), when.tm_year + 1900, 4);
  *out++ = '/';
  out = putPadded(out, when.tm_mon + 1, 2);
  *out++ = '/';
  out = putPadded(out, when.tm_mday, 2);
  *out++ = ' ';
  out = putPadded(out, when.tm_hour, 2);
  *out++ = ':';
  out = putPadded(out, when.tm_min, 2);
  *out++ = ':';
  out = putPadded(out, when.tm_sec, 2);
  *out = ' ';
}

std::array<std::string_view, 3> LogLine::pieces() const {
  return {std::string_view(stamp_.data(), stamp_.size()), message_,
          message_.ends_with('\n') ? std::string_view{} : std::string_view("\n")};
}

ZoneFiles zoneFiles(const char* tz, const char* tzdir) {
  ZoneFiles files;
  if (tz == nullptr) {
    addPath(files, {}, kSystemZone);
    return files;
  }
  std::string_view name = tz;
  if (name.empty()) {
    name = kEmptyZoneName;
  } else if (name.front() == ':') {
    // A colon only marks a file name; with nothing after it the C library reads no file at all.
    name.remove_prefix(1);
    if (name.empty()) {
      return files;
    }
  }
  const std::string_view directory =
      tzdir != nullptr && *tzdir != '\0' ? std::string_view(tzdir) : kZoneDirectory;
  addPath(files, name.front() == '/' ? std::string_view{} : directory, name);
  // Read when the name is no zone file but a zone string naming a summer time without its dates.
  addPath(files, directory, kSummerTimeRules);
  return files;
}

std::tm logTime(std::time_t now) {
  std::tm when{};
  if (!anyNonRegular(zoneFiles(std::getenv("TZ"), std::getenv("TZDIR")))) {
    localtime_r(&now, &when);
    return when;
  }
  // gmtime_r is no way out: the C library reads the zone file for it as well.
  using std::chrono::days;
  const std::chrono::sys_seconds moment{std::chrono::seconds{now}};
  const std::chrono::sys_days day = std::chrono::floor<days>(moment);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{moment - day};
  when.tm_year = static_cast<int>(date.year()) - 1900;
  when.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  when.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  when.tm_hour = static_cast<int>(time.hours().count());
  when.tm_min = static_cast<int>(time.minutes().count());
  when.tm_sec = static_cast<int>(time.seconds().count());
  return when;
}

void fatal(std::string_view message) {
  const LogLine line(logTime(std::time(nullptr)), message);
  const std::array<std::string_view, 3> pieces = line.pieces();
  writeAll(kStderr, pieces);
  std::_Exit(1);
}

}  // namespace text
