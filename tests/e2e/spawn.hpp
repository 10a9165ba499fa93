#pragma once

#include <string>
#include <vector>

#include "e2e/run.hpp"
#include "launcher/launcher.hpp"

// What only Linux's harnesses need besides the runs of e2e/run.hpp: the child as the launcher
// starts it, and the emulator of a cross build.
namespace e2e {

// The environment a run of the binary gets: `env` exactly, and in a coverage build after it the one
// variable that says where the binary writes its profile, so that no lookup in `env` sees it first.
std::vector<std::string> binaryEnvironment(const std::vector<std::string>& env);

// Whether the binary runs under an emulator (a cross build's tests).
bool underEmulation();

// What to start for `argv` (program name first): the binary itself, or the emulator told to run
// the binary under that program name.
std::vector<std::string> commandLine(const std::vector<std::string>& argv);

// Whether the emulator would hand the binary a different environment than `env`: qemu's user mode
// rebuilds it, keeping one entry per name and dropping entries without "=". Always false natively.
bool emulationAltersEnvironment(const std::vector<std::string>& env);

// How to start the built binary with `argv` (program name first) and the environment that
// binaryEnvironment makes of `env`, under the emulator where there is one; the caller adds where
// the output goes and the other settings of its harness.
launcher::Child binaryChild(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env);

// A null-terminated array of pointers to `texts`, as the spawn and exec calls take it.
std::vector<char*> cStrings(const std::vector<std::string>& texts);
// The pointers would outlive a temporary.
std::vector<char*> cStrings(std::vector<std::string>&& texts) = delete;

// Waits for `pid` to end: its exit status, or 128 + the signal that ended it.
int waitStatus(int pid);

}  // namespace e2e
