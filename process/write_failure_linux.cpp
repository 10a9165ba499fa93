/*
 * Words an unlisted number with strerror and copies the answer at once, since a later call may
 * overwrite the C library's buffer.
 */
#include <cstring>
#include <string>

#include "process/write_failure.hpp"

namespace process {

std::string unlistedWriteFailure(int errorNumber) {
  return std::strerror(errorNumber);
}

}  // namespace process
