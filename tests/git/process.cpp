#include "git/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "e2e/spawn.hpp"

namespace gitclient {
namespace {

int spawn(const std::vector<std::string>& argv, char* const* envp,
          const std::filesystem::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args = e2e::cStrings(argv);
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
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
  Ran ran;
  ran.status = e2e::waitStatus(spawn(bounded, envp.data(), log));
  std::ifstream in(log, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  ran.output = text.str();
  return ran;
}

Background startBackground(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  return Background{spawn(argv, environ, log)};
}

void Background::stop() {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    e2e::waitStatus(pid);
    pid = -1;
  }
}

}  // namespace gitclient
