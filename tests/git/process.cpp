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

namespace gitclient {
namespace {

std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (const std::string& text : texts) {
    result.push_back(
        const_cast<char*>(text.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
  result.push_back(nullptr);
  return result;
}

int spawn(const std::vector<std::string>& argv, char* const* envp,
          const std::filesystem::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args = pointers(argv);
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  return pid;
}

int waitFor(int pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace

Ran runBounded(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& log, int seconds) {
  // The kill comes from outside: a client waiting at a prompt is stopped however it waits.
  std::vector<std::string> bounded = {"timeout", "-k", "5", std::to_string(seconds)};
  bounded.insert(bounded.end(), argv.begin(), argv.end());
  std::vector<char*> envp = pointers(env);
  Ran ran;
  ran.status = waitFor(spawn(bounded, envp.data(), log));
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
    waitFor(pid);
    pid = -1;
  }
}

}  // namespace gitclient
