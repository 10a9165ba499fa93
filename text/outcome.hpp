#pragma once

#include <optional>

#include "text/gate.hpp"
#include "text/result.hpp"

namespace outcome {

// A failure travels outward as a value. Its message stays in parts until it is written, so that
// the gate (text/gate.hpp) can tell the program's words from the input they quote. An exitStatus of
// 0 marks an ordinary error; any other value asks the run flow to end the process with that status
// instead of the fatal log line.
struct Error {
  text::Message message;
  int exitStatus = 0;

  [[nodiscard]] bool exitCoded() const { return exitStatus != 0; }
};

// Success is the empty optional.
using Status = std::optional<Error>;

// Either a value or the error that prevented it; an Error unless a module says otherwise.
template <class T, class E = Error>
class Result;

}  // namespace outcome
