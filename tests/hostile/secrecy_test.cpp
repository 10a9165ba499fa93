// Every way the program can fail, run with a recognisable token in the environment: no part of the
// token shows on either stream, and no part of a credential in the clone URL does either.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/spawn.hpp"
#include "table.hpp"

namespace {

// Runs the built tool once per row of a table of failing command lines, with this token in
// GIT_TOKEN, and searches both output streams for pieces of the token and of the row's credential.
// Each row also fixes the exit status and a piece of standard error, so a run that fails for
// another reason cannot pass merely by staying silent about the secret. A separate test covers
// success, where the token must appear in the printed URL and the password it replaces must not.
constexpr const char* kToken = "Tok3nS3cr3tQz9";
// Nine bytes, so the search tries five stretches of it: hunte, unter, nter2, ter2p and er2pw. The
// user name ci beside it is too short for that search; the rows that expect xxxxx@ in a quoted URL
// are what show that it is masked too.
constexpr const char* kPassword = "hunter2pw";

// One failing command line and what it must end in. Rows are filled by position, so the order of
// the fields matters.
struct Row {
  const char* name;
  std::vector<std::string> args;
  // 1 for nearly all rows; 3 where help is asked for an unknown topic and the required options are
  // present.
  int status;
  std::string shows;  // a piece of standard error that proves which path ran; empty: nothing
  // Must be given when the URL carries another credential than kPassword, or the search looks for
  // the wrong text. It is written as it stands in the URL and needs at least five bytes, since a
  // shorter one is never searched for.
  std::string secret = kPassword;  // the credential the clone URL carries, if any
};

// A command line with both required options, so that a failure comes from the URL itself.
// GIT_TOKEN is the variable's name and not a secret: messages may quote it, and the case-sensitive
// search does not take its TOKEN for the token's Tok3n.
std::vector<std::string> stamp(const std::string& cloneUrl) {
  return {"--clone-url", cloneUrl, "--token-env", "GIT_TOKEN"};
}

// Puts the extra words after a complete set of required options, so that the row fails on those
// words and not on a missing option. With kGood and -h --help, the program gets --clone-url, the
// URL, --token-env, GIT_TOKEN, -h, --help.
std::vector<std::string> stampThen(const std::string& cloneUrl, std::vector<std::string> more) {
  std::vector<std::string> args = stamp(cloneUrl);
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The first five-byte stretch of `secret` that `stream` holds; empty when it holds none. Five bytes
// of a token are already too many to show.
std::string_view leakedPart(const std::string& stream, std::string_view secret) {
  constexpr std::size_t kWindow = 5;
  // Adding to i, rather than subtracting the window from the size, keeps the unsigned arithmetic
  // from wrapping when the secret is shorter than five bytes; the loop then does not run. The
  // token's 14 bytes give ten stretches, i from 0 to 9.
  for (std::size_t i = 0; i + kWindow <= secret.size(); ++i) {
    if (stream.find(secret.substr(i, kWindow)) != std::string::npos) {
      // A view into the secret, not into the stream, so it stays valid as long as the caller's
      // secret does. The assertion then prints the stretch that leaked.
      return secret.substr(i, kWindow);
    }
  }
  return {};
}

// Defined before kRows, whose initialisers read both URLs: objects in one source file are
// initialised from top to bottom.
const std::string kGood = "https://git.example.com/r.git";
// Well formed as it stands, so a row using it unchanged fails for another reason, such as a bad
// option. Rows that need a parse error append a newline, /%zz or #%zz.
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
     "\"https://xxxxx@git.example.com/r.git\\n\""},
    {"password, port failure", stamp(std::string("https://ci:") + kPassword + "@h:8x/r"), 1,
     "parse \"https://xxxxx@h:8x/r\": invalid port"},
    {"password, host failure", stamp(std::string("https://ci:") + kPassword + "@h%41/r"), 1,
     "parse \"https://xxxxx@h%41/r\": invalid URL escape"},
    {"password, path failure", stamp(kWithPassword + "/%zz"), 1,
     "parse \"https://xxxxx@git.example.com/r.git/%zz\": invalid URL escape"},
    {"password, fragment failure quotes the whole URL", stamp(kWithPassword + "#%zz"), 1,
     "parse \"https://xxxxx@git.example.com/r.git#%zz\": invalid URL escape"},
    {"password holding a commercial at", stamp(std::string("https://ci:a@") + kPassword + "@h:x/"),
     1, "parse \"https://xxxxx@h:x/\""},
    {"password holding a colon", stamp(std::string("https://ci:a:") + kPassword + "@h:x/"), 1,
     "parse \"https://xxxxx@h:x/\""},
    {"password holding a blank", stamp(std::string("https://ci:") + kPassword + " x@h/"), 1,
     "parse \"https://xxxxx@h/\": "},
    {"password in capitals scheme", stamp(std::string("HTTPS://ci:") + kPassword + "@h:x/"), 1,
     "parse \"HTTPS://xxxxx@h:x/\""},
    {"password without a scheme", stamp(std::string("//ci:") + kPassword + "@h:x/r"), 1,
     "parse \"//xxxxx@h:x/r\""},
    {"password before a query", stamp(std::string("https://ci:") + kPassword + "@h:x?q=1"), 1,
     "parse \"https://xxxxx@h:x?q=1\""},
    {"password with another scheme", stamp(std::string("ssh://ci:") + kPassword + "@h/r"), 1,
     "URL scheme is not http(s)"},
    // A reason's piece of the input that the credential holds is masked as well.
    {"password holding a malformed escape",
     stamp(std::string("https://ci:") + kPassword + "%zz@h/"), 1,
     "parse \"https://xxxxx@h/\": invalid URL escape \"xxxxx\""},

    // Credentials as pipelines carry them, with bytes that end a component early.
    {"base64 password holding slash, plus and equals",
     stamp("https://ci:Qk9/vZ+r7W==@git.example.com/r.git"), 1,
     "parse \"https://xxxxx@git.example.com/r.git\": invalid port \"xxxxx\" after host",
     "Qk9/vZ+r7W=="},
    {"token as the user name", stamp("https://ghp_Zq7Lm0Pw9Rt@h:x/r"), 1,
     "parse \"https://xxxxx@h:x/r\": invalid port \":x\" after host", "ghp_Zq7Lm0Pw9Rt"},
    {"password holding a question mark", stamp("https://ci:s3cr3t?Qv9w@h/r%zz"), 1,
     "parse \"https://xxxxx@h/r%zz\": invalid port \"xxxxx\" after host", "s3cr3t?Qv9w"},
    {"password holding a number sign", stamp("https://ci:pa55#Wq7z@h/r"), 1,
     "parse \"https://xxxxx\": invalid port \"xxxxx\" after host", "pa55#Wq7z"},
    {"password holding colons and commercial ats", stamp("https://ci:p@55:w0rd@Zk@h:x/"), 1,
     "parse \"https://xxxxx@h:x/\": invalid port \":x\" after host", "p@55:w0rd@Zk"},
    {"user name holding a percent sign", stamp("https://u%zzK3y9Rw@h"), 1,
     "parse \"https://xxxxx@h\": invalid URL escape \"xxxxx\"", "u%zzK3y9Rw"},
    {"escape before the port after a credential holding a percent sign",
     stamp("https://%zzW4q:Jd8v@h%:0"), 1,
     "parse \"https://xxxxx@h%:0\": invalid URL escape \"%:0\"\n", "%zzW4q:Jd8v"},
    {"user name of an address without a scheme", stamp("Zq7Lm0Pw9Rt@example.com:org/repo.git"), 1,
     "parse \"xxxxx@example.com:org/repo.git\": first path segment", "Zq7Lm0Pw9Rt"},
    {"credential cut by two slashes after a scheme and one slash",
     stamp("https:/deploy:Zm9vYmFyYmF6cXV4//cXV1eA@git.example.com/r.git\n"), 1,
     "parse \"xxxxx@git.example.com/r.git\\n\"", "Zm9vYmFyYmF6cXV4//cXV1eA"},
    {"credential after a leading blank", stamp(" ci:LoY52K0sjLQo6ity3nW=TNywGUHJ//s0@h/a%/repo"), 1,
     "parse \"xxxxx@h/a%/repo\"", "LoY52K0sjLQo6ity3nW=TNywGUHJ//s0"},
    {"credential cut by a number sign",
     stamp(" deploy:Zm9vYmFyYmF6#cXV4//cXV1eA@git.example.com/r.git"), 1, "parse \"xxxxx\"",
     "Zm9vYmFyYmF6#cXV4//cXV1eA"},
    {"user name shaped like a scheme", stamp("glpat-AbCdEf1234567890:@git.example.com/r.git\n"), 1,
     "parse \"xxxxx@git.example.com/r.git\\n\"", "glpat-AbCdEf1234567890"},
    {"commercial at written encoded", stamp("https://user:SECRETPASSWORD%40git.example.com/r.git"),
     1, "invalid port \"xxxxx\" after host", "SECRETPASSWORD"},
    {"password repeated as the port",
     stamp(std::string("https://ci:") + kPassword + "@h:" + kPassword + "/r"), 1,
     "parse \"https://xxxxx@h:xxxxx/r\": invalid port \"xxxxx\" after host\n"},

    // The faulty argument itself carries a credential URL, on standard output and standard error.
    {"clone URL in the same word as its option",
     {"--clone-url " + kWithPassword, "--token-env", "GIT_TOKEN"},
     1,
     "flag provided but not defined: -xxxxx@git.example.com/r.git"},
    {"three hyphens",
     {"---clone-url=" + kWithPassword, "--token-env", "GIT_TOKEN"},
     1,
     "bad flag syntax: xxxxx@git.example.com/r.git"},
    {"no name before the equals sign",
     {"--=" + kWithPassword},
     1,
     "bad flag syntax: xxxxx@git.example.com/r.git"},
    {"clone URL as the help switch's value", stampThen(kGood, {"--help=" + kWithPassword}), 1,
     "invalid boolean value \"xxxxx@git.example.com/r.git\" for -help: parse error"},
    {"clone URL behind one hyphen",
     {"-" + kWithPassword},
     1,
     "flag provided but not defined: -xxxxx@git.example.com/r.git"},
    {"clone URL behind two hyphens", stampThen(kGood, {"--" + kWithPassword}), 1,
     "flag provided but not defined: -xxxxx@git.example.com/r.git"},
    {"clone URL as the topic after the help command", stampThen(kGood, {"help", kWithPassword}), 3,
     "No help topic for 'https://xxxxx@git.example.com/r.git'"},
    {"clone URL as the topic after the help option",
     {"--help", kWithPassword},
     1,
     "No help topic for 'https://xxxxx@git.example.com/r.git'"},

    // The token itself in the clone URL of a rejected request.
    {"token in the query",
     stamp(std::string("https://git.example.com/r.git?access_token=") + kToken + "\n"), 1,
     "parse \"https://git.example.com/r.git?access_token=xxxxx\\n\""},
    {"token in the path", stamp(std::string("https://git.example.com/") + kToken + "/r.git%zz"), 1,
     "parse \"https://git.example.com/xxxxx/r.git%zz\""},
    {"token encoded in the path", stamp("https://git.example.com/%54ok3nS3cr3t%51z9/%zz"), 1,
     "parse \"https://git.example.com/xxxxx/%zz\""},
};

class Secrecy : public testing::TestWithParam<Row> {};

// The checks do not stop the test at the first failure, so a wrong status still leaves both
// streams searched.
TEST_P(Secrecy, NoSecretOnAnyFailurePath) {
  const Row& row = GetParam();
  // The program name comes first, so the row without options still starts with one argument.
  std::vector<std::string> argv = {"tokenstamp"};
  argv.insert(argv.end(), row.args.begin(), row.args.end());
  // EMPTY is set to nothing while ABSENT is left out, which is the difference between the two
  // token variable rows. GIT_TOKEN is set for all rows, even those that name another variable or
  // none.
  const e2e::Outcome got = e2e::runTool(e2e::Invocation{
      .argv = argv,
      .env = {"HOME=/nonexistent", std::string("GIT_TOKEN=") + kToken, "EMPTY=", "LC_ALL=C"},
  });
  EXPECT_EQ(got.status, row.status) << got.err;
  // Standard output is searched on failures too, because a faulty argument can be echoed there as
  // well.
  for (const std::string* stream : {&got.out, &got.err}) {
    EXPECT_EQ(leakedPart(*stream, kToken), "") << *stream;
    EXPECT_EQ(leakedPart(*stream, row.secret), "") << *stream;
  }
  // Searching for an empty string succeeds in any text, so a row that expects silence needs a
  // comparison of its own, and that covers both streams.
  if (row.shows.empty()) {
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, "");
  } else {
    // A search rather than a comparison, as other text may surround the piece. A row whose text
    // ends in a newline also fixes where the message ends: after "%:0" nothing more may follow on
    // that line.
    EXPECT_NE(got.err.find(row.shows), std::string::npos) << got.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Secrecy, testing::ValuesIn(kRows), table::RowName{});

// The one place the token may appear is the product on standard output.
TEST(SecrecyOnSuccess, TokenOnlyInTheProduct) {
  // The URL brings a password of its own, so the run also shows that ci:hunter2pw is replaced by
  // the token and not kept beside it.
  const e2e::Outcome got = e2e::runTool({"--clone-url", kWithPassword, "--token-env", "GIT_TOKEN"},
                                        {std::string("GIT_TOKEN=") + kToken});
  // Comparing the whole outcome requires an empty standard error and status 0 along with the exact
  // line. The outer parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(got,
            (e2e::Outcome{std::string("https://") + kToken + "@git.example.com/r.git\n", "", 0}));
}

}  // namespace
