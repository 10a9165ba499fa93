#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/invocations.hpp"
#include "e2e/expect.hpp"
#include "e2e/run.hpp"
#include "e2e/run_windows.hpp"
#include "table.hpp"

namespace {

using e2e::exact;
using e2e::fatal;
using e2e::none;
using invocations::both;
using invocations::kApp;
using invocations::kStamped;

// A lone high surrogate, which no UTF-8 can stand for.
constexpr wchar_t kLone = 0xD800;

struct Row {
  const char* name;
  e2e::WideInvocation invocation;
  std::string out;
  e2e::Err err;
  int status = 0;
};

std::vector<std::wstring> wideBoth(const std::wstring& cloneUrl, const std::wstring& envName) {
  return {L"tokenstamp", L"--clone-url", cloneUrl, L"--token-env", envName};
}

const std::string kTemplateError =
    R"(CLI TEMPLATE ERROR: write error {op: "write", fd: 1, errno: EBADF, )"
    R"(text: "Bad file descriptor"})"
    "\n";

// What is Windows' own: its rule for names, UTF-16 that need not be valid, and a reader that is
// gone, which ends no process by a signal. Zone files, signals and resource limits have no
// counterpart there; their rows are Linux's alone (tests/hostile).
const Row kRows[] = {
    {"lower-case name finds the variable",
     {.argv = wideBoth(L"https://example.com/r.git", L"git_token"), .env = {L"GIT_TOKEN=abc"}},
     kStamped,
     none(),
     0},
    {"first entry of any case counts",
     {.argv = wideBoth(L"https://example.com/r.git", L"GIT_TOKEN"),
      .env = {L"Git_Token=first", L"GIT_TOKEN=second"}},
     "https://first@example.com/r.git\n",
     none(),
     0},
    {"non-ASCII token comes out percent-encoded",
     {.argv = wideBoth(L"https://example.com/r.git", L"GIT_TOKEN"), .env = {L"GIT_TOKEN=\u00e9"}},
     "https://%C3%A9@example.com/r.git\n",
     none(),
     0},
    {"argument that is not valid UTF-16",
     {.argv = wideBoth(std::wstring(L"https://example.com/") + kLone, L"GIT_TOKEN"),
      .env = {L"GIT_TOKEN=abc"}},
     "",
     fatal("argument 2 is not valid UTF-16"),
     1},
    {"the first such argument is named, before the options are looked at",
     {.argv = {L"tokenstamp", L"-x", std::wstring(1, kLone), std::wstring(1, kLone)}, .env = {}},
     "",
     fatal("argument 2 is not valid UTF-16"),
     1},
    {"token that is not valid UTF-16",
     {.argv = wideBoth(L"https://example.com/r.git", L"GIT_TOKEN"),
      .env = {std::wstring(L"GIT_TOKEN=ab") + kLone}},
     "",
     fatal("cannot read the token: the value of GIT_TOKEN is not valid UTF-16"),
     1},
    {"other entry that is not valid UTF-16 is passed over",
     {.argv = wideBoth(L"https://example.com/r.git", L"GIT_TOKEN"),
      .env = {std::wstring(L"OTHER=") + kLone, L"GIT_TOKEN=abc"}},
     kStamped,
     none(),
     0},
    {"URL into a closed reader",
     {.argv = wideBoth(L"https://example.com/r.git", L"GIT_TOKEN"),
      .env = {L"GIT_TOKEN=abc"},
      .stdoutMode = e2e::Stdout::BrokenPipe},
     "",
     fatal("cannot write the URL to standard output: Broken pipe"),
     1},
    {"screen into a closed reader",
     {.argv = {L"tokenstamp", L"--help"}, .stdoutMode = e2e::Stdout::BrokenPipe},
     "",
     none(),
     0},
    {"URL with no standard output",
     {.argv = wideBoth(L"https://example.com/r.git", L"GIT_TOKEN"),
      .env = {L"GIT_TOKEN=abc"},
      .stdoutMode = e2e::Stdout::Closed},
     "",
     fatal("cannot write the URL to standard output: Bad file descriptor"),
     1},
    // Wine's drive Z is the machine it runs on, whose full device refuses every write as a full
    // disk does.
    {"URL onto a full disk",
     {.argv = wideBoth(L"https://example.com/r.git", L"GIT_TOKEN"),
      .env = {L"GIT_TOKEN=abc"},
      .stdoutFile = L"Z:\\dev\\full"},
     "",
     fatal("cannot write the URL to standard output: No space left on device"),
     1},
    {"failed screen write reported on request",
     {.argv = {L"tokenstamp", L"-h"},
      .env = {L"CLI_TEMPLATE_ERROR_DEBUG=1"},
      .stdoutMode = e2e::Stdout::Closed},
     "",
     exact(kTemplateError),
     0},
    {"scheme error",
     {.argv = wideBoth(L"ssh://h/r", L"GIT_TOKEN"), .env = {L"GIT_TOKEN=abc"}},
     "",
     fatal("URL scheme is not http(s)"),
     1},
    {"parse error",
     {.argv = wideBoth(L"https://h:x/r", L"GIT_TOKEN"), .env = {L"GIT_TOKEN=abc"}},
     "",
     fatal(R"(parse "https://h:x/r": invalid port ":x" after host)"),
     1},
};

class CliOnWindows : public testing::TestWithParam<Row> {};

TEST_P(CliOnWindows, WritesWhatTheRowSays) {
  const Row& row = GetParam();
  e2e::expectOutcome(e2e::runTool(row.invocation), row.out, row.err, row.status);
}

INSTANTIATE_TEST_SUITE_P(Rows, CliOnWindows, testing::ValuesIn(kRows), table::RowName{});

// A pipe that never blocks takes nothing while its reader is behind, and the program waits for
// room as it does on Linux: what the reader gets is what an ordinary pipe gets, whole. The URL
// line is longer than the pipe's buffer and the reader's pending read (4096 bytes) together.
TEST(CliOnWindows, WaitsForRoomInAPipeThatNeverBlocks) {
  const std::wstring cloneUrl = L"https://example.com/" + std::wstring(10000, L'r') + L".git";
  for (const std::vector<std::wstring>& argv :
       {wideBoth(cloneUrl, L"GIT_TOKEN"), std::vector<std::wstring>{L"tokenstamp", L"--help"}}) {
    const e2e::WideInvocation plain{.argv = argv, .env = {L"GIT_TOKEN=abc"}};
    e2e::WideInvocation neverBlocks = plain;
    neverBlocks.stdoutNeverBlocks = true;
    const e2e::Outcome expected = e2e::runTool(plain);
    const e2e::Outcome got = e2e::runTool(neverBlocks);
    EXPECT_EQ(expected.status, 0);
    EXPECT_EQ(got.status, expected.status) << got.err;
    EXPECT_EQ(got.out, expected.out);
    EXPECT_EQ(got.err, expected.err);
  }
}

// Both streams into one pipe: the screen, then the fatal line, in the order written.
TEST(CliOnWindows, ScreenPrecedesFatalLine) {
  const e2e::Outcome outcome =
      e2e::runTool(e2e::WideInvocation{.argv = {L"tokenstamp"}, .mergeStreams = true});
  ASSERT_TRUE(outcome.out.starts_with(kApp)) << outcome.out;
  EXPECT_TRUE(e2e::isFatalLine(outcome.out.substr(kApp.size()), invocations::kBothMissing))
      << outcome.out;
  EXPECT_EQ(outcome.status, 1);
}

// Every byte of the line as written, with a line feed alone at its end: no text mode adds a
// carriage return.
TEST(CliOnWindows, UrlLineEndsInALineFeedAlone) {
  const e2e::Outcome outcome = e2e::runTool(both(), {"GIT_TOKEN=abc"});
  EXPECT_EQ(outcome.out, kStamped);
  EXPECT_EQ(outcome.out.find('\r'), std::string::npos);
}

}  // namespace
