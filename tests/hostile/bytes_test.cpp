// Invalid UTF-8 in every argument and in the environment: bytes are bytes, matched, copied and
// quoted exactly, and no screen or status changes because of them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/spawn.hpp"
#include "table.hpp"

namespace {

enum class Err { Empty, Fatal, Bare };

struct Row {
  const char* name;
  std::vector<std::string> argv;  // program name first
  std::vector<std::string> env;
  std::string out;  // exact; a usage report is followed by the help screen, not repeated here
  std::string err;  // the fatal log line's message, or the bare text of standard error
  Err errKind;
  int status;
};

// Entries that no lookup should trip over: invalid sequences in names and values, a lone
// continuation byte, overlong and surrogate encodings, bytes that never occur in UTF-8.
const std::vector<std::string> kNoise = {
    "\xff\xfe=\x80",   "\xc0\xaf=overlong", "\xed\xa0\x80=surrogate",
    "T\xff=near miss", "\xf5\x80\x80\x80",  "=\xfe",
};

std::vector<std::string> noisy(std::vector<std::string> entries) {
  std::vector<std::string> env = kNoise;
  env.insert(env.end(), entries.begin(), entries.end());
  return env;
}

const Row kRows[] = {
    {"every part of the product",
     {"\xff\xfe", "--clone-url", "https://h\xff/\xfe\x80p?q\xc0 \xff#f\xf5", "--token-env", "T\xfe",
      "\x80positional"},
     noisy({"T\xfe=\xfe\xff\xc3"}),
     "https://%FE%FF%C3@h%FF/%FE%80p?q\xc0 \xff#f%F5\n",
     "",
     Err::Empty,
     0},
    {"token name that only differs by an invalid byte",
     {"tokenstamp", "--clone-url", "https://h/r", "--token-env", "T"},
     noisy({"T=tok"}),
     "https://tok@h/r\n",
     "",
     Err::Empty,
     0},
    {"undeclared option name",
     {"\xfe", "--cl\xffone-url", "x"},
     noisy({}),
     "Incorrect Usage: flag provided but not defined: -cl\xffone-url\n\nNAME:\n",
     "flag provided but not defined: -cl\xffone-url",
     Err::Fatal,
     1},
    {"bad flag syntax",
     {"tokenstamp", "---\xc0"},
     noisy({}),
     "Incorrect Usage: bad flag syntax: ---\xc0\n\nNAME:\n",
     "bad flag syntax: ---\xc0",
     Err::Fatal,
     1},
    {"switch value",
     {"tokenstamp", "--help=\xff\xfe"},
     noisy({}),
     "Incorrect Usage: invalid boolean value \"\\xff\\xfe\" for -help: parse error\n\nNAME:\n",
     "invalid boolean value \"\\xff\\xfe\" for -help: parse error",
     Err::Fatal,
     1},
    {"help topic from the help command",
     {"tokenstamp", "--clone-url", "\xff", "--token-env", "\xfe", "help", "\xf0\x28\x8c\x28"},
     noisy({}),
     "",
     "No help topic for '\xf0\x28\x8c\x28'\n",
     Err::Bare,
     3},
    {"help topic from the help option",
     {"tokenstamp", "-h", "\xc3"},
     noisy({}),
     "",
     "No help topic for '\xc3'",
     Err::Fatal,
     1},
    {"missing options with invalid bytes after them",
     {"tokenstamp", "\xff", "--clone-url", "u"},
     noisy({}),
     "",
     "Required flags \"clone-url, token-env\" not set",
     Err::Fatal,
     1},
    {"rejected port",
     {"tokenstamp", "--clone-url", "https://h:\xff/", "--token-env", "T"},
     noisy({"T=tok"}),
     "",
     "parse \"https://h:\\xff/\": invalid port \":\\xff\" after host",
     Err::Fatal,
     1},
    {"rejected user information",
     {"tokenstamp", "--clone-url", "https://\xe2\x82\xac@h/\xe2\x82\xac", "--token-env", "T"},
     noisy({"T=tok"}),
     "",
     "parse \"https://xxxxx@h/\xe2\x82\xac\": url: invalid userinfo",
     Err::Fatal,
     1},
    {"rejected scheme",
     {"tokenstamp", "--clone-url", "ssh://h\xff/", "--token-env", "T"},
     noisy({"T=tok"}),
     "",
     "URL scheme is not http(s)",
     Err::Fatal,
     1},
    {"token missing though a near name is present",
     {"tokenstamp", "--clone-url", "https://h/", "--token-env", "T\xff\xff"},
     noisy({}),
     "",
     "",
     Err::Empty,
     1},
};

class InvalidBytes : public testing::TestWithParam<Row> {};

TEST_P(InvalidBytes, AreCarriedExactly) {
  const Row& row = GetParam();
  const e2e::Outcome got = e2e::runTool(e2e::Invocation{.argv = row.argv, .env = row.env});
  EXPECT_EQ(got.status, row.status);
  if (row.out.starts_with("Incorrect Usage: ")) {
    EXPECT_TRUE(got.out.starts_with(row.out)) << got.out;
  } else {
    EXPECT_EQ(got.out, row.out);
  }
  switch (row.errKind) {
    case Err::Empty:
      EXPECT_EQ(got.err, "");
      break;
    case Err::Bare:
      EXPECT_EQ(got.err, row.err);
      break;
    case Err::Fatal:
      if (row.err.ends_with(": ")) {
        // The reason carries the parser's own prefix; the quoted input is what matters here.
        EXPECT_NE(got.err.find(row.err), std::string::npos) << got.err;
        EXPECT_TRUE(got.err.ends_with("invalid userinfo\n")) << got.err;
      } else {
        EXPECT_TRUE(e2e::isFatalLine(got.err, row.err)) << got.err;
      }
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, InvalidBytes, testing::ValuesIn(kRows), table::RowName{});

}  // namespace
