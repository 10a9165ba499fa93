#include "git/process.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "launcher/launcher.hpp"
#include "needs.hpp"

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

// Starts `argv` (looked up in PATH) with standard input empty and both output streams into `log`.
launcher::Child child(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  std::string program = needs::findOnPath(argv.front());
  if (program.empty()) {
    throw std::runtime_error("cannot start " + argv.front());
  }
  return launcher::Child{.program = std::move(program),
                         .argv = argv,
                         .output = launcher::Output::File,
                         .file = log.string(),
                         .mergeStreams = true};
}

}  // namespace

Ran runBounded(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& log, int seconds) {
  // The kill comes from outside: a client waiting at a prompt is stopped however it waits.
  std::vector<std::string> words = {"timeout", "-k", "5", std::to_string(seconds)};
  words.insert(words.end(), argv.begin(), argv.end());
  launcher::Child bounded = child(words, log);
  bounded.env = env;
  const Terminal terminal;
  bounded.controllingTerminal = terminal.path;
  const launcher::Ran done = launcher::run(bounded);
  if (done.execFailed) {
    throw std::runtime_error("cannot start " + bounded.program);
  }
  Ran ran;
  ran.status = done.status;
  ran.terminal = terminal.written();
  std::ifstream in(log, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  ran.output = text.str();
  return ran;
}

Background startBackground(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  launcher::Child background = child(argv, log);
  background.inheritEnvironment = true;
  return Background{launcher::start(background)};
}

void Background::stop() {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    launcher::waitStatus(pid);
    pid = -1;
  }
}

}  // namespace gitclient
