#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "process/write_failure.hpp"

namespace {

// The messages that report a failed write read on Linux exactly as the C library words them, so
// every number the shared table holds must carry the C library's own name and words.
TEST(WriteFailureTable, AgreesWithTheCLibraryForEveryNumber) {
  int named = 0;
  for (int number = 1; number < 4096; ++number) {
    const std::string_view name = process::writeFailureName(number);
    if (name.empty()) {
      continue;
    }
    ++named;
    const char* own = strerrorname_np(number);
    ASSERT_NE(own, nullptr) << name;
    EXPECT_EQ(name, own) << number;
    // Copied first: the C library may reuse the buffer of its words at the next call.
    const std::string words = std::strerror(number);
    EXPECT_EQ(process::describeWriteFailure(number), words) << name;
  }
  EXPECT_GT(named, 0);
}

// Past the table, the C library's words are the ones given.
TEST(WriteFailureTable, LeavesOtherNumbersToTheCLibrary) {
  for (const int number : {EDQUOT, ESTALE, 4095}) {
    const std::string words = std::strerror(number);
    EXPECT_EQ(process::describeWriteFailure(number), words) << number;
  }
}

}  // namespace
