/*
 * Forks a child that puts itself into a requested process state and then executes the binary,
 * while the parent times it and collects its standard error. The parent builds the strings and
 * pointer arrays before the fork, since the child must not allocate. Two pipes link the sides: one
 * carries standard error, the other brings back a failed setup step. The parent drains standard
 * error until it ends or the deadline passes, then reaps the child and only afterwards reads the
 * report.
 */
#include "hostile/prepared.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "e2e/spawn.hpp"
#include "needs.hpp"

namespace hostile {
namespace {

using std::chrono::milliseconds;

// Reports the step that failed and its errno to the parent, and ends the child.
[[noreturn]] void giveUp(int reportEnd, const char* step) {
  // errno is saved first because the writes below may overwrite it. The number goes before the
  // text, the order in which runPrepared reads them back.
  const int failure = errno;
  const std::size_t length = std::strlen(step);
  [[maybe_unused]] ssize_t sent = ::write(reportEnd, &failure, sizeof failure);
  sent = ::write(reportEnd, step, length);
  ::_exit(127);
}

// Holds borrowed pointers: they lead into locals of runPrepared and into the caller's Prepared,
// which must stay alive and unchanged until the fork has copied them.
struct ChildPlan {
  const Prepared& prepared;
  const char* program;
  char** argv;
  char** envp;
  std::vector<const char*> sources;
  std::vector<const char*> targets;
};

// Only async-signal-safe calls between fork and execve: the test may run other threads.
[[noreturn]] void becomeBinary(const ChildPlan& plan, int errEnd, int reportEnd) {
  const Prepared& prepared = plan.prepared;
  if (prepared.stdoutFd >= 0) {
    ::dup2(prepared.stdoutFd, 1);
  } else {
    ::close(1);
  }
  ::dup2(errEnd, 2);
  if (!plan.sources.empty() || prepared.traceFs) {
    if (::unshare(CLONE_NEWNS) != 0) {
      giveUp(reportEnd, "unshare");
    }
    // Nothing mounted here reaches the rest of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      giveUp(reportEnd, "making the mounts private");
    }
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
      if (::mount(plan.sources[i], plan.targets[i], nullptr, MS_BIND, nullptr) != 0) {
        giveUp(reportEnd, plan.targets[i]);
      }
    }
    struct stat ignored {};
    if (prepared.traceFs && ::stat("/sys/kernel/tracing/trace_pipe", &ignored) != 0 &&
        ::mount("nodev", kTraceDir, "tracefs", 0, nullptr) != 0) {
      giveUp(reportEnd, "mounting the trace file system");
    }
  }
  // execve keeps ignored signals ignored, so each disposition is set explicitly rather than
  // inherited from the test process.
  struct sigaction action {};
  for (int signal = 1; signal < NSIG; ++signal) {
    action.sa_handler = SIG_DFL;
    for (const int ignored : prepared.ignoredSignals) {
      if (ignored == signal) {
        action.sa_handler = SIG_IGN;
      }
    }
    ::sigaction(signal, &action, nullptr);  // fails harmlessly for SIGKILL, SIGSTOP and reserved
  }
  sigset_t mask;
  sigemptyset(&mask);
  for (const int blocked : prepared.blockedSignals) {
    sigaddset(&mask, blocked);
  }
  // A signal to be left pending must be in the mask before it is sent; unblocked, its default
  // action could end the child before execve.
  for (const int pending : prepared.pendingSignals) {
    sigaddset(&mask, pending);
  }
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  // Blocked signals stay pending across execve.
  for (const int pending : prepared.pendingSignals) {
    ::kill(::getpid(), pending);
  }
  for (const Limit& limit : prepared.limits) {
    const rlimit value{.rlim_cur = limit.value, .rlim_max = limit.value};
    if (::setrlimit(limit.resource, &value) != 0) {
      giveUp(reportEnd, "setrlimit");
    }
  }
  // The flag shapes address spaces set up later, so it takes effect at the execve below.
  if (prepared.fixedLayout && ::personality(ADDR_NO_RANDOMIZE) < 0) {
    giveUp(reportEnd, "personality");
  }
  ::execve(plan.program, plan.argv, plan.envp);
  giveUp(reportEnd, "execve");
}

// Fills the pipe that `writeEnd` leads into until a write would wait; returns the bytes written.
std::size_t fillPipe(int writeEnd) {
  const int flags = ::fcntl(writeEnd, F_GETFL);
  ::fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
  const std::array<char, 4096> filler{};
  std::size_t filled = 0;
  // A full pipe makes the non-blocking write return -1, which ends the loop: an empty pipe of
  // 65536 bytes takes sixteen chunks, and the result is 65536.
  for (ssize_t put = 0; (put = ::write(writeEnd, filler.data(), filler.size())) > 0;) {
    filled += static_cast<std::size_t>(put);
  }
  // The flag belongs to the open file, which the process shares: it must find the pipe blocking.
  ::fcntl(writeEnd, F_SETFL, flags);
  return filled;
}

}  // namespace

PreparedEnd runPrepared(const Prepared& prepared, milliseconds limit) {
  std::vector<std::string> argvTexts{"tokenstamp"};
  argvTexts.insert(argvTexts.end(), prepared.args.begin(), prepared.args.end());
  argvTexts = e2e::commandLine(argvTexts);
  const std::string program =
      e2e::underEmulation() ? needs::findOnPath(argvTexts.front()) : std::string(TOKENSTAMP_BINARY);
  std::vector<char*> argv = e2e::cStrings(argvTexts);
  const std::vector<std::string> env = e2e::binaryEnvironment(prepared.env);
  std::vector<char*> envp = e2e::cStrings(env);
  ChildPlan plan{.prepared = prepared,
                 .program = program.c_str(),
                 .argv = argv.data(),
                 .envp = envp.data(),
                 .sources = {},
                 .targets = {}};
  for (const Bind& bind : prepared.binds) {
    plan.sources.push_back(bind.source.c_str());
    plan.targets.push_back(bind.target.c_str());
  }
  std::array<int, 2> errPipe{-1, -1};
  std::array<int, 2> reportPipe{-1, -1};
  if (::pipe2(errPipe.data(), O_CLOEXEC) != 0 || ::pipe2(reportPipe.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Done before the fork, so the filler precedes whatever the child writes and can be cut off the
  // front by its length.
  const std::size_t filled = prepared.errFull ? fillPipe(errPipe[1]) : 0;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limit;
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    becomeBinary(plan, errPipe[1], reportPipe[1]);
  }
  ::close(errPipe[1]);
  ::close(reportPipe[1]);
  if (prepared.whileRunning) {
    prepared.whileRunning(pid);
  }

  PreparedEnd ended;
  // Until the drain starts, only the pipe's end is watched for: nothing is read.
  const auto drainAt = std::min(start + prepared.drainAfter, deadline);
  for (auto now = std::chrono::steady_clock::now(); now < drainAt;
       now = std::chrono::steady_clock::now()) {
    // With no events requested, poll still reports a hang-up, so an early end of the child cuts
    // this wait short.
    pollfd watched{.fd = errPipe[0], .events = 0, .revents = 0};
    // Rounded up: 0.4 ms left becomes 1 ms, where truncation would give a zero timeout and a busy
    // loop.
    const auto left = std::chrono::ceil<milliseconds>(drainAt - now);
    if (::poll(&watched, 1, static_cast<int>(left.count())) > 0) {
      break;
    }
  }
  std::array<char, 4096> buffer{};
  while (true) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ended.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd watched{.fd = errPipe[0], .events = POLLIN, .revents = 0};
    if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    const ssize_t got = ::read(errPipe[0], buffer.data(), buffer.size());
    if (got > 0) {
      ended.err.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ended.errEnded = std::chrono::steady_clock::now();
  ended.took = std::chrono::duration_cast<milliseconds>(ended.errEnded - start);
  // With 65536 filler bytes and 65600 read, the last 64 remain. The minimum covers a deadline that
  // struck before all the filler was drained, which leaves an empty text.
  ended.err.erase(0, std::min(filled, ended.err.size()));
  ::close(errPipe[0]);
  ended.status = e2e::waitStatus(pid);
  int failure = 0;
  // Both pipe ends are close-on-exec, so after a successful execve this read returns 0 and no
  // fault is recorded.
  if (::read(reportPipe[0], &failure, sizeof failure) == sizeof failure) {
    const ssize_t got = ::read(reportPipe[0], buffer.data(), buffer.size());
    ended.fault = std::string(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0) + ": " +
                  std::strerror(failure);
  }
  ::close(reportPipe[0]);
  return ended;
}

// Checks the effective user alone; if root lacks the right to mount, the failure shows up in the
// reported fault instead.
bool mayMount() {
  return ::geteuid() == 0;
}

}  // namespace hostile
