#pragma once

#include <optional>

#include "outcome/result.hpp"
#include "text/message.hpp"

namespace outcome {

// How a failure ends the process, decided where the failure is found and carried out by main
// alone. Each way has one status, so no number stands for more than itself.
enum class Ending {
  // The dated fatal line with the message on standard error, then status 1: every ordinary fault.
  FatalLine,
  // The message alone on standard error, then status 3: a help topic that the help command
  // cannot match.
  TopicText,
  // Status 1 without a word: no token, so nothing is worth reporting about the URL.
  Silent,
};

// A failure travels outward as a value. Its message stays in parts until it is written, so that
// the gate (text/gate.hpp) can tell the program's words from the input they quote.
struct Error {
  text::Message message;
  Ending ending = Ending::FatalLine;
};

// Success is the empty optional.
using Status = std::optional<Error>;

// Either a value or the error that prevented it; an Error unless a module says otherwise.
template <class T, class E = Error>
class Result;

}  // namespace outcome
