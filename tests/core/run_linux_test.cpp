/*
 * Points descriptor 1 at /dev/full while the core runs in-process, then checks the error it
 * returns.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "text/gate.hpp"
#include "tokenstamp.hpp"

namespace {

constexpr std::string_view kCloneUrl = "https://git.example.com/team/repo.git";

// Linux's full device refuses every write as a full disk does.
TEST(RunOutput, FailedWriteIsAnErrorThatHidesTheLine) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  // Keeps the real standard output so that descriptor 1 is restored before the assertions below
  // run.
  const int saved = ::dup(1);
  ::dup2(full, 1);
  ::close(full);
  const char* environment[] = {"GIT_TOKEN=s3cr3t", nullptr};
  const outcome::Status status = tokenstamp::run(kCloneUrl, "GIT_TOKEN", environment);
  ::dup2(saved, 1);
  ::close(saved);

  ASSERT_TRUE(status.has_value());
  // Comparing the whole rendered message also proves that neither the token nor the URL is in it.
  EXPECT_EQ(text::render(status->message),
            "cannot write the URL to standard output: " + std::string(std::strerror(ENOSPC)));
  EXPECT_EQ(status->ending, outcome::Ending::FatalLine);
}

}  // namespace
