#include "hostile/prepared.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  const int failure = errno;
  const std::size_t length = std::strlen(step);
  [[maybe_unused]] ssize_t sent = ::write(reportEnd, &failure, sizeof failure);
  sent = ::write(reportEnd, step, length);
  ::_exit(127);
}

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
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  for (const Limit& limit : prepared.limits) {
    const rlimit value{.rlim_cur = limit.value, .rlim_max = limit.value};
    if (::setrlimit(limit.resource, &value) != 0) {
      giveUp(reportEnd, "setrlimit");
    }
  }
  if (prepared.fixedLayout && ::personality(ADDR_NO_RANDOMIZE) < 0) {
    giveUp(reportEnd, "personality");
  }
  ::execve(plan.program, plan.argv, plan.envp);
  giveUp(reportEnd, "execve");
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

  PreparedEnd ended;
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
  ended.took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  ::close(errPipe[0]);
  ended.status = e2e::waitStatus(pid);
  int failure = 0;
  if (::read(reportPipe[0], &failure, sizeof failure) == sizeof failure) {
    const ssize_t got = ::read(reportPipe[0], buffer.data(), buffer.size());
    ended.fault = std::string(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0) + ": " +
                  std::strerror(failure);
  }
  ::close(reportPipe[0]);
  return ended;
}

bool mayMount() {
  return ::geteuid() == 0;
}

}  // namespace hostile
