#include "hostile/launch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "e2e/spawn.hpp"
#include "needs.hpp"

namespace hostile {
namespace {

// Only async-signal-safe calls between fork and execve: the test may run other threads.
[[noreturn]] void becomeBinary(const Launch& launch, int errEnd, int reportEnd, const char* program,
                               char** argv, char** envp) {
  if (launch.stdoutFd >= 0) {
    ::dup2(launch.stdoutFd, 1);
  } else {
    ::close(1);
  }
  ::dup2(errEnd, 2);
  struct sigaction action {};
  action.sa_handler = launch.sigpipe == Sigpipe::Ignored ? SIG_IGN : SIG_DFL;
  ::sigaction(SIGPIPE, &action, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  if (launch.sigpipe == Sigpipe::Blocked) {
    sigaddset(&mask, SIGPIPE);
  }
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (launch.fileSizeLimit) {
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &action, nullptr);
    const rlimit limit{.rlim_cur = *launch.fileSizeLimit, .rlim_max = *launch.fileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (launch.addressSpaceLimit) {
    const rlimit limit{.rlim_cur = *launch.addressSpaceLimit,
                       .rlim_max = *launch.addressSpaceLimit};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  ::execve(program, argv, envp);
  const int failure = errno;
  // The parent reads a short report as a failed start; there is nothing more to do here.
  [[maybe_unused]] const ssize_t reported = ::write(reportEnd, &failure, sizeof failure);
  ::_exit(127);
}

}  // namespace

Ended runBinary(const Launch& launch, std::chrono::milliseconds limit) {
  std::vector<std::string> argvTexts{"tokenstamp"};
  argvTexts.insert(argvTexts.end(), launch.args.begin(), launch.args.end());
  argvTexts = e2e::commandLine(argvTexts);
  const std::string program =
      e2e::underEmulation() ? needs::findOnPath(argvTexts.front()) : std::string(TOKENSTAMP_BINARY);
  std::vector<char*> argv = e2e::cStrings(argvTexts);
  // cStrings points into its argument, which must outlive the exec.
  const std::vector<std::string> env = e2e::binaryEnvironment(launch.env);
  std::vector<char*> envp = e2e::cStrings(env);
  std::array<int, 2> errPipe{-1, -1};
  std::array<int, 2> reportPipe{-1, -1};
  if (::pipe2(errPipe.data(), O_CLOEXEC) != 0 || ::pipe2(reportPipe.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    becomeBinary(launch, errPipe[1], reportPipe[1], program.c_str(), argv.data(), envp.data());
  }
  ::close(errPipe[1]);
  ::close(reportPipe[1]);

  Ended ended;
  std::array<char, 65536> buffer{};
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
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
  ::close(errPipe[0]);
  ended.status = e2e::waitStatus(pid);
  int failure = 0;
  ended.execFailed = ::read(reportPipe[0], &failure, sizeof failure) == sizeof failure;
  ::close(reportPipe[0]);
  return ended;
}

std::string makeTempDir() {
  std::string pattern = testing::TempDir() + "tokenstamp-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}

}  // namespace hostile
