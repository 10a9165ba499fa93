#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace process {

// What the process was started with, as the program reads it on every system: UTF-8 text.
struct Start {
  std::vector<std::string_view> args;  // the argument vector, program name first; never empty
  // The environment, a null-terminated NAME=value array in the order received; for
  // findVariable (process/environment.hpp).
  const char* const* environment = nullptr;
  // Why the arguments could not be read as text, in the words of the fatal line; empty when they
  // could, as always on Linux.
  std::string fault;
};

}  // namespace process
