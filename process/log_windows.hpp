#pragma once

#include <windows.h>

#include <string_view>

#include "process/log.hpp"

namespace process {

// The fatal line for `message` at `local`, the time as Windows gives it: months and days counted
// from 1, years in full.
LogLine lineAt(const SYSTEMTIME& local, std::string_view message);

}  // namespace process
