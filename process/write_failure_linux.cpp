/*
 * Copies the C library's words into a string, since a later strerror call may overwrite them.
 */
#include <cstring>
#include <string>

#include "process/write_failure_internal.hpp"

namespace process {

std::string unlistedWriteFailure(int errorNumber) {
  return std::strerror(errorNumber);
}

}  // namespace process
