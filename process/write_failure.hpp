#pragma once

#include <string>
#include <string_view>

namespace process {

// The words for a failed write's error number (as writeAll returns it): "Broken pipe" for EPIPE.
// Every system the program runs on gives the same words for the same fault, so a message that
// reports one reads alike wherever it was made.
std::string describeWriteFailure(int errorNumber);

// The symbolic name of a failed write's error number ("EPIPE"), from a table that every system
// shares; empty for a number that the table does not hold.
std::string_view writeFailureName(int errorNumber);

}  // namespace process
