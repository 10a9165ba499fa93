#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "e2e/run.hpp"

namespace e2e {

// Standard error: nothing, an exact text, or the fatal log line carrying a message.
struct Err {
  std::string text;
  bool fatal = false;
};

inline Err none() {
  return {};
}
inline Err exact(std::string text) {
  return {.text = std::move(text), .fatal = false};
}
inline Err fatal(std::string message) {
  return {.text = std::move(message), .fatal = true};
}

inline void expectOutcome(const Outcome& outcome, const std::string& out, const Err& err,
                          int status) {
  EXPECT_EQ(outcome.out, out);
  if (err.fatal) {
    EXPECT_TRUE(isFatalLine(outcome.err, err.text)) << outcome.err;
  } else {
    EXPECT_EQ(outcome.err, err.text);
  }
  EXPECT_EQ(outcome.status, status);
}

}  // namespace e2e
