/*
 * Turns a program name, arguments and environment into a child process description, and runs it
 * for the portable tests. `runTool` gets that description from `binaryChild`, adds the output
 * settings, and hands it to the launcher, whose result it repacks as an `Outcome`. The emulator's
 * word list decides the path: when it is empty the binary starts directly, otherwise the command
 * line and the program to start both come from that list.
 */
#include "e2e/spawn.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "needs.hpp"

namespace e2e {
namespace {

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
  // With emulator words {"emu", "-x"} and `argv` {"tool", "--a"}, the result is emu -x -0 tool
  // <binary> --a. An empty `argv` still passes an empty name, because -0 takes a value.
  words.insert(words.end(), {"-0", argv.empty() ? std::string() : argv.front(), TOKENSTAMP_BINARY});
  // `begin() + 1` would be out of range on an empty vector.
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
  // The views point into the strings of `env`, so the loop must take its entries by reference, not
  // by copy.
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
  return launcher::cStrings(texts);
}

int waitStatus(int pid) {
  return launcher::waitStatus(pid);
}

launcher::Child binaryChild(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env) {
  launcher::Child child{.argv = commandLine(argv), .env = binaryEnvironment(env)};
  // `front()` is reached only under emulation, where the emulator's words make `argv` non-empty;
  // natively `argv` may be empty.
  child.program =
      underEmulation() ? needs::findOnPath(child.argv.front()) : std::string(TOKENSTAMP_BINARY);
  return child;
}

Outcome runTool(const Invocation& invocation) {
  static constexpr auto output = [](Stdout mode) {
    switch (mode) {
      case Stdout::BrokenPipe:
        return launcher::Output::BrokenPipe;
      case Stdout::Closed:
        return launcher::Output::Closed;
      case Stdout::Captured:
        break;
    }
    return launcher::Output::Captured;
  };
  launcher::Child child = binaryChild(invocation.argv, invocation.env);
  child.output = output(invocation.stdoutMode);
  child.mergeStreams = invocation.mergeStreams;
  const launcher::Ran ran = launcher::run(child);
  // Throwing keeps a failed start from passing for an exit status of the tool.
  if (ran.execFailed) {
    throw std::runtime_error("cannot start the binary");
  }
  return Outcome{.out = ran.out, .err = ran.err, .status = ran.status};
}

}  // namespace e2e
