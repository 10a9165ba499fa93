// A real git client reaches a repository on a loopback server through the recipe that
// docs/git-and-pipelines.md prints, contrib/git-with-token.sh, sourced and called exactly as
// written. The server lets a request through only with the expected token as user name.
//
// How the client treats the printed URL (a user name and no password): its first request goes out
// without credentials, the server answers 401, and the client repeats the request with the user
// name and an empty password, without asking anyone. Only when that is refused does it look for a
// password: credential helpers, then an askpass program, then a prompt on the terminal, where it
// would wait for ever. Every client here runs with a terminal of its own and with a logging
// credential helper and the storing one configured in its HOME, so that asking, telling and
// storing are all seen.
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
constexpr std::string_view kServerToken = "right-token";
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

// The files under `dir` whose bytes hold `secret`.
std::vector<std::string> filesHolding(const fs::path& dir, std::string_view secret) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && readFile(entry.path()).find(secret) != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// One server and one served repository for the whole suite, in a fresh temporary directory.
class Served : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!needs::onPath("git") || !needs::onPath("python3")) {
      return;  // each case skips or fails in SetUp, naming the tool
    }
    std::string pattern = (fs::temp_directory_path() / "tokenstamp-git-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    home = root / "home";
    fs::create_directories(home);
    // Helpers as a developer's machine may have them: one that stores what it is told, and one
    // that logs every call with what it was handed.
    writeFile(home / ".gitconfig",
              "[credential]\n\thelper = store\n\thelper = \"!f() { { echo \\\"$1\\\"; cat; } >> '" +
                  helperLog().string() + "'; }; f\"\n");
    const char* path = std::getenv("PATH");
    baseEnv = {
        "PATH=" + commandDirectory().string() + ":" +
            std::string(path != nullptr ? path : "/usr/bin:/bin"),
        "HOME=" + home.string(),
        "GIT_CONFIG_NOSYSTEM=1",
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
    writeFile(root / "token", kServerToken);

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

  // Where the recipe finds `tokenstamp`: the build directory, or under emulation a directory with
  // a script of that name that starts the binary through the emulator.
  static fs::path commandDirectory() {
    if (!e2e::underEmulation()) {
      return fs::path(TOKENSTAMP_BINARY).parent_path();
    }
    fs::path dir = root / "bin";
    fs::create_directories(dir);
    std::string script = "#!/bin/sh\nexec";
    for (const std::string& word : e2e::commandLine({"tokenstamp"})) {
      script += " '" + word + "'";
    }
    script += " \"$@\"\n";
    writeFile(dir / "tokenstamp", script);
    fs::permissions(dir / "tokenstamp", fs::perms::owner_all);
    return dir;
  }

  static void TearDownTestSuite() {
    server.stop();
    if (!root.empty()) {
      std::error_code ignored;
      fs::remove_all(root, ignored);
    }
  }

  void SetUp() override {
    TOKENSTAMP_NEED_TOOL("git");
    TOKENSTAMP_NEED_TOOL("python3");
    ASSERT_FALSE(port.empty()) << "the server did not start";
    writeFile(root / "token", kServerToken);
    fs::remove(helperLog());
    fs::remove(home / ".git-credentials");
  }

  static fs::path helperLog() { return root / "helper.log"; }

  static gitclient::Ran git(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), "git");
    env.insert(env.begin(), baseEnv.begin(), baseEnv.end());
    return gitclient::runBounded(args, env, root / "git.log", kStepSeconds);
  }

  // Sources the recipe and calls it: git_with_token URL VARIABLE GIT_ARGS..., with `env` added to
  // the base environment. `callerLines` run first in the same shell, as a pipeline's would.
  static gitclient::Ran withToken(const std::vector<std::string>& env, const std::string& url,
                                  const std::vector<std::string>& gitArgs,
                                  const std::string& callerLines = "",
                                  const std::string& variable = "GIT_TOKEN") {
    std::vector<std::string> argv = {"sh",
                                     "-c",
                                     callerLines + "\n. \"$1\" && shift && git_with_token \"$@\"",
                                     "sh",
                                     TOKENSTAMP_GIT_RECIPE,
                                     url,
                                     variable};
    argv.insert(argv.end(), gitArgs.begin(), gitArgs.end());
    std::vector<std::string> full = baseEnv;
    full.insert(full.end(), env.begin(), env.end());
    return gitclient::runBounded(argv, full, root / "recipe.log", kStepSeconds);
  }

  // Clones `url` through the recipe into a directory of its own.
  static gitclient::Ran cloneWithToken(const std::vector<std::string>& env, const std::string& url,
                                       const std::string& callerLines = "") {
    return withToken(env, url, {"clone", "-q", url, nextClone().string()}, callerLines);
  }

  // The header form of docs/git-and-pipelines.md, for a machine where the process list matters:
  // the block that gives git the token in a header, run as printed with `repo` set, in a directory
  // of its own.
  static gitclient::Ran viaHeader(const std::vector<std::string>& env, const std::string& repo) {
    const std::string doc = readFile(TOKENSTAMP_GIT_DOC);
    const std::size_t at = doc.find("GIT_CONFIG_KEY_0=http.extraHeader");
    const std::size_t begin = doc.rfind("```sh\n", at);
    const std::size_t end = doc.find("```", at);
    if (at == std::string::npos || begin == std::string::npos || end == std::string::npos) {
      ADD_FAILURE() << "docs/git-and-pipelines.md shows no block that sets http.extraHeader";
      return {};
    }
    const std::string block = doc.substr(begin + 6, end - begin - 6);
    const fs::path dir = nextClone();
    fs::create_directories(dir);
    std::vector<std::string> full = baseEnv;
    full.insert(full.end(), env.begin(), env.end());
    return gitclient::runBounded(
        {"sh", "-c", "repo=$1\ncd \"$2\" || exit 1\n" + block, "sh", repo, dir.string()}, full,
        root / "header.log", kStepSeconds);
  }

  // What tokenstamp printed for `cloneUrl` with `token` in its environment, line feed removed.
  static std::string stamped(std::string_view token, const std::string& cloneUrl) {
    const e2e::Outcome outcome = e2e::runTool({"--clone-url", cloneUrl, "--token-env", "GIT_TOKEN"},
                                              {"GIT_TOKEN=" + std::string(token)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(outcome.out.ends_with('\n'));
    return outcome.out.substr(0, outcome.out.size() - 1);
  }

  // The token as it stands in the printed URL, between "//" and "@".
  static std::string encoded(std::string_view token) {
    const std::string url = stamped(token, "http://h/r");
    return url.substr(7, url.rfind('@') - 7);
  }

  static std::string cloneUrl(std::string_view shape) {
    std::string url(shape);
    url.replace(url.find('%'), 1, "127.0.0.1:" + port);
    return url;
  }

  static fs::path nextClone() { return root / ("clone-" + std::to_string(++clones)); }
  static fs::path lastClone() { return root / ("clone-" + std::to_string(clones)); }

  // Nothing of `token` was shown, asked for, handed to a helper or stored.
  static void expectKeptSecret(const gitclient::Ran& ran, std::string_view token) {
    for (const std::string& form : {std::string(token), encoded(token)}) {
      EXPECT_EQ(ran.output.find(form), std::string::npos) << "output shows the token:\n"
                                                          << ran.output;
      if (fs::exists(lastClone())) {
        EXPECT_EQ(filesHolding(lastClone(), form), std::vector<std::string>{});
      }
    }
    EXPECT_EQ(ran.terminal, "") << "the client used its terminal";
    EXPECT_FALSE(fs::exists(helperLog())) << "a credential helper was called:\n"
                                          << readFile(helperLog());
    EXPECT_FALSE(fs::exists(home / ".git-credentials"));
  }

  static inline fs::path root;
  static inline fs::path home;
  static inline std::vector<std::string> baseEnv;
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

// Every byte that the printed URL must encode, but no colon (see ColonToken).
std::string longToken() {
  constexpr std::string_view kPattern = "Ab3@/?#% +=\"'\\[]-";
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

TEST_P(Clone, SucceedsThroughTheRecipe) {
  const auto& [token, shape] = GetParam();
  writeFile(root / "token", token.bytes);
  const gitclient::Ran ran = cloneWithToken({"GIT_TOKEN=" + token.bytes}, cloneUrl(shape.url));
  ASSERT_EQ(ran.status, 0) << ran.output;
  EXPECT_EQ(readFile(lastClone() / "served.txt"), kServedText);
  expectKeptSecret(ran, token.bytes);
}

INSTANTIATE_TEST_SUITE_P(Tokens, Clone,
                         testing::Combine(testing::ValuesIn(kTokens), testing::ValuesIn(kShapes)),
                         [](const auto& row) {
                           return table::testName(std::string(std::get<0>(row.param).name) +
                                                  " from " + std::get<1>(row.param).name);
                         });

// The server always wants kServerToken; each row puts something else in the printed URL, by
// the environment or the clone URL, which a program that took its token from anywhere but the
// named variable's exact bytes would turn into the right one.
struct Refused {
  const char* name;
  const char* url;  // "%" stands for the server's address and port
  std::string given;
  int status;  // 128 when git gives up, 1 when the recipe stops before git
};

const Refused kRefused[] = {
    {"another token", "http://%/served.git", "wrong-token", 128},
    {"the right token as the URL's user name", "http://right-token@%/served.git", "wrong-token",
     128},
    {"the right token as the URL's user name and password", "http://right-token:@%/served.git",
     "wrong-token", 128},
    {"the right token in other letter case", "http://%/served.git", "Right-Token", 128},
    {"the right token percent-encoded", "http://%/served.git", "right%2Dtoken", 128},
    {"the right token with a blank before it", "http://%/served.git", " right-token", 128},
    {"the right token with a tab after it", "http://%/served.git", "right-token\t", 128},
    {"the right token with a line feed after it", "http://%/served.git", "right-token\n", 1},
    {"the right token with a carriage return after it", "http://%/served.git", "right-token\r", 1},
    {"a token that spells an escaped colon", "http://%/served.git", "right%3Atoken", 128},
};

// What the recipe adds when git fails and the token holds a colon.
constexpr std::string_view kColonHint =
    "git_with_token: the value of GIT_TOKEN holds a colon, and servers that split the credential "
    "at its first colon refuse it: the likely cause of this failure\n";

class WrongToken : public Served, public testing::WithParamInterface<Refused> {};

// The clone fails by itself, not at the time limit (status 124), and asks nobody; no token here
// holds a colon, so nothing blames one.
TEST_P(WrongToken, FailsAtOnceAndTellsNobody) {
  const Refused& row = GetParam();
  const gitclient::Ran ran = cloneWithToken({"GIT_TOKEN=" + row.given}, cloneUrl(row.url));
  EXPECT_EQ(ran.status, row.status) << ran.output;
  EXPECT_EQ(ran.output.find(kColonHint), std::string::npos) << ran.output;
  EXPECT_FALSE(fs::exists(lastClone() / "served.txt"));
  expectKeptSecret(ran, row.given);
}

INSTANTIATE_TEST_SUITE_P(Rows, WrongToken, testing::ValuesIn(kRefused), table::RowName{});

// tokenstamp says nothing when the variable is unset or empty; the recipe stops before git, which
// would otherwise go on with an empty URL. It names the variable only when one of that name is set
// and empty: what names no variable may be the token itself, passed by mistake for its name.
struct Missing {
  const char* name;
  const char* variable;
  std::vector<std::string> env;
  std::string says;
};

const std::string kUnset =
    "git_with_token: the variable its second argument names is unset; the argument is the "
    "variable's name, not the token\n";

const Missing kMissing[] = {
    {"unset", "GIT_TOKEN", {}, kUnset},
    {"empty", "GIT_TOKEN", {"GIT_TOKEN="}, "git_with_token: GIT_TOKEN is empty\n"},
    {"unset while another variable holds the token",
     "OTHER_REPO_TOKEN",
     {"GIT_TOKEN=right-token"},
     kUnset},
    {"empty while another variable holds the token",
     "OTHER_REPO_TOKEN",
     {"OTHER_REPO_TOKEN=", "GIT_TOKEN=right-token"},
     "git_with_token: OTHER_REPO_TOKEN is empty\n"},
    {"the token's value given as its name", "abc123", {"GIT_TOKEN=abc123"}, kUnset},
};

class MissingToken : public Served, public testing::WithParamInterface<Missing> {};

TEST_P(MissingToken, StopsBeforeGitAndNamesOnlyAVariableThatIsSet) {
  const Missing& row = GetParam();
  const std::string url = cloneUrl("http://%/served.git");
  const gitclient::Ran ran =
      withToken(row.env, url, {"clone", "-q", url, nextClone().string()}, "", row.variable);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.output, row.says);
  EXPECT_FALSE(fs::exists(lastClone()));
}

INSTANTIATE_TEST_SUITE_P(Rows, MissingToken, testing::ValuesIn(kMissing), table::RowName{});

// A token holding a colon cannot be told apart from a user name and password: the client sends
// "tok:en:", which a server splits at the first colon into the user name "tok" and the password
// "en:". So the server refuses it, whether the token comes through the recipe or the header form
// of docs/git-and-pipelines.md, even though it is the very token the server wants; the recipe then
// says, last, that the colon is the likely cause (a token such as "token:" would be found in the
// recipe's own "git_with_token:", so none here ends that way).
const Token kColonTokens[] = {
    {"colon in the middle", "tok:en"},
    {"colon at the end", "s3cret:"},
    {"4 KiB long with colons", "a:b" + longToken().substr(3)},
};

class ColonToken : public Served, public testing::WithParamInterface<Token> {};

TEST_P(ColonToken, IsRefusedThoughTheServerWantsIt) {
  const Token& token = GetParam();
  writeFile(root / "token", token.bytes);
  const std::string url = cloneUrl("http://%/served.git");
  const gitclient::Ran recipe = cloneWithToken({"GIT_TOKEN=" + token.bytes}, url);
  EXPECT_EQ(recipe.status, 128) << recipe.output;
  EXPECT_TRUE(recipe.output.ends_with(kColonHint)) << recipe.output;
  EXPECT_FALSE(fs::exists(lastClone() / "served.txt"));
  expectKeptSecret(recipe, token.bytes);
  const gitclient::Ran header = viaHeader({"GIT_TOKEN=" + token.bytes}, url);
  EXPECT_EQ(header.status, 128) << header.output;
  EXPECT_FALSE(fs::exists(lastClone() / "work" / "served.txt"));
}

INSTANTIATE_TEST_SUITE_P(Rows, ColonToken, testing::ValuesIn(kColonTokens), table::RowName{});

// What the pipeline running the recipe may have switched on, every bit of which would print the
// token if it reached git.
struct Tracing {
  const char* name;
  std::vector<std::string> env;
  const char* callerLines;
};

const Tracing kTracing[] = {
    {"GIT_TRACE", {"GIT_TRACE=1"}, ""},
    {"GIT_TRACE_CURL", {"GIT_TRACE_CURL=1"}, ""},
    {"GIT_CURL_VERBOSE", {"GIT_CURL_VERBOSE=1"}, ""},
    {"GIT_TRACE2", {"GIT_TRACE2=1"}, ""},
    {"GIT_TRACE2_EVENT", {"GIT_TRACE2_EVENT=1"}, ""},
    {"GIT_TRACE2_PERF", {"GIT_TRACE2_PERF=1"}, ""},
    {"shell tracing", {}, "set -x"},
};

class Traced : public Served, public testing::WithParamInterface<Tracing> {};

TEST_P(Traced, ShowsNoTokenOnSuccessOrRefusal) {
  const Tracing& row = GetParam();
  for (const std::string_view token : {kServerToken, std::string_view("wrong-token")}) {
    std::vector<std::string> env = row.env;
    env.push_back("GIT_TOKEN=" + std::string(token));
    const gitclient::Ran ran =
        cloneWithToken(env, cloneUrl("http://%/served.git"), row.callerLines);
    EXPECT_EQ(ran.status, token == kServerToken ? 0 : 128) << ran.output;
    expectKeptSecret(ran, token);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Traced, testing::ValuesIn(kTracing), table::RowName{});

// A trace target in the user's own configuration file is switched off as well.
TEST_F(Served, ConfiguredTraceShowsNoToken) {
  const fs::path trace = root / "trace2.log";
  std::ofstream(home / ".gitconfig", std::ios::app)
      << "[trace2]\n\tnormalTarget = " << trace.string() << "\n";
  const gitclient::Ran ran =
      cloneWithToken({"GIT_TOKEN=" + std::string(kServerToken)}, cloneUrl("http://%/served.git"));
  const std::string traced = fs::exists(trace) ? readFile(trace) : "";
  fs::remove(trace);
  std::string config = readFile(home / ".gitconfig");
  writeFile(home / ".gitconfig", config.substr(0, config.find("[trace2]")));
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_EQ(traced.find(kServerToken), std::string::npos) << traced;
}

// git keeps only the plain URL, so a later fetch needs the recipe again.
TEST_F(Served, LaterFetchNeedsTheRecipeAgain) {
  const std::string url = cloneUrl("http://%/served.git");
  const std::string token = "GIT_TOKEN=" + std::string(kServerToken);
  ASSERT_EQ(cloneWithToken({token}, url).status, 0);
  const std::string clone = lastClone().string();

  const gitclient::Ran again = withToken({token}, url, {"-C", clone, "fetch", "-q", "origin"});
  EXPECT_EQ(again.status, 0) << again.output;
  expectKeptSecret(again, kServerToken);

  const gitclient::Ran plain =
      git({"-C", clone, "-c", "credential.helper=", "fetch", "origin"}, {"GIT_TERMINAL_PROMPT=0"});
  EXPECT_EQ(plain.status, 128) << plain.output;
}

// Configuration that the pipeline itself gives through the environment still holds.
TEST_F(Served, KeepsTheCallersEnvironmentConfiguration) {
  const std::string url = cloneUrl("http://%/served.git");
  const std::string token = "GIT_TOKEN=" + std::string(kServerToken);
  ASSERT_EQ(cloneWithToken({token}, url).status, 0);
  const gitclient::Ran ran = withToken(
      {token, "GIT_CONFIG_COUNT=1", "GIT_CONFIG_KEY_0=core.abbrev", "GIT_CONFIG_VALUE_0=12"}, url,
      {"-C", lastClone().string(), "rev-parse", "--short", "HEAD"});
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_EQ(ran.output.size(), 13U) << "not twelve digits and a line feed: " << ran.output;
}

TEST_F(Served, HeaderAlternativeClonesAndKeepsTheTokenOut) {
  const gitclient::Ran ran =
      viaHeader({"GIT_TOKEN=" + std::string(kServerToken)}, cloneUrl("http://%/served.git"));
  ASSERT_EQ(ran.status, 0) << ran.output;
  EXPECT_EQ(readFile(lastClone() / "work" / "served.txt"), kServedText);
  expectKeptSecret(ran, kServerToken);
}

TEST_F(Served, HeaderAlternativeFailsAtOnceOnAWrongToken) {
  const gitclient::Ran ran = viaHeader({"GIT_TOKEN=wrong-token"}, cloneUrl("http://%/served.git"));
  EXPECT_EQ(ran.status, 128) << ran.output;
  expectKeptSecret(ran, "wrong-token");
}

// Checks of the fixture itself: the server, the logging helper and the terminal each catch what
// the tests above rely on them to catch.
class Fixture : public Served {};

TEST_F(Fixture, ServerRefusesAClientWithoutCredentials) {
  const gitclient::Ran ran = git({"-c", "credential.helper=", "clone", "-q",
                                  cloneUrl("http://%/served.git"), nextClone().string()},
                                 {"GIT_TERMINAL_PROMPT=0"});
  EXPECT_EQ(ran.status, 128) << ran.output;
}

TEST_F(Fixture, ServerRefusesTheTokenGivenAsPassword) {
  const gitclient::Ran ran =
      git({"-c", "credential.helper=", "clone", "-q",
           cloneUrl("http://builder:right-token@%/served.git"), nextClone().string()},
          {"GIT_TERMINAL_PROMPT=0"});
  EXPECT_EQ(ran.status, 128) << ran.output;
}

TEST_F(Fixture, ConfiguredHelperHearsTheTokenWithoutTheRecipe) {
  const std::string url = stamped("wrong-token", cloneUrl("http://%/served.git"));
  const gitclient::Ran ran = git({"clone", "-q", url, nextClone().string()},
                                 {"GIT_TERMINAL_PROMPT=0", "GIT_ASKPASS=true"});
  EXPECT_EQ(ran.status, 128) << ran.output;
  EXPECT_NE(readFile(helperLog()).find("username=wrong-token"), std::string::npos)
      << readFile(helperLog());
}

TEST_F(Fixture, ClientAsksOnItsTerminalWithoutTheRecipe) {
  constexpr int kPromptSeconds = 10;
  const std::string url = stamped("wrong-token", cloneUrl("http://%/served.git"));
  const gitclient::Ran ran = gitclient::runBounded(
      {"git", "-c", "credential.helper=", "clone", "-q", url, nextClone().string()}, baseEnv,
      root / "git.log", kPromptSeconds);
  EXPECT_EQ(ran.status, 124) << ran.output;
  EXPECT_NE(ran.terminal.find("Password for"), std::string::npos) << ran.terminal;
}

}  // namespace
