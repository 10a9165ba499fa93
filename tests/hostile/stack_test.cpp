// Stack limits stepped from 1 KiB up across the range in which the process runs out of stack (a
// static binary starts even at the lowest, on the pages the kernel always gives it). An
// error must need no more stack than a success: wherever a success prints its URL, a parse error
// of a clone URL of the same length must print its line, with status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "e2e/spawn.hpp"
#include "hostile/prepared.hpp"
#include "hostile/sanitized.hpp"

namespace {

constexpr rlim_t kStep = 1024;
constexpr rlim_t kLowest = kStep;
constexpr rlim_t kHighest = 64 * kStep;

hostile::PreparedEnd runWithStack(const std::string& cloneUrl, rlim_t limit) {
  const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  hostile::PreparedEnd ended =
      hostile::runPrepared({.args = {"--clone-url", cloneUrl, "--token-env", "T"},
                            // A dynamically linked build binds a library function at its
                            // first call, on the stack of whichever path calls it first (only
                            // the error URL's escape asks for memory); bound at start, both
                            // paths carry the same loader frames and the program's own are
                            // compared. A static binary has nothing to bind.
                            .env = {"T=tok", "LD_BIND_NOW=1"},
                            .stdoutFd = sink,
                            .limits = {{RLIMIT_STACK, limit}},
                            .fixedLayout = true},
                           std::chrono::milliseconds(5000));
  ::close(sink);
  return ended;
}

TEST(StackLimit, ErrorNeedsNoMoreStackThanSuccess) {
#ifdef TOKENSTAMP_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer's own stack needs exceed every limit stepped here";
#endif
#ifdef TOKENSTAMP_COVERAGE_BUILD
  GTEST_SKIP() << "the coverage runtime writes its profile on an error's way out, from deeper in "
                  "the stack than a success's exit";
#endif
  if (e2e::underEmulation()) {
    GTEST_SKIP() << "the emulator runs on the limited stack too";
  }
  bool successPrinted = false;
  for (rlim_t limit = kLowest; limit <= kHighest; limit += kStep) {
    // Both URLs are as long, so both processes start with the same stack.
    const hostile::PreparedEnd success = runWithStack("https://h/rrr", limit);
    ASSERT_EQ(success.fault, "");
    if (success.status != 0) {
      continue;
    }
    successPrinted = true;
    const hostile::PreparedEnd error = runWithStack("https://h/%zz", limit);
    EXPECT_EQ(error.status, 1) << "stack limit " << limit;
    EXPECT_TRUE(e2e::isFatalLine(error.err, R"(parse "https://h/%zz": invalid URL escape "%zz")"))
        << "stack limit " << limit << ": " << error.err;
  }
  // Otherwise no limit stepped here compared anything.
  EXPECT_TRUE(successPrinted) << "no success printed at any limit up to " << kHighest;
}

}  // namespace
