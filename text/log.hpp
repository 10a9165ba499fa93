#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace text {

// "YYYY/MM/DD hh:mm:ss message", with a line feed added unless the message ends in one.
std::string logLine(const std::tm& local, std::string_view message);

// Writes the log line for the current local time to standard error in one piece and ends the
// process with status 1.
[[noreturn]] void fatal(std::string_view message);

}  // namespace text
