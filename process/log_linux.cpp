#include <ctime>
#include <string_view>

#include "process/log.hpp"
#include "process/output.hpp"
#include "process/watchdog.hpp"

namespace process {
namespace {

// The line in UTC, made before local time is looked up. Static, so that no frame of the error path
// holds it and the watchdog's handler finds it wherever the process is interrupted.
constinit LogLine utcLine;

}  // namespace

void writeFatalLine(std::string_view message) {
  const std::time_t now = std::time(nullptr);
  utcLine = LogLine(utcTime(now), message);
  // No prediction of the files the C library opens can be complete or free of races, so local
  // time gets a bounded wait instead; without a watchdog there is no bound, and UTC is written.
  if (armWatchdog(gathered(utcLine.pieces()), kZoneWait)) {
    std::tm local{};
    const bool known = localtime_r(&now, &local) != nullptr;
    disarmWatchdog();
    if (known) {
      const LogLine line(local, message);
      writeAll(kStderr, line.pieces());
      return;
    }
  }
  writeAll(kStderr, utcLine.pieces());
}

}  // namespace process
