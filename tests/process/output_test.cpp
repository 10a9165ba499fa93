#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "process/output_linux.hpp"
#include "table.hpp"

namespace {

// More pieces than one gathering write takes must be refused when compiling: a bound checked only
// at run time lets a release build drop the pieces past it without a word.
template <std::size_t N>
concept Gatherable = requires(const std::array<std::string_view, N>& pieces) {
  process::writeAll(1, pieces);
};
static_assert(Gatherable<1> && Gatherable<process::kMaxPieces>);
static_assert(!Gatherable<process::kMaxPieces + 1>);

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
  const int result = process::writeAll(fds[1], message);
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
  EXPECT_EQ(process::writeAll(fds[1], pieces), 0);
  const std::array<std::string_view, 3> more{"message", "", "\n"};
  EXPECT_EQ(process::writeAll(fds[1], more), 0);
  ::close(fds[1]);
  std::array<char, 64> buffer{};
  const ssize_t got = ::read(fds[0], buffer.data(), buffer.size());
  ::close(fds[0]);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(got)), "stamp message\n");
}

// The kernel's answers, scripted: each call writeAll makes takes the next step, which must be of
// its kind. A write step takes `count` bytes of what it is offered (kAll: every byte), or fails
// with `error`; a wait step reports `revents`, or fails with `error`.
enum class Call { Write, Wait };
constexpr ssize_t kAll = -1;

struct Step {
  Call call;
  ssize_t count = kAll;
  int error = 0;
  short revents = POLLOUT;
};

constexpr Step writes(ssize_t count) {
  return {.call = Call::Write, .count = count};
}
constexpr Step writeFails(int error) {
  return {.call = Call::Write, .count = 0, .error = error};
}
constexpr Step waits() {
  return {.call = Call::Wait};
}
constexpr Step waitFails(int error) {
  return {.call = Call::Wait, .count = 0, .error = error};
}
constexpr Step waitReports(short revents) {
  return {.call = Call::Wait, .revents = revents};
}

// What the scripted calls saw; file-wide, since the seam takes plain functions.
struct Script {
  std::vector<Step> steps{};
  std::size_t next = 0;
  std::string received{};
  std::string fault{};  // the first call that did not match the script
};
Script script;

const Step* takeStep(Call call) {
  if (script.next == script.steps.size() || script.steps[script.next].call != call) {
    if (script.fault.empty()) {
      script.fault = "unscripted " + std::string(call == Call::Write ? "write" : "wait") +
                     " after step " + std::to_string(script.next);
    }
    return nullptr;
  }
  return &script.steps[script.next++];
}

ssize_t scriptedWritev(int /*fd*/, const iovec* pieces, int count) {
  const Step* step = takeStep(Call::Write);
  if (step == nullptr || step->error != 0) {
    errno = step == nullptr ? EIO : step->error;
    return -1;
  }
  std::string offered;
  for (const iovec& piece : std::span(pieces, static_cast<std::size_t>(count))) {
    offered.append(static_cast<const char*>(piece.iov_base), piece.iov_len);
  }
  const std::size_t taken =
      step->count == kAll ? offered.size() : static_cast<std::size_t>(step->count);
  script.received += offered.substr(0, taken);
  return static_cast<ssize_t>(taken);
}

int scriptedPoll(pollfd* watched, nfds_t count, int /*timeout*/) {
  const Step* step = takeStep(Call::Wait);
  if (step == nullptr || step->error != 0) {
    errno = step == nullptr ? EIO : step->error;
    return -1;
  }
  EXPECT_EQ(count, 1U);
  EXPECT_EQ(watched->events, POLLOUT);
  watched->revents = step->revents;
  return 1;
}

struct ScriptRow {
  const char* name;
  std::array<std::string_view, process::kMaxPieces> pieces;
  std::vector<Step> steps;
  int result;            // what writeAll returns
  std::string received;  // what reached the descriptor
};

const ScriptRow kScripts[] = {
    {"whole line at once", {"stamp ", "message", "\n"}, {writes(kAll)}, 0, "stamp message\n"},
    {"one byte, then the rest", {"abc", "def"}, {writes(1), writes(kAll)}, 0, "abcdef"},
    {"partial write ending on a piece boundary",
     {"abc", "def"},
     {writes(3), writes(kAll)},
     0,
     "abcdef"},
    {"partial writes across every piece",
     {"ab", "cd", "ef"},
     {writes(1), writes(2), writes(2), writes(kAll)},
     0,
     "abcdef"},
    {"one byte at a time", {"ab", "c"}, {writes(1), writes(1), writes(1)}, 0, "abc"},
    {"interrupted write is taken up again", {"abc"}, {writeFails(EINTR), writes(kAll)}, 0, "abc"},
    {"not ready: waited on, then written",
     {"abc", "def"},
     {writes(2), writeFails(EAGAIN), waits(), writes(kAll)},
     0,
     "abcdef"},
    {"interrupted wait is taken up again",
     {"abc"},
     {writeFails(EAGAIN), waitFails(EINTR), waits(), writes(kAll)},
     0,
     "abc"},
    {"failing wait ends the write", {"abc"}, {writeFails(EAGAIN), waitFails(EINVAL)}, EINVAL, ""},
    {"failing wait after a partial write",
     {"abc"},
     {writes(1), writeFails(EAGAIN), waitFails(ENOMEM)},
     ENOMEM,
     "a"},
    {"failing write after a partial one", {"abc"}, {writes(2), writeFails(EPIPE)}, EPIPE, "ab"},
    {"hang-up without room, and still no room",
     {"abc"},
     {writeFails(EAGAIN), waitReports(POLLHUP), writeFails(EAGAIN)},
     EPIPE,
     ""},
    {"error without room, and still no room",
     {"abc"},
     {writes(1), writeFails(EAGAIN), waitReports(POLLERR), writeFails(EAGAIN)},
     EPIPE,
     "a"},
    {"invalid descriptor reported by the wait",
     {"abc"},
     {writeFails(EAGAIN), waitReports(POLLNVAL), writeFails(EAGAIN)},
     EPIPE,
     ""},
    {"hang-up: the write after it names its own fault",
     {"abc"},
     {writeFails(EAGAIN), waitReports(POLLHUP), writeFails(ECONNRESET)},
     ECONNRESET,
     ""},
    {"hang-up with room is room",
     {"abc"},
     {writeFails(EAGAIN), waitReports(POLLHUP | POLLOUT), writes(kAll)},
     0,
     "abc"},
    {"a write that takes bytes after a hang-up waits again as usual",
     {"abc"},
     {writeFails(EAGAIN), waitReports(POLLHUP), writes(1), writeFails(EAGAIN), waits(),
      writes(kAll)},
     0,
     "abc"},
    {"write that takes no byte", {"abc"}, {writes(0)}, EIO, ""},
    {"write that takes no byte after a partial one",
     {"abc", "def"},
     {writes(4), writes(0)},
     EIO,
     "abcd"},
    {"only empty pieces: nothing to write", {"", ""}, {}, 0, ""},
    {"empty pieces around the bytes", {"", "abc", ""}, {writes(kAll)}, 0, "abc"},
};

class WriteAllScript : public testing::TestWithParam<ScriptRow> {};

TEST_P(WriteAllScript, FollowsTheKernelsAnswers) {
  const ScriptRow& row = GetParam();
  script = Script{.steps = row.steps};
  const process::WriteCalls calls{.writev = scriptedWritev, .poll = scriptedPoll};
  EXPECT_EQ(process::writeAll(1, row.pieces, calls), row.result)
      << "errno " << std::strerror(row.result);
  EXPECT_EQ(script.fault, "");
  EXPECT_EQ(script.next, script.steps.size()) << "steps left unused";
  EXPECT_EQ(script.received, row.received);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteAllScript, testing::ValuesIn(kScripts), table::RowName{});

}  // namespace
