/*
 * Turns a Launch into the launcher's own description of a child, runs that child to its end and
 * copies the result into an Ended; a helper makes scratch directories.
 */
#include "hostile/launch.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "e2e/spawn.hpp"

namespace hostile {

Ended runBinary(const Launch& launch, std::chrono::milliseconds limit) {
  std::vector<std::string> argv{"tokenstamp"};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  launcher::Child child = e2e::binaryChild(argv, launch.env);
  child.output = launch.stdoutFd >= 0 ? launcher::Output::Descriptor : launcher::Output::Closed;
  child.stdoutFd = launch.stdoutFd;
  child.sigpipe = launch.sigpipe;
  child.fileSizeLimit = launch.fileSizeLimit;
  child.addressSpaceLimit = launch.addressSpaceLimit;
  child.timeLimit = limit;
  launcher::Ran ran = launcher::run(child);
  return Ended{.err = std::move(ran.err),
               .status = ran.status,
               .execFailed = ran.execFailed,
               .timedOut = ran.timedOut};
}

std::string makeTempDir() {
  // mkdtemp replaces the six X characters in place, so the string must be writable and afterwards
  // holds the path returned; nothing here removes the directory.
  std::string pattern = testing::TempDir() + "tokenstamp-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}

}  // namespace hostile
