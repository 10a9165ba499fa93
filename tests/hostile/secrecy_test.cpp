// Every way the program can fail, run with a recognisable token in the environment: the token
// never shows on either stream, and a clone URL's password shows only as xxxxx.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/spawn.hpp"
#include "table.hpp"

namespace {

constexpr const char* kToken = "Tok3nS3cr3tQz9";
constexpr const char* kPassword = "hunter2pw";

struct Row {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string shows;  // a piece of standard error that proves which path ran; empty: nothing
};

std::vector<std::string> stamp(const std::string& cloneUrl) {
  return {"--clone-url", cloneUrl, "--token-env", "GIT_TOKEN"};
}

std::vector<std::string> stampThen(const std::string& cloneUrl, std::vector<std::string> more) {
  std::vector<std::string> args = stamp(cloneUrl);
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const std::string kGood = "https://git.example.com/r.git";
const std::string kWithPassword = std::string("https://ci:") + kPassword + "@git.example.com/r.git";

const Row kRows[] = {
    // The front end's own failures, some of them with a password in the clone URL that is never
    // parsed.
    {"no options", {}, 1, "Required flags \"clone-url, token-env\" not set"},
    {"clone-url missing", {"--token-env", "GIT_TOKEN"}, 1, "Required flag \"clone-url\" not set"},
    {"token-env missing", {"--clone-url", kWithPassword}, 1, "Required flag \"token-env\" not set"},
    {"bad flag syntax", stampThen(kWithPassword, {"---x"}), 1, "bad flag syntax: ---x"},
    {"undefined option",
     {"--clone-url", kWithPassword, "--token"},
     1,
     "flag provided but not defined: -token"},
    {"option without its value",
     {"--token-env", "GIT_TOKEN", "--clone-url"},
     1,
     "flag needs an argument: -clone-url"},
    {"switch value", stampThen(kWithPassword, {"--help=GIT_TOKEN"}), 1,
     "invalid boolean value \"GIT_TOKEN\" for -help: parse error"},
    {"two forms of help", stampThen(kGood, {"-h", "--help"}), 1,
     "Cannot use two forms of the same flag: h help"},
    {"usage error after the help command", stampThen(kWithPassword, {"help", "--clone-url"}), 1,
     "flag provided but not defined: -clone-url"},
    {"two forms after the help command", stampThen(kGood, {"h", "--help", "-h"}), 1,
     "Cannot use two forms of the same flag: h help"},
    {"topic after the help option", {"-h", "GIT_TOKEN"}, 1, "No help topic for 'GIT_TOKEN'"},
    {"topic after the help command", stampThen(kWithPassword, {"help", "GIT_TOKEN"}), 3,
     "No help topic for 'GIT_TOKEN'"},
    {"topic with options missing", {"help", "GIT_TOKEN"}, 1, "Required flags"},
    {"token variable absent", {"--clone-url", kWithPassword, "--token-env", "ABSENT"}, 1, ""},
    {"token variable empty", {"--clone-url", kWithPassword, "--token-env", "EMPTY"}, 1, ""},

    // Each family of parse error, then the scheme error.
    {"control character", stamp("https://h/r\n"), 1, "invalid control character in URL"},
    {"leading colon", stamp(":h/r"), 1, "missing protocol scheme"},
    {"colon in first segment", stamp("git@h:r.git"), 1,
     "first path segment in URL cannot contain colon"},
    {"unclosed IP literal", stamp("https://[::1/r"), 1, "missing ']' in host"},
    {"port with a letter", stamp("https://h:8x/r"), 1, "invalid port \":8x\" after host"},
    {"blank in host", stamp("https://h h/r"), 1, "invalid character \" \" in host name"},
    {"escape in host", stamp("https://h%41/r"), 1, "invalid URL escape \"%41\""},
    {"malformed escape in path", stamp("https://h/%zz"), 1, "invalid URL escape \"%zz\""},
    {"malformed escape in fragment", stamp("https://h/r#%z"), 1, "invalid URL escape \"%z\""},
    {"byte outside user information", stamp("https://c i@h/r"), 1, "invalid userinfo"},
    {"other scheme", stamp("ssh://git@h/r"), 1, "URL scheme is not http(s)"},

    // A password in a clone URL that is parsed and rejected.
    {"password, early failure", stamp(kWithPassword + "\n"), 1,
     "\"https://ci:xxxxx@git.example.com/r.git\\n\""},
    {"password, port failure", stamp(std::string("https://ci:") + kPassword + "@h:8x/r"), 1,
     "parse \"https://ci:xxxxx@h:8x/r\": invalid port"},
    {"password, host failure", stamp(std::string("https://ci:") + kPassword + "@h%41/r"), 1,
     "parse \"https://ci:xxxxx@h%41/r\": invalid URL escape"},
    {"password, path failure", stamp(kWithPassword + "/%zz"), 1,
     "parse \"https://ci:xxxxx@git.example.com/r.git/%zz\": invalid URL escape"},
    {"password, fragment failure quotes the whole URL", stamp(kWithPassword + "#%zz"), 1,
     "parse \"https://ci:xxxxx@git.example.com/r.git#%zz\": invalid URL escape"},
    {"password holding a commercial at", stamp(std::string("https://ci:a@") + kPassword + "@h:x/"),
     1, "parse \"https://ci:xxxxx@h:x/\""},
    {"password holding a colon", stamp(std::string("https://ci:a:") + kPassword + "@h:x/"), 1,
     "parse \"https://ci:xxxxx@h:x/\""},
    {"password holding a blank", stamp(std::string("https://ci:") + kPassword + " x@h/"), 1,
     "parse \"https://ci:xxxxx@h/\": "},
    {"password in capitals scheme", stamp(std::string("HTTPS://ci:") + kPassword + "@h:x/"), 1,
     "parse \"HTTPS://ci:xxxxx@h:x/\""},
    {"password without a scheme", stamp(std::string("//ci:") + kPassword + "@h:x/r"), 1,
     "parse \"//ci:xxxxx@h:x/r\""},
    {"password before a query", stamp(std::string("https://ci:") + kPassword + "@h:x?q=1"), 1,
     "parse \"https://ci:xxxxx@h:x?q=1\""},
    {"password with another scheme", stamp(std::string("ssh://ci:") + kPassword + "@h/r"), 1,
     "URL scheme is not http(s)"},
    // The reason quotes the faulty escape itself, but not the rest of the password.
    {"password holding a malformed escape",
     stamp(std::string("https://ci:") + kPassword + "%zz@h/"), 1,
     "parse \"https://ci:xxxxx@h/\": invalid URL escape \"%zz\""},
};

class Secrecy : public testing::TestWithParam<Row> {};

TEST_P(Secrecy, NoSecretOnAnyFailurePath) {
  const Row& row = GetParam();
  std::vector<std::string> argv = {"tokenstamp"};
  argv.insert(argv.end(), row.args.begin(), row.args.end());
  const e2e::Outcome got = e2e::runTool(e2e::Invocation{
      .argv = argv,
      .env = {"HOME=/nonexistent", std::string("GIT_TOKEN=") + kToken, "EMPTY=", "LC_ALL=C"},
  });
  EXPECT_EQ(got.status, row.status) << got.err;
  for (const std::string* stream : {&got.out, &got.err}) {
    EXPECT_EQ(stream->find(kToken), std::string::npos) << *stream;
    EXPECT_EQ(stream->find(kPassword), std::string::npos) << *stream;
  }
  if (row.shows.empty()) {
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, "");
  } else {
    EXPECT_NE(got.err.find(row.shows), std::string::npos) << got.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Secrecy, testing::ValuesIn(kRows), table::RowName{});

// The one place the token may appear is the product on standard output.
TEST(SecrecyOnSuccess, TokenOnlyInTheProduct) {
  const e2e::Outcome got = e2e::runTool({"--clone-url", kWithPassword, "--token-env", "GIT_TOKEN"},
                                        {std::string("GIT_TOKEN=") + kToken});
  EXPECT_EQ(got,
            (e2e::Outcome{std::string("https://") + kToken + "@git.example.com/r.git\n", "", 0}));
}

}  // namespace
