#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <string_view>

namespace text {

// "YYYY/MM/DD hh:mm:ss ", the opening of every fatal log line.
inline constexpr std::size_t kStampSize = 20;

// The fatal log line as the pieces it is written in: the stamp, the message, and a line feed
// unless the message already ends in one. It holds the stamp itself and only views the message,
// so building it needs no heap and the line can still be written once memory has run out.
class LogLine {
 public:
  LogLine(const std::tm& when, std::string_view message);

  [[nodiscard]] std::array<std::string_view, 3> pieces() const;

 private:
  std::array<char, kStampSize> stamp_{};
  std::string_view message_;
};

// The longest path the system opens, its terminating NUL included.
inline constexpr std::size_t kPathRoom = 4096;

// The files the C library may open to turn the clock into local time, given the values of TZ and
// TZDIR (null when unset): the zone that TZ names (the system's zone when TZ is unset), and the
// file that lends a zone string without dates for its summer time those dates. Each path is held
// NUL-terminated; one too long to open is left out, since the C library cannot open it either.
struct ZoneFiles {
  std::array<std::array<char, kPathRoom>, 2> paths;  // only the first `count` are filled
  std::size_t count = 0;

  [[nodiscard]] const char* path(std::size_t i) const { return paths[i].data(); }
};

ZoneFiles zoneFiles(const char* tz, const char* tzdir);

// The time of day for the fatal log line: local time, or UTC when one of the zone files exists
// and is not a regular file. The C library would open such a file and read it, and a FIFO or a
// terminal can keep that read waiting for ever.
std::tm logTime(std::time_t now);

// Writes the log line for the current time to standard error in one piece and ends the process
// with status 1. Nothing on the way takes memory from the heap.
[[noreturn]] void fatal(std::string_view message);

}  // namespace text
