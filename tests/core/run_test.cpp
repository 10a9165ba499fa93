// The action called in-process, with the environment and the standard output of the test's
// choosing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/capture.hpp"
#include "cmdline/parser.hpp"
#include "table.hpp"
#include "text/gate.hpp"
#include "tokenstamp.hpp"

namespace {

constexpr std::string_view kCloneUrl = "https://git.example.com/team/repo.git";

// The application level's context after parsing `args`, as the front end hands it to the action.
class Level {
 public:
  explicit Level(std::vector<std::string_view> args) : args_(std::move(args)) {
    outcome::Result<cmdline::ParseResult> parsed = cmdline::parseArguments(app_.options, args_);
    if (!parsed.ok()) {
      throw std::runtime_error(text::render(parsed.error().message));
    }
    ctx_.root = &app_;
    ctx_.command = &app_;
    ctx_.parsed = std::move(parsed.value());
  }

  [[nodiscard]] const cmdline::Context& ctx() const { return ctx_; }

 private:
  cmdline::CommandDef app_ = tokenstamp::appDefinition();
  std::vector<std::string_view> args_;
  cmdline::Context ctx_{};
};

std::vector<std::string_view> options(std::string_view cloneUrl) {
  return {"--clone-url", cloneUrl, "--token-env", "GIT_TOKEN"};
}

struct Outcome {
  std::string out;
  outcome::Status status;
};

Outcome runWith(const std::vector<std::string_view>& args, std::vector<const char*> environment) {
  environment.push_back(nullptr);
  const Level level(args);
  Outcome outcome;
  outcome.out = capture::written(
      1, [&] { outcome.status = tokenstamp::run(level.ctx(), environment.data()); });
  return outcome;
}

struct Row {
  const char* name;
  std::vector<std::string_view> args;
  std::vector<const char*> environment;
  std::string out;
  std::optional<outcome::Error> error;
};

const outcome::Error kNoToken{.message = "", .exitStatus = 1};

const Row kRows[] = {
    {"token found",
     options(kCloneUrl),
     {"HOME=/", "GIT_TOKEN=abc"},
     "https://abc@git.example.com/team/repo.git\n",
     std::nullopt},
    {"no token asks for status 1 without a word", options(kCloneUrl), {"HOME=/"}, "", kNoToken},
    {"empty token", options(kCloneUrl), {"GIT_TOKEN="}, "", kNoToken},
    {"missing token wins over a URL that is no URL", options("not a URL\n"), {}, "", kNoToken},
    {"refused URL comes back unchanged",
     options("ssh://git@h/r"),
     {"GIT_TOKEN=abc"},
     "",
     outcome::Error{.message = "URL scheme is not http(s)"}},
    {"URL without a host",
     options("https:///r"),
     {"GIT_TOKEN=abc"},
     "",
     outcome::Error{.message = "URL has no host"}},
    {"the last value of each option is read",
     {"--token-env", "OTHER", "--clone-url", "https://old/", "--clone-url", kCloneUrl,
      "--token-env", "GIT_TOKEN"},
     {"OTHER=wrong", "GIT_TOKEN=abc"},
     "https://abc@git.example.com/team/repo.git\n",
     std::nullopt},
};

class Run : public testing::TestWithParam<Row> {};

TEST_P(Run, PrintsTheLineOrReturnsWhyNot) {
  const Row& row = GetParam();
  const Outcome got = runWith(row.args, row.environment);
  EXPECT_EQ(got.out, row.out);
  ASSERT_EQ(got.status.has_value(), row.error.has_value());
  if (row.error) {
    EXPECT_EQ(text::render(got.status->message), text::render(row.error->message));
    EXPECT_EQ(got.status->exitStatus, row.error->exitStatus);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Run, testing::ValuesIn(kRows), table::RowName{});

TEST(RunOutput, FailedWriteIsAnErrorThatHidesTheLine) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const int saved = ::dup(1);
  ::dup2(full, 1);
  ::close(full);
  const Level level(options(kCloneUrl));
  const char* environment[] = {"GIT_TOKEN=s3cr3t", nullptr};
  const outcome::Status status = tokenstamp::run(level.ctx(), environment);
  ::dup2(saved, 1);
  ::close(saved);

  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(text::render(status->message),
            "cannot write the URL to standard output: " + std::string(std::strerror(ENOSPC)));
  EXPECT_FALSE(status->exitCoded());
}

}  // namespace
