#include "text/output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

void ignoreSignal(int /*signal*/) {}

// Fills the pipe behind `fd` to the last byte, so that the next blocking write waits.
std::size_t fillPipe(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  std::size_t filled = 0;
  const std::string chunk(4096, 'f');
  for (std::size_t size = chunk.size(); size > 0; size /= 2) {
    while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
      filled += size;
    }
  }
  ::fcntl(fd, F_SETFL, flags);
  return filled;
}

// A signal whose handler does not ask for restarting interrupts a write that waits on a full pipe
// before it has written anything; the write is taken up again rather than reported as failed.
TEST(WriteAll, TakesUpAnInterruptedWriteAgain) {
  std::array<int, 2> fds{};
  ASSERT_EQ(::pipe(fds.data()), 0);
  const std::size_t filled = fillPipe(fds[1]);

  struct sigaction handler {};
  handler.sa_handler = ignoreSignal;  // no SA_RESTART: a waiting write fails with EINTR
  sigemptyset(&handler.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &handler, &previous), 0);

  const pthread_t writer = ::pthread_self();
  std::string drained;
  std::thread reader([&] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::pthread_kill(writer, SIGUSR1);
    }
    std::array<char, 65536> buffer{};
    ssize_t got = 0;
    while ((got = ::read(fds[0], buffer.data(), buffer.size())) != 0) {
      if (got > 0) {
        drained.append(buffer.data(), static_cast<std::size_t>(got));
      } else if (errno != EINTR) {
        break;
      }
    }
  });
  const std::string message = "written after the interruptions\n";
  const int result = text::writeAll(fds[1], message);
  ::close(fds[1]);  // ends the reader's loop whatever the write did
  reader.join();
  ::close(fds[0]);
  ::sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_EQ(result, 0);
  ASSERT_EQ(drained.size(), filled + message.size());
  EXPECT_EQ(drained.substr(filled), message);
}

// Empty pieces, as a message that already ends its line leaves one, add nothing to the line and
// do not stop the pieces after them.
TEST(WriteAll, StepsOverEmptyPieces) {
  std::array<int, 2> fds{};
  ASSERT_EQ(::pipe(fds.data()), 0);
  const std::array<std::string_view, 3> pieces{"", "stamp ", ""};
  EXPECT_EQ(text::writeAll(fds[1], pieces), 0);
  const std::array<std::string_view, 3> more{"message", "", "\n"};
  EXPECT_EQ(text::writeAll(fds[1], more), 0);
  ::close(fds[1]);
  std::array<char, 64> buffer{};
  const ssize_t got = ::read(fds[0], buffer.data(), buffer.size());
  ::close(fds[0]);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(got)), "stamp message\n");
}

}  // namespace
