// Inputs at the size limits that Linux puts on one process start: nothing may be cut short, lost
// or mixed up, and the statuses stay those of ordinary input.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "e2e/spawn.hpp"
#include "table.hpp"

namespace {

// One argument or environment entry, its terminating NUL included, may not exceed this.
constexpr std::size_t kMaxEntry = 131072;
constexpr std::size_t kMaxText = kMaxEntry - 1;

std::string repeated(std::string_view piece, std::size_t size) {
  std::string text;
  text.reserve(size + piece.size());
  while (text.size() < size) {
    text += piece;
  }
  text.resize(size);
  return text;
}

std::vector<std::string> options(const std::string& cloneUrl, const std::string& envName) {
  return {"--clone-url", cloneUrl, "--token-env", envName};
}

TEST(Huge, CloneUrlAsLongAsOneArgument) {
  const std::string head = "https://git.example.com/";
  const std::string path = repeated("segment/", kMaxText - head.size());
  const e2e::Outcome got = e2e::runTool(options(head + path, "T"), {"T=tok"});
  EXPECT_EQ(got, (e2e::Outcome{"https://tok@git.example.com/" + path + "\n", "", 0}));
}

TEST(Huge, CloneUrlAsLongAsOneArgumentWithItsOptionName) {
  const std::string head = "--clone-url=https://h/";
  const std::string path = repeated("p", kMaxText - head.size());
  const e2e::Outcome got = e2e::runTool({head + path, "--token-env", "T"}, {"T=tok"});
  EXPECT_EQ(got, (e2e::Outcome{"https://tok@h/" + path + "\n", "", 0}));
}

TEST(Huge, TokenAsLongAsOneVariable) {
  const std::string token = repeated("Tok3n", kMaxText - 2);
  const e2e::Outcome got = e2e::runTool(options("https://h/r", "T"), {"T=" + token});
  EXPECT_EQ(got, (e2e::Outcome{"https://" + token + "@h/r\n", "", 0}));
}

TEST(Huge, LongTokenThatIsAllEscapes) {
  const std::string token = repeated("/@", kMaxText - 2);
  const e2e::Outcome got = e2e::runTool(options("https://h/r", "T"), {"T=" + token});
  EXPECT_EQ(got,
            (e2e::Outcome{"https://" + repeated("%2F%40", token.size() * 3) + "@h/r\n", "", 0}));
}

TEST(Huge, LongCloneUrlRejectedQuotesAllOfIt) {
  const std::string url = "https://h/" + repeated("\x01", kMaxText - 10);
  const e2e::Outcome got = e2e::runTool(options(url, "T"), {"T=tok"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  // Every control byte is quoted as \x01: the message is four times the input and whole.
  const std::string quoted = "\"https://h/" + repeated("\\x01", (kMaxText - 10) * 4) + "\"";
  EXPECT_NE(got.err.find("parse " + quoted + ": "), std::string::npos);
  EXPECT_TRUE(got.err.ends_with("invalid control character in URL\n"));
}

// The room that the kernel gives arguments and environment together, pointers included: a
// quarter of the stack limit, but never more than 6 MiB nor less than 128 KiB. Filling it to
// within a little of that still starts the program, and the token that stands last is found.
std::size_t argumentRoom() {
  constexpr std::size_t kFloor = std::size_t{128} * 1024;
  constexpr std::size_t kCeiling = std::size_t{6} * 1024 * 1024;
  rlimit stack{};
  if (::getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) {
    return kCeiling;
  }
  return std::max(kFloor, std::min(kCeiling, static_cast<std::size_t>(stack.rlim_cur / 4)));
}

TEST(Huge, ArgumentAndEnvironmentSpaceNearlyFull) {
  const std::size_t room = argumentRoom();
  // Left for the program path, auxiliary data and alignment.
  constexpr std::size_t kSlack = std::size_t{16} * 1024;
  const std::string token = "lastTok3n";
  const std::string cloneUrl = "https://h/" + repeated("u", kMaxText - 10);
  std::vector<std::string> argv = {"tokenstamp", "--clone-url", cloneUrl, "--token-env", "T"};
  std::vector<std::string> env;
  std::size_t used = 0;
  for (const std::string& arg : argv) {
    used += arg.size() + 1 + sizeof(char*);
  }
  const std::size_t last = std::string("T=").size() + token.size() + 1 + sizeof(char*);
  while (used + last + kSlack + 64 < room) {
    const std::size_t left = room - kSlack - used - last;
    const std::size_t size = std::min(kMaxText, left - 1 - sizeof(char*));
    const std::string name = std::string("F").append(std::to_string(env.size())).append("=");
    env.push_back(name + repeated("f", size - name.size()));
    used += size + 1 + sizeof(char*);
  }
  env.push_back("T=" + token);
  used += last;
  ASSERT_GT(used, room - 2 * kSlack);

  const e2e::Outcome got = e2e::runTool(e2e::Invocation{.argv = argv, .env = env});
  EXPECT_EQ(got, (e2e::Outcome{"https://" + token + "@h/" + cloneUrl.substr(10) + "\n", "", 0}));
}

// Ten thousand of one kind of word in the argument vector or the environment: every one is read,
// in order, and none of them changes what a short command line of the same shape would do.
constexpr int kMany = 10000;

std::vector<std::string> tokenOnly() {
  return {"T=tok"};
}

std::vector<std::string> afterOptions(const std::vector<std::string>& tail) {
  std::vector<std::string> args = options("https://h/r", "T");
  args.insert(args.end(), tail.begin(), tail.end());
  return args;
}

struct ManyRow {
  const char* name;
  std::vector<std::string> (*args)();
  std::vector<std::string> (*env)();
  e2e::Outcome expected;
  const char* fatal = nullptr;  // when set, standard error is the fatal log line of this message
};

const ManyRow kManyRows[] = {
    {"positional arguments are ignored",
     [] {
       std::vector<std::string> tail;
       tail.reserve(kMany + 2);
       for (int i = 0; i < kMany; ++i) {
         tail.push_back(i % 2 == 0 ? "word" + std::to_string(i) : "--clone-url=ignored");
       }
       return afterOptions(tail);
     },
     tokenOnly,
     {"https://tok@h/r\n", "", 0}},
    {"arguments after the end of options",
     [] {
       std::vector<std::string> tail{"--"};
       tail.insert(tail.end(), kMany, "---bad");
       return afterOptions(tail);
     },
     tokenOnly,
     {"https://tok@h/r\n", "", 0}},
    {"occurrences of an option, the last wins",
     [] {
       std::vector<std::string> args;
       args.reserve(kMany + 2);
       for (int i = 0; i < kMany; ++i) {
         args.push_back("--clone-url=https://h/" + std::to_string(i));
       }
       args.insert(args.end(), {"--token-env", "T"});
       return args;
     },
     tokenOnly,
     {"https://tok@h/9999\n", "", 0}},
    // The first positional argument is taken as a help topic, and it names no command: no screen.
    {"positional arguments before the options",
     [] {
       std::vector<std::string> args(kMany, "word");
       const std::vector<std::string> late = options("https://h/r", "T");
       args.insert(args.end(), late.begin(), late.end());
       return args;
     },
     tokenOnly,
     {"", "", 1},
     "Required flags \"clone-url, token-env\" not set"},
    {"arguments after the help command",
     [] {
       std::vector<std::string> tail{"help"};
       tail.insert(tail.end(), kMany, "nope");
       return afterOptions(tail);
     },
     tokenOnly,
     {"", "No help topic for 'nope'\n", 3}},
    {"environment entries before the token",
     [] { return options("https://h/r", "T"); },
     [] {
       std::vector<std::string> env;
       env.reserve(kMany + 2);
       for (int i = 0; i < kMany; ++i) {
         env.push_back(i % 3 == 0   ? "T"
                       : i % 3 == 1 ? ""
                                    : std::string("U").append(std::to_string(i)).append("=x"));
       }
       env.insert(env.end(), {"T=tok", "T=later"});
       return env;
     },
     {"https://tok@h/r\n", "", 0}},
};

class TenThousand : public testing::TestWithParam<ManyRow> {};

TEST_P(TenThousand, EndAsAShortCommandLineWould) {
  const ManyRow& row = GetParam();
  const std::vector<std::string> env = row.env();
  if (e2e::emulationAltersEnvironment(env)) {
    GTEST_SKIP() << "the emulator keeps one entry per name and drops entries without '='";
  }
  const e2e::Outcome got = e2e::runTool(row.args(), env);
  if (row.fatal == nullptr) {
    EXPECT_EQ(got, row.expected);
    return;
  }
  EXPECT_EQ(got.status, row.expected.status);
  EXPECT_EQ(got.out, row.expected.out);
  EXPECT_TRUE(e2e::isFatalLine(got.err, row.fatal)) << got.err;
}

INSTANTIATE_TEST_SUITE_P(Rows, TenThousand, testing::ValuesIn(kManyRows), table::RowName{});

}  // namespace
