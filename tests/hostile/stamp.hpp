#pragma once

#include <ctime>
#include <string>

namespace hostile {

// The moment that "YYYY/MM/DD hh:mm:ss" at the start of `line` stands for, read as UTC.
inline std::time_t stampedAt(const std::string& line) {
  std::tm when{};
  when.tm_year = std::stoi(line.substr(0, 4)) - 1900;
  when.tm_mon = std::stoi(line.substr(5, 2)) - 1;
  when.tm_mday = std::stoi(line.substr(8, 2));
  when.tm_hour = std::stoi(line.substr(11, 2));
  when.tm_min = std::stoi(line.substr(14, 2));
  when.tm_sec = std::stoi(line.substr(17, 2));
  return timegm(&when);
}

// Whether the line's time, taken `offsetHours` east of UTC, lies between `before` and `after`.
inline bool stampedWithin(const std::string& line, int offsetHours, std::time_t before,
                          std::time_t after) {
  const std::time_t stamped = stampedAt(line) - std::time_t{offsetHours} * 3600;
  return before <= stamped && stamped <= after;
}

}  // namespace hostile
