#include "launcher/launcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace launcher {
namespace {

// Both ends of a pipe, closed when still open at the end of their scope.
struct Pipe {
  std::array<int, 2> ends{-1, -1};

  Pipe() {
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
  int reading() const { return ends[0]; }
  int writing() const { return ends[1]; }
  void closeEnd(std::size_t end) {
    if (ends.at(end) >= 0) {
      ::close(ends.at(end));
      ends.at(end) = -1;
    }
  }
};

// The pipes a run needs: output and error for what the test reads, report for a failed execve.
struct Pipes {
  Pipe out;
  Pipe err;
  Pipe report;
};

// Moves `fd` onto `target`, which must end up open without close-on-exec.
void place(int fd, int target) {
  if (fd == target) {
    ::fcntl(fd, F_SETFD, 0);
  } else {
    ::dup2(fd, target);
  }
}

void setLimit(int resource, rlim_t value) {
  const rlimit limit{.rlim_cur = value, .rlim_max = value};
  ::setrlimit(resource, &limit);
}

// Ends a child that could not become the program, telling the parent why through the report
// pipe; the parent reads a short report as a failed start.
[[noreturn]] void giveUp(const Pipes& pipes) {
  const int failure = errno;
  [[maybe_unused]] const ssize_t reported =
      ::write(pipes.report.writing(), &failure, sizeof failure);
  ::_exit(127);
}

void placeOutput(const Child& child, const Pipes& pipes) {
  switch (child.output) {
    case Output::Captured:
    case Output::BrokenPipe:
      place(pipes.out.writing(), 1);
      break;
    case Output::Closed:
      ::close(1);
      break;
    case Output::Descriptor:
      place(child.stdoutFd, 1);
      break;
    case Output::File: {
      const int fd = ::open(child.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) {
        giveUp(pipes);
      }
      place(fd, 1);
      break;
    }
  }
  if (child.mergeStreams) {
    if (::dup2(1, 2) < 0) {
      ::close(2);
    }
  } else {
    place(pipes.err.writing(), 2);
  }
}

// Every signal starts with its default action and none is blocked, whatever the test runner did
// to its own, except for the broken-pipe signal that the child asks for.
void resetSignals(Sigpipe sigpipe) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    ::sigaction(signal, &action, nullptr);  // fails harmlessly for those that cannot be caught
  }
  action.sa_handler = sigpipe == Sigpipe::Ignored ? SIG_IGN : SIG_DFL;
  ::sigaction(SIGPIPE, &action, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  if (sigpipe == Sigpipe::Blocked) {
    sigaddset(&mask, SIGPIPE);
  }
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
}

void setLimits(const Child& child) {
  if (child.fileSizeLimit) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    setLimit(RLIMIT_FSIZE, *child.fileSizeLimit);
  }
  if (child.addressSpaceLimit) {
    setLimit(RLIMIT_AS, *child.addressSpaceLimit);
  }
}

// Only async-signal-safe calls between fork and execve: the test may run other threads.
[[noreturn]] void become(const Child& child, const Pipes& pipes, char** argv, char** envp) {
  if (!child.controllingTerminal.empty()) {
    // The first terminal that a new session's leader opens becomes its controlling terminal, and
    // stays so after the descriptor is closed.
    ::setsid();
    ::close(::open(child.controllingTerminal.c_str(), O_RDWR));
  }
  const int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  place(empty, 0);
  placeOutput(child, pipes);
  resetSignals(child.sigpipe);
  setLimits(child);
  ::execve(child.program.c_str(), argv, envp);
  giveUp(pipes);
}

pid_t spawn(const Child& child, Pipes& pipes) {
  std::vector<char*> argv = cStrings(child.argv);
  std::vector<char*> envp = cStrings(child.env);
  // The reading end goes before the child exists: closed only after the fork, it could still take
  // a child's quick write, and the pipe would not be broken for it.
  if (child.output == Output::BrokenPipe) {
    pipes.out.closeEnd(0);
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    become(child, pipes, argv.data(), child.inheritEnvironment ? ::environ : envp.data());
  }
  pipes.out.closeEnd(1);
  pipes.err.closeEnd(1);
  pipes.report.closeEnd(1);
  return pid;
}

bool execFailed(Pipes& pipes) {
  int failure = 0;
  const bool failed = ::read(pipes.report.reading(), &failure, sizeof failure) == sizeof failure;
  pipes.report.closeEnd(0);
  return failed;
}

// Reads both pipes until they close, or until the deadline passes (then false).
bool drain(Pipes& pipes, std::array<std::string*, 2> sinks,
           std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::array<Pipe*, 2> sources{&pipes.out, &pipes.err};
  std::array<pollfd, 2> watched{pollfd{pipes.out.reading(), POLLIN, 0},
                                pollfd{pipes.err.reading(), POLLIN, 0}};
  std::array<char, 65536> buffer{};
  while (watched[0].fd >= 0 || watched[1].fd >= 0) {
    int wait = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return false;
      }
      wait = static_cast<int>(left.count());
    }
    if (::poll(watched.data(), watched.size(), wait) <= 0) {
      continue;
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched.at(i).fd < 0 || watched.at(i).revents == 0) {
        continue;
      }
      const ssize_t got = ::read(watched.at(i).fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks.at(i)->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        sources.at(i)->closeEnd(0);
        watched.at(i).fd = -1;
      }
    }
  }
  return true;
}

}  // namespace

Ran run(const Child& child) {
  Pipes pipes;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (child.timeLimit) {
    deadline = std::chrono::steady_clock::now() + *child.timeLimit;
  }
  const pid_t pid = spawn(child, pipes);
  Ran ran;
  if (!drain(pipes, {&ran.out, &ran.err}, deadline)) {
    ran.timedOut = true;
    ::kill(pid, SIGKILL);
  }
  ran.status = waitStatus(pid);
  ran.execFailed = execFailed(pipes);
  return ran;
}

pid_t start(const Child& child) {
  Pipes pipes;
  const pid_t pid = spawn(child, pipes);
  if (execFailed(pipes)) {
    waitStatus(pid);
    throw std::runtime_error("cannot start " + child.program);
  }
  return pid;
}

std::vector<char*> cStrings(const std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (const std::string& text : texts) {
    result.push_back(const_cast<char*>(text.c_str()));
  }
  result.push_back(nullptr);
  return result;
}

int waitStatus(pid_t pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace launcher
