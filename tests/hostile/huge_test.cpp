// Inputs at the size limits that Linux puts on one process start: nothing may be cut short, lost
// or mixed up, and the statuses stay those of ordinary input.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "e2e/spawn.hpp"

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

TEST(Huge, TenThousandPositionalArgumentsAreIgnored) {
  std::vector<std::string> args = options("https://h/r", "T");
  args.reserve(args.size() + 10000);
  for (int i = 0; i < 10000; ++i) {
    args.push_back(i % 2 == 0 ? "word" + std::to_string(i) : "--clone-url=ignored");
  }
  EXPECT_EQ(e2e::runTool(args, {"T=tok"}), (e2e::Outcome{"https://tok@h/r\n", "", 0}));
}

TEST(Huge, TenThousandArgumentsAfterTheEndOfOptions) {
  std::vector<std::string> args = options("https://h/r", "T");
  args.emplace_back("--");
  args.insert(args.end(), 10000, "---bad");
  EXPECT_EQ(e2e::runTool(args, {"T=tok"}), (e2e::Outcome{"https://tok@h/r\n", "", 0}));
}

TEST(Huge, TenThousandOccurrencesOfAnOptionLastWins) {
  std::vector<std::string> args;
  args.reserve(10002);
  for (int i = 0; i < 10000; ++i) {
    args.push_back("--clone-url=https://h/" + std::to_string(i));
  }
  args.emplace_back("--token-env");
  args.emplace_back("T");
  EXPECT_EQ(e2e::runTool(args, {"T=tok"}), (e2e::Outcome{"https://tok@h/9999\n", "", 0}));
}

TEST(Huge, TenThousandPositionalArgumentsBeforeTheOptions) {
  std::vector<std::string> args(10000, "word");
  const std::vector<std::string> late = options("https://h/r", "T");
  args.insert(args.end(), late.begin(), late.end());
  const e2e::Outcome got = e2e::runTool(args, {"T=tok"});
  EXPECT_EQ(got.status, 1);
  // The first positional argument is taken as a help topic, and it names no command: no screen.
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(e2e::isFatalLine(got.err, "Required flags \"clone-url, token-env\" not set"))
      << got.err;
}

TEST(Huge, TenThousandArgumentsAfterTheHelpCommand) {
  std::vector<std::string> args = options("https://h/r", "T");
  args.emplace_back("help");
  args.insert(args.end(), 10000, "nope");
  EXPECT_EQ(e2e::runTool(args, {"T=tok"}), (e2e::Outcome{"", "No help topic for 'nope'\n", 3}));
}

TEST(Huge, TenThousandEnvironmentEntriesBeforeTheToken) {
  std::vector<std::string> env;
  env.reserve(10002);
  for (int i = 0; i < 10000; ++i) {
    env.push_back(i % 3 == 0   ? "T"
                  : i % 3 == 1 ? ""
                               : std::string("U").append(std::to_string(i)).append("=x"));
  }
  env.emplace_back("T=tok");
  env.emplace_back("T=later");
  if (e2e::emulationAltersEnvironment(env)) {
    GTEST_SKIP() << "the emulator keeps one entry per name and drops entries without '='";
  }
  EXPECT_EQ(e2e::runTool(options("https://h/r", "T"), env),
            (e2e::Outcome{"https://tok@h/r\n", "", 0}));
}

}  // namespace
