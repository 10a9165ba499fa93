#include "process/watchdog.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "process/output.hpp"

namespace process {
namespace {

// Room for the handler's own frames (writeAll and the calls it makes), above the kernel's signal
// frame, whose size depends on the processor's register state.
constexpr std::size_t kHandlerFrames = std::size_t{16} * 1024;
// The signal frame's size as the C library defined it before asking the kernel; used where the
// kernel reports no minimum (as under an emulator that does not pass it on).
constexpr std::size_t kFallbackSignalFrame = 8192;

std::array<std::string_view, kMaxPieces> fallbackLine{};
timespec deadline{};
// Set before the handler is installed and cleared once the timer is stopped: a signal of the
// timer's kind outside that span, sent by another process or left behind, finds nothing to do.
volatile sig_atomic_t armed = 0;
void* handlerStack = nullptr;
std::size_t handlerStackSize = 0;

bool pastDeadline() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// The zone data has not answered in time: the C library may wait for ever in a read of a FIFO or
// of a file that blocks, and the lookup it is in can be neither cancelled nor returned to. Ending
// the process here, from the handler rather than through main, is the only way to keep the promise
// of a line within the wait; the line was formatted in UTC beforehand, and writing it and ending
// take only calls that are safe in a signal handler.
//
// Nothing about the signal itself tells the timer apart from a SIGALRM that another process sent
// or that was left pending across exec (both may carry the kernel's own code), so the clock
// decides: before the deadline the handler returns, and the interrupted lookup goes on.
void onAlarm(int /*signal*/) {
  const int interrupted = errno;
  if (armed != 0 && pastDeadline()) {
    writeAll(kStderr, fallbackLine);
    std::_Exit(1);
  }
  errno = interrupted;
}

// The handler runs on a stack of its own: the one it interrupts may be at its limit, and a signal
// frame pushed there would crash the process instead of ending it with its line. It is mapped only
// here, on the error path, so that a run that never arms the watchdog does not pay for it.
bool setUpHandlerStack() {
  if (handlerStack == nullptr) {
    const long reported = ::sysconf(_SC_SIGSTKSZ);
    const std::size_t frame =
        reported > 0 ? static_cast<std::size_t>(reported) : kFallbackSignalFrame;
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t unit = page > 0 ? static_cast<std::size_t>(page) : 4096;
    const std::size_t size = (frame + kHandlerFrames + unit - 1) / unit * unit;
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) {
      return false;
    }
    handlerStack = mapped;
    handlerStackSize = size;
  }
  const stack_t altStack{.ss_sp = handlerStack, .ss_flags = 0, .ss_size = handlerStackSize};
  return ::sigaltstack(&altStack, nullptr) == 0;
}

}  // namespace

bool armWatchdog(const std::array<std::string_view, kMaxPieces>& fallback,
                 std::chrono::milliseconds wait) {
  if (!setUpHandlerStack()) {
    return false;
  }
  fallbackLine = fallback;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  // A timer value of zero would stop the timer rather than fire it at once.
  const auto micros =
      std::max(std::chrono::microseconds{1},
               std::chrono::duration_cast<std::chrono::microseconds>(wait - seconds));
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += seconds.count();
  deadline.tv_nsec += static_cast<long>(micros.count()) * 1000;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  armed = 1;

  struct sigaction action {};
  action.sa_handler = onAlarm;
  // Restarted, the zone lookup that a signal before the deadline interrupts goes on as if nothing
  // had happened, instead of failing with EINTR.
  action.sa_flags = SA_ONSTACK | SA_RESTART;
  // The handler's write may wait on a reader that has stalled: whoever started the process must
  // still be able to end it by the usual signals, not only by SIGKILL.
  sigfillset(&action.sa_mask);
  sigdelset(&action.sa_mask, SIGTERM);
  sigdelset(&action.sa_mask, SIGINT);
  sigdelset(&action.sa_mask, SIGHUP);
  // A parent may hand the signal over blocked; blocked, the timer would fire unheard. A SIGALRM
  // pending from before is delivered as soon as it is unblocked, and the handler returns.
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, SIGALRM);
  // An interval timer queues no signal of its own, so it works under RLIMIT_SIGPENDING 0 too. It
  // fires once: it counts on the clock that the deadline was read from, and from after that read,
  // so when it fires the handler finds the deadline passed and never returns to wait for another.
  const itimerval timer{.it_interval = {},
                        .it_value = {.tv_sec = static_cast<time_t>(seconds.count()),
                                     .tv_usec = static_cast<suseconds_t>(micros.count())}};
  if (::sigaction(SIGALRM, &action, nullptr) != 0 ||
      ::sigprocmask(SIG_UNBLOCK, &own, nullptr) != 0 ||
      ::setitimer(ITIMER_REAL, &timer, nullptr) != 0) {
    armed = 0;
    return false;
  }
  return true;
}

void disarmWatchdog() {
  const itimerval stopped{};
  ::setitimer(ITIMER_REAL, &stopped, nullptr);
  armed = 0;
}

}  // namespace process
