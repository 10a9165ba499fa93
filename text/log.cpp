#include "text/log.hpp"

#include <cstdlib>

#include "text/output.hpp"

namespace text {
namespace {

void appendPadded(std::string& out, int value, int digits) {
  char buffer[8];
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(buffer, static_cast<std::size_t>(digits));
}

}  // namespace

std::string logLine(const std::tm& local, std::string_view message) {
  std::string line;
  line.reserve(20 + message.size() + 1);
  appendPadded(line, local.tm_year + 1900, 4);
  line += '/';
  appendPadded(line, local.tm_mon + 1, 2);
  line += '/';
  appendPadded(line, local.tm_mday, 2);
  line += ' ';
  appendPadded(line, local.tm_hour, 2);
  line += ':';
  appendPadded(line, local.tm_min, 2);
  line += ':';
  appendPadded(line, local.tm_sec, 2);
  line += ' ';
  line += message;
  if (!message.ends_with('\n')) {
    line += '\n';
  }
  return line;
}

void fatal(std::string_view message) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  writeAll(kStderr, logLine(local, message));
  std::_Exit(1);
}

}  // namespace text
