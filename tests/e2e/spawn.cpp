#include "e2e/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace e2e {
namespace {

void drain(std::array<int, 2> fds, std::array<std::string*, 2> sinks) {
  std::array<pollfd, 2> watched{pollfd{fds[0], POLLIN, 0}, pollfd{fds[1], POLLIN, 0}};
  int open = 0;
  for (const pollfd& p : watched) {
    open += p.fd >= 0 ? 1 : 0;
  }
  std::array<char, 65536> buffer{};
  while (open > 0) {
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("poll failed");
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) {
        continue;
      }
      const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(watched[i].fd);
        watched[i].fd = -1;
        --open;
      }
    }
  }
}

// The words that run a binary of the target's architecture on this machine: none for a native
// build, the emulator and its options for a cross build.
const std::vector<std::string>& emulator() {
  static const std::vector<std::string> words{
#include "emulator.inc"
  };
  return words;
}

}  // namespace

// What to start for `argv`: the binary itself, or the emulator told to run the binary with the
// program name that `argv` gives.
std::vector<std::string> commandLine(const std::vector<std::string>& argv) {
  if (emulator().empty()) {
    return argv;
  }
  std::vector<std::string> words = emulator();
  words.insert(words.end(), {"-0", argv.empty() ? std::string() : argv.front(), TOKENSTAMP_BINARY});
  if (!argv.empty()) {
    words.insert(words.end(), argv.begin() + 1, argv.end());
  }
  return words;
}

std::vector<std::string> binaryEnvironment(const std::vector<std::string>& env) {
  std::vector<std::string> full = env;
#ifdef TOKENSTAMP_PASS_PROFILE_FILE
  if (const char* profile = std::getenv("LLVM_PROFILE_FILE"); profile != nullptr) {
    full.push_back(std::string("LLVM_PROFILE_FILE=").append(profile));
  }
#endif
  return full;
}

bool underEmulation() {
  return !emulator().empty();
}

bool emulationAltersEnvironment(const std::vector<std::string>& env) {
  if (!underEmulation()) {
    return false;
  }
  std::vector<std::string_view> names;
  for (const std::string& entry : env) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      return true;
    }
    const std::string_view name = std::string_view(entry).substr(0, equals);
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      return true;
    }
    names.push_back(name);
  }
  return false;
}

std::vector<char*> cStrings(const std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (const std::string& text : texts) {
    result.push_back(
        const_cast<char*>(text.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
  result.push_back(nullptr);
  return result;
}

int waitStatus(int pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

Outcome runTool(const Invocation& invocation) {
  std::array<int, 2> outPipe{-1, -1};
  std::array<int, 2> errPipe{-1, -1};
  if (::pipe2(outPipe.data(), O_CLOEXEC) != 0 || ::pipe2(errPipe.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // With merged streams both descriptors share the capturing pipe, so the order of writes is
  // exactly what a terminal would show.
  const int errTarget = invocation.mergeStreams ? outPipe[1] : errPipe[1];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  switch (invocation.stdoutMode) {
    case Stdout::Captured:
    case Stdout::BrokenPipe:
      posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
      break;
    case Stdout::Closed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
  }
  posix_spawn_file_actions_adddup2(&actions, errTarget, 2);
  if (invocation.stdoutMode == Stdout::BrokenPipe) {
    ::close(outPipe[0]);
    outPipe[0] = -1;
  }

  // The child starts with default signal actions (SIGPIPE included) and nothing blocked, whatever
  // the test runner did to its own.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const std::vector<std::string> command = commandLine(invocation.argv);
  std::vector<char*> argv = cStrings(command);
  // cStrings points into its argument, which must outlive the spawn.
  const std::vector<std::string> env = binaryEnvironment(invocation.env);
  std::vector<char*> envp = cStrings(env);
  pid_t pid = 0;
  const char* program = underEmulation() ? command.front().c_str() : TOKENSTAMP_BINARY;
  const int spawned =
      ::posix_spawnp(&pid, program, &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (spawned != 0) {
    throw std::runtime_error("posix_spawn failed");
  }

  Outcome outcome;
  drain({outPipe[0], errPipe[0]}, {&outcome.out, &outcome.err});
  outcome.status = waitStatus(pid);
  return outcome;
}

Outcome runTool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  Invocation invocation{.argv = {"tokenstamp"}, .env = env};
  invocation.argv.insert(invocation.argv.end(), args.begin(), args.end());
  return runTool(invocation);
}

bool isFatalLine(const std::string& line, const std::string& message) {
  static constexpr std::string_view kShape = "dddd/dd/dd dd:dd:dd ";
  const std::string body = message.ends_with('\n') ? message : message + '\n';
  if (line.size() != kShape.size() + body.size()) {
    return false;
  }
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (kShape[i] == 'd' ? !digit : line[i] != kShape[i]) {
      return false;
    }
  }
  return line.compare(kShape.size(), body.size(), body) == 0;
}

}  // namespace e2e
