#pragma once

#include <string>

namespace process {

// The words for a number that the table does not hold: the C library's own on Linux, which wording
// every number it knows; on Windows, whose failures all map onto the table, Linux's form for a
// number it does not know ("Unknown error 4095").
std::string unlistedWriteFailure(int errorNumber);

}  // namespace process
