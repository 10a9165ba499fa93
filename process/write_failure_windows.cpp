/*
 * Builds the words for an unlisted number from a fixed prefix and its decimal digits; -1 gives
 * "Unknown error -1".
 */
#include <string>

#include "process/write_failure.hpp"

namespace process {

std::string unlistedWriteFailure(int errorNumber) {
  return "Unknown error " + std::to_string(errorNumber);
}

}  // namespace process
