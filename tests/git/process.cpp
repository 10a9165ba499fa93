#include "git/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "e2e/spawn.hpp"

namespace gitclient {
namespace {

// Both ends of a fresh pseudo-terminal. The test keeps a descriptor of the terminal side open, so
// that what the child wrote there can still be read after the child has gone.
struct Terminal {
  int controller = -1;
  int keptOpen = -1;
  std::string path;

  Terminal() {
    controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::array<char, 128> name{};
    if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0 ||
        ::ptsname_r(controller, name.data(), name.size()) != 0) {
      throw std::runtime_error("cannot open a pseudo-terminal");
    }
    path = name.data();
    keptOpen = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keptOpen < 0) {
      throw std::runtime_error("cannot open " + path);
    }
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    ::close(keptOpen);
    ::close(controller);
  }

  std::string written() const {
    ::fcntl(controller, F_SETFL, ::fcntl(controller, F_GETFL) | O_NONBLOCK);
    std::string text;
    std::array<char, 4096> chunk{};
    ssize_t got = 0;
    while ((got = ::read(controller, chunk.data(), chunk.size())) > 0) {
      text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return text;
  }
};

int spawn(const std::vector<std::string>& argv, char* const* envp, const std::filesystem::path& log,
          const Terminal* terminal) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (terminal != nullptr) {
    // The first terminal that a new session's leader opens becomes its controlling terminal, and
    // stays so after the descriptor is closed.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, 3, terminal->path.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_addclose(&actions, 3);
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args = e2e::cStrings(argv);
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  return pid;
}

}  // namespace

Ran runBounded(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& log, int seconds) {
  // The kill comes from outside: a client waiting at a prompt is stopped however it waits.
  std::vector<std::string> bounded = {"timeout", "-k", "5", std::to_string(seconds)};
  bounded.insert(bounded.end(), argv.begin(), argv.end());
  std::vector<char*> envp = e2e::cStrings(env);
  const Terminal terminal;
  Ran ran;
  ran.status = e2e::waitStatus(spawn(bounded, envp.data(), log, &terminal));
  ran.terminal = terminal.written();
  std::ifstream in(log, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  ran.output = text.str();
  return ran;
}

Background startBackground(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  return Background{spawn(argv, environ, log, nullptr)};
}

void Background::stop() {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    e2e::waitStatus(pid);
    pid = -1;
  }
}

}  // namespace gitclient
