#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <string_view>

namespace process {

// "YYYY/MM/DD hh:mm:ss ", the opening of every fatal log line.
inline constexpr std::size_t kStampSize = 20;

// The fatal log line as the pieces it is written in: the stamp, the message, and a line feed
// unless the message already ends in one. It holds the stamp itself and only views the message,
// so building it needs no heap and the line can still be written once memory has run out.
class LogLine {
 public:
  constexpr LogLine() = default;
  LogLine(const std::tm& when, std::string_view message);

  [[nodiscard]] std::array<std::string_view, 3> pieces() const;

 private:
  std::array<char, kStampSize> stamp_{};
  std::string_view message_;
};

// `now` as a UTC date and time of day, computed without the C library's time-zone code, which
// reads zone files even for UTC.
std::tm utcTime(std::time_t now);

// Writes the log line for the current time to standard error in one piece. On Linux the time is
// local when the zone data answers within a short fixed wait, and UTC otherwise; when it has not
// answered by then, the watchdog writes the UTC line and ends the process itself
// (process/watchdog.hpp), so a return means that the line has been written. Windows keeps its zone
// in the system, with no file to wait on, so its local time comes at once. Nothing on the way takes
// memory from the heap.
void writeFatalLine(std::string_view message);

}  // namespace process
