/*
 * Appends the number in decimal, sign included, to fixed words: -1 gives "Unknown error -1".
 */
#include <string>

#include "process/write_failure_internal.hpp"

namespace process {

std::string unlistedWriteFailure(int errorNumber) {
  return "Unknown error " + std::to_string(errorNumber);
}

}  // namespace process
