// A real git client clones through the URL that tokenstamp prints, from a server on the loopback
// interface that lets a request through only with the expected token as user name.
//
// How the client treats such a URL (a user name and no password): its first request goes out
// without credentials, the server answers 401, and the client repeats the request with the user
// name and an empty password, without asking anyone. Only when that is refused does it look for a
// password: credential helpers, then GIT_ASKPASS, core.askPass or SSH_ASKPASS, then a prompt on
// the terminal, where a pipeline with a terminal would wait for ever. So a pipeline must set
// GIT_TERMINAL_PROMPT=0 (and set no askpass program that waits for input): a rejected token then
// fails at once with "terminal prompts disabled". The environment below is exactly that.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/spawn.hpp"
#include "git/process.hpp"
#include "needs.hpp"
#include "table.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kServedText = "served through the token\n";
constexpr int kStepSeconds = 60;
constexpr int kServerLifetimeSeconds = 600;

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One server and one served repository for the whole suite, in a fresh temporary directory.
class Served : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without the client or the server's interpreter there is nothing to set up: SetUp skips
    // every case and names the missing tool.
    if (!needs::onPath("git") || !needs::onPath("python3")) {
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "tokenstamp-git-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directories(root / "home");
    const char* path = std::getenv("PATH");
    gitEnv = {
        "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
        "HOME=" + (root / "home").string(),
        "GIT_CONFIG_NOSYSTEM=1",
        "GIT_TERMINAL_PROMPT=0",
        "LC_ALL=C",
    };

    const fs::path work = root / "work";
    ASSERT_EQ(git({"init", "-q", "-b", "main", work.string()}).status, 0);
    writeFile(work / "served.txt", kServedText);
    ASSERT_EQ(git({"-C", work.string(), "add", "served.txt"}).status, 0);
    ASSERT_EQ(git({"-C", work.string(), "-c", "user.name=tokenstamp", "-c",
                   "user.email=tokenstamp@invalid", "commit", "-q", "-m", "one commit"})
                  .status,
              0);
    ASSERT_EQ(git({"clone", "-q", "--bare", work.string(), (root / "served.git").string()}).status,
              0);

    const fs::path portFile = root / "port";
    server = gitclient::startBackground(
        {"python3", TOKENSTAMP_GIT_SERVER, root.string(), (root / "token").string(),
         portFile.string(), std::to_string(kServerLifetimeSeconds)},
        root / "server.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
    while (!fs::exists(portFile) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(portFile)) << readFile(root / "server.log");
    port = readFile(portFile);
  }

  void SetUp() override {
    TOKENSTAMP_NEED_TOOL("git");
    TOKENSTAMP_NEED_TOOL("python3");
  }

  static void TearDownTestSuite() {
    server.stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  static gitclient::Ran git(std::vector<std::string> args) {
    args.insert(args.begin(), "git");
    return gitclient::runBounded(args, gitEnv, root / "git.log", kStepSeconds);
  }

  // What tokenstamp printed for `cloneUrl` with `token` in its environment, line feed removed.
  static std::string stamped(std::string_view token, const std::string& cloneUrl) {
    const e2e::Outcome outcome = e2e::runTool({"--clone-url", cloneUrl, "--token-env", "GIT_TOKEN"},
                                              {"GIT_TOKEN=" + std::string(token)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(outcome.out.ends_with('\n'));
    return outcome.out.substr(0, outcome.out.size() - 1);
  }

  static std::string cloneUrl(std::string_view shape) {
    std::string url(shape);
    url.replace(url.find('%'), 1, "127.0.0.1:" + port);
    return url;
  }

  // Clones into a directory of its own; the client's output comes back for failure messages.
  static gitclient::Ran cloneFrom(const std::string& url) {
    const fs::path into = root / ("clone-" + std::to_string(++clones));
    return git({"clone", "-q", url, into.string()});
  }

  static fs::path lastClone() { return root / ("clone-" + std::to_string(clones)); }

  static inline fs::path root;
  static inline std::vector<std::string> gitEnv;
  static inline gitclient::Background server;
  static inline std::string port;
  static inline int clones = 0;
};

struct Token {
  const char* name;
  std::string bytes;
};

struct Shape {
  const char* name;
  const char* url;  // "%" stands for the server's address and port
};

std::string longToken() {
  constexpr std::string_view kPattern = "Ab3@:/?#% +=\"'\\[]-";
  std::string token;
  while (token.size() < 4096) {
    token += kPattern;
  }
  token.resize(4096);
  return token;
}

const Token kTokens[] = {
    {"letters only", "glpatXyzAbc"},
    {"commercial at", "tok@en"},
    {"colon", "tok:en"},
    {"slash", "tok/en"},
    {"question mark", "tok?en"},
    {"number sign", "tok#en"},
    {"percent sign", "tok%en%41"},
    {"blank", "tok en"},
    {"plus sign", "tok+en"},
    {"equals signs", "tok=en=="},
    {"quotes", "tok\"en'"},
    {"backslash", "tok\\en"},
    {"brackets", "tok[en]"},
    {"non-ASCII",
     "t\xc3\xb6k\xe2\x82\xac"
     "n\xf0\x9f\x98\x80"},
    {"4 KiB long", longToken()},
};

const Shape kShapes[] = {
    {"no user information", "http://%/served.git"},
    {"user name only", "http://builder@%/served.git"},
    {"user name and password", "http://builder:job-password@%/served.git"},
    {"scheme in capitals", "HTTP://%/served.git"},
    {"capitals with user name and password", "HTTP://builder:pw@%/served.git"},
};

class Clone : public Served, public testing::WithParamInterface<std::tuple<Token, Shape>> {};

TEST_P(Clone, SucceedsWithTheStampedUrl) {
  const auto& [token, shape] = GetParam();
  writeFile(root / "token", token.bytes);
  const std::string url = stamped(token.bytes, cloneUrl(shape.url));
  const gitclient::Ran ran = cloneFrom(url);
  ASSERT_EQ(ran.status, 0) << ran.output;
  EXPECT_EQ(readFile(lastClone() / "served.txt"), kServedText);
}

INSTANTIATE_TEST_SUITE_P(Tokens, Clone,
                         testing::Combine(testing::ValuesIn(kTokens), testing::ValuesIn(kShapes)),
                         [](const auto& row) {
                           return table::testName(std::string(std::get<0>(row.param).name) +
                                                  " from " + std::get<1>(row.param).name);
                         });

struct Refused {
  const char* name;
  std::string expected;  // what the server lets through
  std::string given;     // what tokenstamp finds in the environment
};

const Refused kRefused[] = {
    {"another token", "right-token", "wrong-token"},
    {"a prefix of the token", "right-token", "right-toke"},
    {"the token in other letter case", "right-token", "Right-token"},
    {"the token with more after it", "right-token", "right-token2"},
};

class WrongToken : public Served, public testing::WithParamInterface<Refused> {};

// The client must give up by itself, not be killed at the time limit (status 124).
TEST_P(WrongToken, FailsAtOnce) {
  const Refused& row = GetParam();
  writeFile(root / "token", row.expected);
  const gitclient::Ran ran = cloneFrom(stamped(row.given, cloneUrl("http://%/served.git")));
  EXPECT_EQ(ran.status, 128) << ran.output;
  EXPECT_FALSE(fs::exists(lastClone() / "served.txt"));
}

INSTANTIATE_TEST_SUITE_P(Rows, WrongToken, testing::ValuesIn(kRefused), table::RowName{});

TEST_F(Served, RefusesAClientWithoutCredentials) {
  writeFile(root / "token", "right-token");
  const gitclient::Ran ran = cloneFrom(cloneUrl("http://%/served.git"));
  EXPECT_EQ(ran.status, 128) << ran.output;
}

TEST_F(Served, RefusesTheTokenGivenAsPassword) {
  writeFile(root / "token", "right-token");
  const gitclient::Ran ran = cloneFrom(cloneUrl("http://builder:right-token@%/served.git"));
  EXPECT_EQ(ran.status, 128) << ran.output;
}

}  // namespace
