// The fatal line's wait for the zone data against signals of the watchdog's own kind from
// elsewhere, and its ending against a reader that stalls: the wait ends only once it is over,
// ends for good once the zone has answered, and a handler stuck on standard error still yields to
// the signals that end a process, unless the parent blocked or ignored them at exec: the program
// keeps that choice, and then only SIGKILL ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/spawn.hpp"
#include "hostile/launch.hpp"
#include "hostile/prepared.hpp"
#include "hostile/sanitized.hpp"
#include "hostile/stamp.hpp"
#include "hostile/zone_wait.hpp"
#include "table.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* kMessage = "URL scheme is not http(s)";
using hostile::kHung;
constexpr milliseconds kWait = hostile::kZoneWait;
// A zone string the C library reads without a file: 9 hours east of UTC.
constexpr const char* kEastNine = "XYZ-9";

enum class Zone {
  Answers,  // TZ is a zone string
  Hangs,    // TZ names a FIFO that the test opens and never writes to
};

// What the test does to the running process once it is inside the zone lookup.
enum class Meddle {
  Nothing,
  SignalDuringWait,    // sends `signal` at once and twice more, 10 ms apart, then lets it be
  SignalWhenStalled,   // sends `signal` long after the wait, while the handler's write is stuck
  SignalAfterTheWait,  // sends `signal` well after the wait, the zone having answered at once
};

enum class Expect {
  Local,            // the line in the zone's time
  UtcAfterTheWait,  // the line in UTC, and not before the wait was over
  EndedBySignal,    // ended by `signal`
  OutlastsSignal,   // still there after `signal`, and then ended by SIGKILL
};

struct Row {
  const char* name;
  std::vector<int> pending{};  // pending and blocked at exec
  std::vector<int> blocked{};  // blocked at exec
  std::vector<int> ignored{};  // ignored at exec
  milliseconds drainAfter{0};  // standard error is read only from then on
  Zone zone = Zone::Answers;
  Meddle meddle = Meddle::Nothing;
  int signal = 0;
  Expect expect = Expect::Local;
  bool errFull = false;  // standard error's pipe full when the process starts
};

const Row kRows[] = {
    {.name = "alarm pending and blocked at exec, zone answers", .pending = {SIGALRM}},
    {.name = "real-time signal pending and blocked at exec, zone answers", .pending = {SIGRTMIN}},
    {.name = "alarm and real-time signals pending at exec, zone answers",
     .pending = {SIGALRM, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}},
    {.name = "alarm sent by another process while the zone hangs",
     .zone = Zone::Hangs,
     .meddle = Meddle::SignalDuringWait,
     .signal = SIGALRM,
     .expect = Expect::UtcAfterTheWait},
    {.name = "alarm pending at exec and sent again while the zone hangs",
     .pending = {SIGALRM},
     .zone = Zone::Hangs,
     .meddle = Meddle::SignalDuringWait,
     .signal = SIGALRM,
     .expect = Expect::UtcAfterTheWait},
    // Standard error drains only well after the wait: a watchdog left running would have written
    // its UTC line in place of the local one.
    {.name = "local line taken by a standard error drained only long after the wait",
     .drainAfter = milliseconds{800},
     .errFull = true},
    // The zone answered and the timer is stopped, but the local line is still on its way into a
    // full standard error when an alarm comes from elsewhere: the watchdog must not take it for
    // its own and put the UTC line in its place.
    {.name = "alarm long after the wait while the local line is still being written",
     .drainAfter = milliseconds{800},
     .meddle = Meddle::SignalAfterTheWait,
     .signal = SIGALRM,
     .errFull = true},
    {.name = "SIGTERM ends a handler stuck on a standard error nobody reads",
     .drainAfter = kHung,
     .zone = Zone::Hangs,
     .meddle = Meddle::SignalWhenStalled,
     .signal = SIGTERM,
     .expect = Expect::EndedBySignal,
     .errFull = true},
    {.name = "SIGINT ends a handler stuck on a standard error nobody reads",
     .drainAfter = kHung,
     .zone = Zone::Hangs,
     .meddle = Meddle::SignalWhenStalled,
     .signal = SIGINT,
     .expect = Expect::EndedBySignal,
     .errFull = true},
    {.name = "SIGHUP ends a handler stuck on a standard error nobody reads",
     .drainAfter = kHung,
     .zone = Zone::Hangs,
     .meddle = Meddle::SignalWhenStalled,
     .signal = SIGHUP,
     .expect = Expect::EndedBySignal,
     .errFull = true},
    {.name = "SIGTERM blocked at exec stays blocked for a handler stuck on standard error",
     .blocked = {SIGTERM},
     .drainAfter = kHung,
     .zone = Zone::Hangs,
     .meddle = Meddle::SignalWhenStalled,
     .signal = SIGTERM,
     .expect = Expect::OutlastsSignal,
     .errFull = true},
    // As nohup starts a program.
    {.name = "SIGHUP ignored at exec stays ignored for a handler stuck on standard error",
     .ignored = {SIGHUP},
     .drainAfter = kHung,
     .zone = Zone::Hangs,
     .meddle = Meddle::SignalWhenStalled,
     .signal = SIGHUP,
     .expect = Expect::OutlastsSignal,
     .errFull = true},
};

// Whether `pid`, a child of this process, has ended; it is left to be waited for.
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Opens `fifo` for writing as soon as the process `pid` has opened it for reading, which it does
// inside the zone lookup, after arming the watchdog; its read then waits for data that never comes.
// Returns -1 when it has not within `limit`, or has ended without (left unreaped for the caller).
int openOnceRead(const std::string& fifo, pid_t pid, milliseconds limit) {
  const auto until = steady_clock::now() + limit;
  while (steady_clock::now() < until) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO) {
      return fd;
    }
    if (hasEnded(pid)) {
      return -1;
    }
    std::this_thread::sleep_for(milliseconds{1});
  }
  return -1;
}

class Watchdog : public testing::TestWithParam<Row> {};

TEST_P(Watchdog, EndsTheWaitOnlyWhenItIsOver) {
  const Row& row = GetParam();
  const std::string dir = hostile::makeTempDir();
  const std::string fifo = dir + "/zone";
  if (row.zone == Zone::Hangs) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
  }
  hostile::Prepared prepared{
      .args = {"--clone-url", "ssh://h/r", "--token-env", "T"},
      .env = {"T=tok", std::string("TZ=") + (row.zone == Zone::Hangs ? fifo : kEastNine)},
      .ignoredSignals = row.ignored,
      .blockedSignals = row.blocked,
      .pendingSignals = row.pending,
      .errFull = row.errFull,
      .drainAfter = row.drainAfter};
  int writer = -1;
  steady_clock::time_point signalled{};
  bool outlasted = false;
  if (row.meddle != Meddle::Nothing) {
    prepared.whileRunning = [&](pid_t pid) {
      if (row.meddle == Meddle::SignalAfterTheWait) {
        // Standard error is read only once this returns, and long after the signal.
        std::this_thread::sleep_for(kWait * 2);
        signalled = steady_clock::now();
        ::kill(pid, row.signal);
        return;
      }
      writer = openOnceRead(fifo, pid, kHung);
      if (writer < 0) {
        return;
      }
      signalled = steady_clock::now();
      // Standard error is read only once this returns, so it must return long before the line
      // is due: an ending brought about by the signals would otherwise look late.
      if (row.meddle == Meddle::SignalDuringWait) {
        for (int sent = 0; sent < 3; ++sent) {
          std::this_thread::sleep_for(milliseconds{sent == 0 ? 0 : 10});
          ::kill(pid, row.signal);
        }
      } else {
        std::this_thread::sleep_for(kWait * 3);
        ::kill(pid, row.signal);
        if (row.expect == Expect::OutlastsSignal) {
          // Long enough for a signal that ends the process to have ended it.
          std::this_thread::sleep_for(kWait * 2);
          outlasted = !hasEnded(pid);
          ::kill(pid, SIGKILL);
        }
      }
    };
  }

  for (int attempt = 1;; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const hostile::PreparedEnd ended = hostile::runPrepared(prepared, kHung);
    const std::time_t after = std::time(nullptr);
    if (writer >= 0) {
      ::close(writer);
    }
    ASSERT_EQ(ended.fault, "");
    ASSERT_FALSE(row.zone == Zone::Hangs && row.meddle != Meddle::Nothing && writer < 0)
        << "the zone's FIFO was never opened for reading";
    ASSERT_FALSE(ended.timedOut) << "still running after " << kHung.count() << " ms";
    if (row.expect == Expect::EndedBySignal) {
      EXPECT_EQ(ended.status, 128 + row.signal) << ended.err;
      break;
    }
    if (row.expect == Expect::OutlastsSignal) {
      EXPECT_TRUE(outlasted) << "ended by a signal it was started with blocked or ignored";
      EXPECT_EQ(ended.status, 128 + SIGKILL) << ended.err;
      break;
    }
    EXPECT_EQ(ended.status, 1);
    ASSERT_TRUE(e2e::isFatalLine(ended.err, kMessage)) << ended.err;
    if (row.drainAfter == milliseconds{0}) {
      EXPECT_LE(ended.took, hostile::kLineDue)
          << "the line ended " << ended.took.count() << " ms after the start";
    }
    if (row.expect == Expect::UtcAfterTheWait) {
      EXPECT_TRUE(hostile::stampedWithin(ended.err, 0, before, after)) << ended.err;
      // The signals began once the lookup was under way, so no earlier than the watchdog was
      // armed; an ending they brought about comes at once, not a good part of the wait later.
      EXPECT_GE(ended.errEnded - signalled, kWait / 2)
          << "the line came "
          << std::chrono::duration_cast<milliseconds>(ended.errEnded - signalled).count()
          << " ms after the first signal";
      break;
    }
    // A process that a loaded machine leaves unscheduled for the whole wait writes UTC where local
    // time answers; a row that expects local time gets three tries.
    const bool local = hostile::stampedWithin(ended.err, 9, before, after);
    if (local || attempt == 3) {
      EXPECT_TRUE(local) << ended.err << "is not in the zone's time";
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Watchdog, testing::ValuesIn(kRows), table::RowName{});

// The handler's own stack. Stepping the stack limit up from 1 KiB finds the lowest at which the
// process gets as far as the zone lookup, where the main stack has the least room left; a signal
// frame pushed there does not fit, and the process would end by SIGSEGV without its line. That
// holds for the static binary, which starts at the lowest limits. A dynamically linked one uses
// more stack before the lookup than in it (its loader's work at start among it), so any limit that
// lets it get there leaves room for the frame too; for it the row checks only the line.
TEST(WatchdogStack, WritesTheLineWhenTheLookupHangsWithTheStackNearlyUsedUp) {
#ifdef TOKENSTAMP_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer's own stack needs exceed every limit stepped here";
#endif
#ifdef TOKENSTAMP_COVERAGE_BUILD
  GTEST_SKIP() << "the coverage runtime writes its profile on the way out, deeper in the stack";
#endif
  if (e2e::underEmulation()) {
    GTEST_SKIP() << "the emulator runs on the limited stack too";
  }
  constexpr rlim_t kStep = 1024;
  constexpr rlim_t kHighest = 64 * kStep;
  // A few limits past the lowest that reaches the lookup, so that the one with the least room
  // left is among them whichever page the stack's start falls on.
  constexpr int kLimitsReached = 3;
  const std::string dir = hostile::makeTempDir();
  const std::string fifo = dir + "/zone";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
  int reached = 0;
  for (rlim_t limit = kStep; limit <= kHighest && reached < kLimitsReached; limit += kStep) {
    int writer = -1;
    hostile::Prepared prepared{
        .args = {"--clone-url", "ssh://h/r", "--token-env", "T"},
        // Bound at start, the handler's calls need no loader frames on whichever stack it runs.
        .env = {"T=tok", "TZ=" + fifo, "LD_BIND_NOW=1"},
        .limits = {{RLIMIT_STACK, limit}},
        .whileRunning = [&](pid_t pid) { writer = openOnceRead(fifo, pid, kHung); },
        .fixedLayout = true};
    const std::time_t before = std::time(nullptr);
    const hostile::PreparedEnd ended = hostile::runPrepared(prepared, kHung);
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(ended.fault, "");
    if (writer < 0) {
      continue;  // ended before the lookup: too little stack to get there
    }
    ::close(writer);
    ++reached;
    EXPECT_EQ(ended.status, 1) << "stack limit " << limit;
    EXPECT_TRUE(e2e::isFatalLine(ended.err, kMessage) &&
                hostile::stampedWithin(ended.err, 0, before, after))
        << "stack limit " << limit << ": " << ended.err;
  }
  EXPECT_GT(reached, 0) << "no limit up to " << kHighest << " let the process reach the lookup";
}

}  // namespace
