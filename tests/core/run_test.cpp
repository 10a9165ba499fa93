// The core called in-process, with the environment and the standard output of the test's choosing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/capture.hpp"
#include "table.hpp"
#include "text/gate.hpp"
#include "tokenstamp.hpp"

namespace {

constexpr std::string_view kCloneUrl = "https://git.example.com/team/repo.git";

// One call's two results: the bytes that reached descriptor 1 and the status returned, which is
// empty on success.
struct Outcome {
  std::string out;
  outcome::Status status;
};

// Takes the environment by value, so the null pointer that ends the array is added to a copy and
// the shared row stays as it is. An empty list thus becomes an array holding the null alone.
Outcome runWith(std::string_view cloneUrl, std::vector<const char*> environment) {
  environment.push_back(nullptr);
  Outcome outcome;
  outcome.out = capture::written(
      1, [&] { outcome.status = tokenstamp::run(cloneUrl, "GIT_TOKEN", environment.data()); });
  return outcome;
}

struct Row {
  const char* name;
  std::string_view cloneUrl;
  std::vector<const char*> environment;
  std::string out;
  // Empty when the row expects success.
  std::optional<outcome::Error> error;
};

const outcome::Error kNoToken{.message = "", .ending = outcome::Ending::Silent};

// Rows that expect an error also expect no output, so a partly written line would fail them.
const Row kRows[] = {
    {"token found",
     kCloneUrl,
     {"HOME=/", "GIT_TOKEN=abc"},
     "https://abc@git.example.com/team/repo.git\n",
     std::nullopt},
    {"no token ends without a word", kCloneUrl, {"HOME=/"}, "", kNoToken},
    {"empty token", kCloneUrl, {"GIT_TOKEN="}, "", kNoToken},
    {"missing token wins over a URL that is no URL", "not a URL\n", {}, "", kNoToken},
    {"refused URL comes back unchanged",
     "ssh://git@h/r",
     {"GIT_TOKEN=abc"},
     "",
     outcome::Error{.message = "URL scheme is not http(s)"}},
    {"URL without a host",
     "https:///r",
     {"GIT_TOKEN=abc"},
     "",
     outcome::Error{.message = "URL has no host"}},
};

class Run : public testing::TestWithParam<Row> {};

TEST_P(Run, PrintsTheLineOrReturnsWhyNot) {
  const Row& row = GetParam();
  const Outcome got = runWith(row.cloneUrl, row.environment);
  EXPECT_EQ(got.out, row.out);
  // Stops here on a mismatch, since the lines below read through both optionals once the row holds
  // an error.
  ASSERT_EQ(got.status.has_value(), row.error.has_value());
  if (row.error) {
    // Both messages go through the same rendering, so the row's plain text and the returned
    // message are compared in one form.
    EXPECT_EQ(text::render(got.status->message), text::render(row.error->message));
    EXPECT_EQ(got.status->ending, row.error->ending);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Run, testing::ValuesIn(kRows), table::RowName{});

}  // namespace
