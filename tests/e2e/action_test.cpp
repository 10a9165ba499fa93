/*
 * Runs the built binary with both options given and checks standard output, standard error and
 * exit status together. One table covers the token lookup and the rewriting of the URL, where a
 * missing or empty token ends in silence with status 1. A second covers refused URLs, which end in
 * a fatal line instead. The last two tests make standard output itself fail, once by a broken pipe
 * and once by a closed descriptor.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/spawn.hpp"
#include "table.hpp"

namespace {

constexpr const char* kCloneUrl = "https://git.example.com/team/repo.git";

struct Row {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  e2e::Outcome expected;
};

// Passes both values through unchanged, so a row can hand over an empty name or a URL with a line
// feed in it.
std::vector<std::string> options(const std::string& cloneUrl, const std::string& envName) {
  return {"--clone-url", cloneUrl, "--token-env", envName};
}

// A missing or empty token: no output, no message, and only the status tells of the failure.
const e2e::Outcome kSilentFailure{.out = "", .err = "", .status = 1};

e2e::Outcome printed(const std::string& line) {
  return {.out = line + "\n", .err = "", .status = 0};
}

// An entry is split at its first equals sign: "GIT_TOKEN=dG9r==" gives the token "dG9r==", and
// "=abc" has an empty name with the value "abc". In the URL the token's ':', '@' and '/' are
// encoded, so "a:b@c/d" becomes "a%3Ab%40c%2Fd", while '=' stays as it is.
const Row kRows[] = {
    {"token found",
     options(kCloneUrl, "GIT_TOKEN"),
     {"GIT_TOKEN=abc"},
     printed("https://abc@git.example.com/team/repo.git")},
    {"variable absent", options(kCloneUrl, "GIT_TOKEN"), {"HOME=/"}, kSilentFailure},
    {"variable empty", options(kCloneUrl, "GIT_TOKEN"), {"GIT_TOKEN="}, kSilentFailure},
    {"first of two entries wins",
     options(kCloneUrl, "GIT_TOKEN"),
     {"GIT_TOKEN=first", "GIT_TOKEN=second"},
     printed("https://first@git.example.com/team/repo.git")},
    {"equals signs belong to the token",
     options(kCloneUrl, "GIT_TOKEN"),
     {"GIT_TOKEN=dG9r=="},
     printed("https://dG9r==@git.example.com/team/repo.git")},
    {"name differing in case does not match",
     options(kCloneUrl, "GIT_TOKEN"),
     {"git_token=abc"},
     kSilentFailure},
    {"empty name in an ordinary environment",
     options(kCloneUrl, ""),
     {"HOME=/", "GIT_TOKEN=abc"},
     kSilentFailure},
    {"empty name matches an entry that begins with equals",
     options(kCloneUrl, ""),
     {"=abc"},
     printed("https://abc@git.example.com/team/repo.git")},
    {"entries without equals and empty entries are passed over",
     options(kCloneUrl, "GIT_TOKEN"),
     {"JUNK", "", "GIT_TOKEN", "GIT_TOKEN=abc"},
     printed("https://abc@git.example.com/team/repo.git")},
    {"token is looked up before the URL is examined",
     options("not a URL at all\n", "GIT_TOKEN"),
     {},
     kSilentFailure},
    {"positional arguments after the options are ignored",
     {"--clone-url", kCloneUrl, "--token-env", "GIT_TOKEN", "extra", "--more"},
     {"GIT_TOKEN=abc"},
     printed("https://abc@git.example.com/team/repo.git")},
    {"token is percent-encoded",
     options(kCloneUrl, "GIT_TOKEN"),
     {"GIT_TOKEN=a:b@c/d"},
     printed("https://a%3Ab%40c%2Fd@git.example.com/team/repo.git")},
};

class Action : public testing::TestWithParam<Row> {};

TEST_P(Action, PrintsTheRewrittenUrlOrFailsSilently) {
  const Row& row = GetParam();
  // Duplicate names and entries without an equals sign are what some rows are about, so those rows
  // mean nothing where the environment does not arrive as given.
  if (e2e::emulationAltersEnvironment(row.env)) {
    GTEST_SKIP() << "the emulator keeps one entry per name and drops entries without '='";
  }
  EXPECT_EQ(e2e::runTool(row.args, row.env), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, Action, testing::ValuesIn(kRows), table::RowName{});

struct Rejected {
  const char* name;
  std::string cloneUrl;
  std::string message;
};

// The parse error quotes the URL with its line feed escaped: in the raw string, \n is a backslash
// and an n, not a line break.
const Rejected kRejected[] = {
    {"other scheme", "ssh://git@example.com/r.git", "URL scheme is not http(s)"},
    {"no scheme", "example.com/r.git", "URL scheme is not http(s)"},
    {"parse error", "https://example.com/r.git\n",
     R"(parse "https://example.com/r.git\n": url: invalid control character in URL)"},
    {"opaque URL", "https:example.com/r.git", "URL has no host"},
    {"no host before the path", "https:///r.git", "URL has no host"},
};

class RejectedUrl : public testing::TestWithParam<Rejected> {};

TEST_P(RejectedUrl, EndsInTheFatalLogLine) {
  const Rejected& row = GetParam();
  // The token is set because it is looked up first; without it each row would end silently before
  // its URL was examined.
  const e2e::Outcome outcome = e2e::runTool(options(row.cloneUrl, "GIT_TOKEN"), {"GIT_TOKEN=abc"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(e2e::isFatalLine(outcome.err, row.message)) << outcome.err;
  EXPECT_EQ(outcome.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, RejectedUrl, testing::ValuesIn(kRejected), table::RowName{});

TEST(ActionOutput, BrokenPipeEndsTheProcessBySignal) {
  // The full invocation is spelled out because the shorthand taking arguments and environment
  // cannot choose the mode of standard output.
  const e2e::Outcome outcome =
      e2e::runTool({.argv = {"tokenstamp", "--clone-url", kCloneUrl, "--token-env", "GIT_TOKEN"},
                    .env = {"GIT_TOKEN=abc"},
                    .stdoutMode = e2e::Stdout::BrokenPipe});
  // Death by signal is reported as 128 plus its number, so 141 where SIGPIPE is 13. The process
  // ends inside the write and has no chance to log a fatal line.
  EXPECT_EQ(outcome.status, 128 + SIGPIPE);
  EXPECT_EQ(outcome.err, "");
}

TEST(ActionOutput, FailedWriteIsAFailure) {
  const e2e::Outcome outcome =
      e2e::runTool({.argv = {"tokenstamp", "--clone-url", kCloneUrl, "--token-env", "GIT_TOKEN"},
                    .env = {"GIT_TOKEN=abc"},
                    .stdoutMode = e2e::Stdout::Closed});
  EXPECT_EQ(outcome.out, "");
  // Unlike a broken pipe, a closed descriptor raises no signal: the write returns EBADF, and the
  // program lives on to report it.
  EXPECT_TRUE(e2e::isFatalLine(
      outcome.err, "cannot write the URL to standard output: " + std::string(std::strerror(EBADF))))
      << outcome.err;
  EXPECT_EQ(outcome.status, 1);
}

}  // namespace
