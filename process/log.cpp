/*
 * Builds the fatal line without the heap. The constructor writes the time into the fixed stamp,
 * and pieces() hands out views of that stamp and of the caller's message, so both must outlive the
 * views. utcTime fills the std::tm fields the constructor reads.
 */
#include "process/log.hpp"

#include <chrono>

namespace process {
namespace {

// Fills the field from its right end, so 7 in two digits gives "07", and returns the position just
// after it.
char* putPadded(char* out, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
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

std::tm utcTime(std::time_t now) {
  using std::chrono::days;
  const std::chrono::sys_seconds moment{std::chrono::seconds{now}};
  // Rounding down, not toward zero, keeps the time of day non-negative before 1970: -1 gives
  // 1969/12/31 23:59:59.
  const std::chrono::sys_days day = std::chrono::floor<days>(moment);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{moment - day};
  std::tm when{};
  when.tm_year = static_cast<int>(date.year()) - 1900;
  when.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  when.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  when.tm_hour = static_cast<int>(time.hours().count());
  when.tm_min = static_cast<int>(time.minutes().count());
  when.tm_sec = static_cast<int>(time.seconds().count());
  return when;
}

}  // namespace process
