/*
 * Reads the system's local time, recasts it as the calendar form LogLine takes, and hands the
 * line's pieces to writeAll.
 */
#include "process/log_windows.hpp"

#include <windows.h>

#include <ctime>
#include <string_view>

#include "process/log.hpp"
#include "process/output.hpp"

namespace process {

LogLine lineAt(const SYSTEMTIME& local, std::string_view message) {
  std::tm when{};
  // std::tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
  when.tm_year = local.wYear - 1900;
  when.tm_mon = local.wMonth - 1;
  when.tm_mday = local.wDay;
  when.tm_hour = local.wHour;
  when.tm_min = local.wMinute;
  when.tm_sec = local.wSecond;
  return {when, message};
}

void writeFatalLine(std::string_view message) {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  const LogLine line = lineAt(local, message);
  writeAll(kStderr, line.pieces());
}

}  // namespace process
