#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace outcome {

// Either a value or the error that prevented it. A module may carry an error of its own (the URL
// parser's fault), which becomes an outcome::Error where the program turns it into a message.
template <class T, class E>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(E error) : state_(std::move(error)) {}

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
