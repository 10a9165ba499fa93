#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace outcome {

// A failure travels outward as a value. An exitStatus of 0 marks an ordinary error; any other
// value asks the run flow to end the process with that status instead of the fatal log line.
struct Error {
  std::string message;
  int exitStatus = 0;

  [[nodiscard]] bool exitCoded() const { return exitStatus != 0; }
};

// Success is the empty optional.
using Status = std::optional<Error>;

// Either a value or the error that prevented it. A module may carry a lighter error of its own
// inside, as long as it becomes an Error where it leaves the module.
template <class T, class E = Error>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(E error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  [[nodiscard]] const T& value() const& {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  [[nodiscard]] T& value() & {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  [[nodiscard]] const E& error() const {
    assert(!ok());
    return *std::get_if<1>(&state_);
  }

 private:
  std::variant<T, E> state_;
};

}  // namespace outcome
