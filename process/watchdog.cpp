#include "process/watchdog.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdlib>

#include "process/output.hpp"

namespace process {
namespace {

// Room for the handler's frame and the kernel's signal frame, which grows with the processor's
// register state: several KiB where wide vector registers are saved.
constexpr std::size_t kHandlerStackSize = std::size_t{64} * 1024;

// The handler runs on a stack of its own: the one it interrupts may be at its limit, and a signal
// frame pushed there would crash the process instead of ending it with its line.
alignas(16) std::array<std::byte, kHandlerStackSize> handlerStack;

const LogLine* fallbackLine = nullptr;
timer_t watchdogTimer{};

// A real-time signal that nothing else in the process uses: an alarm inherited across exec or a
// signal sent by another process cannot be mistaken for the timer, and the success path, which
// never arms it, leaves it at whatever it was.
int watchdogSignal() {
  return SIGRTMIN;
}

// The zone data has not answered in time: the C library may wait for ever in a read of a FIFO or
// of a file that blocks, and the lookup it is in can be neither cancelled nor returned to. Ending
// the process here, from the handler rather than through main, is the only way to keep the promise
// of a line within the wait; the line was formatted in UTC beforehand, and writing it and ending
// take only calls that are safe in a signal handler.
void onWatchdog(int /*signal*/) {
  writeAll(kStderr, fallbackLine->pieces());
  std::_Exit(1);
}

}  // namespace

bool armWatchdog(const LogLine& fallback, std::chrono::milliseconds wait) {
  fallbackLine = &fallback;
  const stack_t altStack{
      .ss_sp = handlerStack.data(), .ss_flags = 0, .ss_size = handlerStack.size()};
  if (::sigaltstack(&altStack, nullptr) != 0) {
    return false;
  }
  const int signal = watchdogSignal();
  struct sigaction action {};
  action.sa_handler = onWatchdog;
  action.sa_flags = SA_ONSTACK;
  sigfillset(&action.sa_mask);
  if (::sigaction(signal, &action, nullptr) != 0) {
    return false;
  }
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = signal;
  if (::timer_create(CLOCK_MONOTONIC, &event, &watchdogTimer) != 0) {
    return false;
  }
  // A parent may hand the signal over blocked; blocked, the timer would fire unheard.
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  // timespec's fields are long, 32 bits wide on a 32-bit target; a wait of seconds fits either way.
  const itimerspec once{
      .it_interval = {},
      .it_value = {.tv_sec = static_cast<decltype(timespec::tv_sec)>(seconds.count()),
                   .tv_nsec = static_cast<decltype(timespec::tv_nsec)>(
                       std::chrono::nanoseconds(wait - seconds).count())}};
  if (::sigprocmask(SIG_UNBLOCK, &own, nullptr) != 0 ||
      ::timer_settime(watchdogTimer, 0, &once, nullptr) != 0) {
    ::timer_delete(watchdogTimer);
    return false;
  }
  return true;
}

void disarmWatchdog() {
  // Deleting the timer stops it; a signal it raised before is delivered before this returns,
  // since the signal is not blocked.
  ::timer_delete(watchdogTimer);
}

}  // namespace process
