#pragma once

#include <string>
#include <vector>

#include "e2e/run.hpp"

namespace e2e {

// A run with the arguments and environment entries as Windows hands them over, UTF-16, so that a
// row can give what no UTF-8 can stand for (a lone surrogate).
struct WideInvocation {
  std::vector<std::wstring> argv{};  // program name first
  std::vector<std::wstring> env{};   // the entries of the block, in order; no inherited variables
  bool mergeStreams = false;
  Stdout stdoutMode = Stdout::Captured;
  // A file for standard output instead of a pipe (a Windows path, such as wine's drive Z for
  // this machine's own files); empty for the pipe that `stdoutMode` says.
  std::wstring stdoutFile{};
  // Standard output is a pipe of a small buffer that this side set never to block, as a parent
  // may hand it over: a write finds no room whenever the reader is behind.
  bool stdoutNeverBlocks = false;
};

Outcome runTool(const WideInvocation& invocation);

}  // namespace e2e
