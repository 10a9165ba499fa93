/*
 * Checks tokenstamp::insertToken against two tables, one of clone URLs it rewrites and one of
 * those it refuses. outcome() flattens each result into a single string, the new URL or the
 * rendered error, so one parameterized test serves both tables. The refused rows also settle which
 * error is reported when a URL has several faults.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "table.hpp"
#include "text/gate.hpp"
#include "tokenstamp.hpp"

namespace {

// Refused rows with a parse error spell out their whole message instead, because that message
// quotes the clone URL.
constexpr std::string_view kSchemeError = "URL scheme is not http(s)";
constexpr std::string_view kNoHost = "URL has no host";

struct Row {
  const char* name;
  std::string_view token;
  std::string_view cloneUrl;
  std::string_view expected;  // the rewritten URL or the exact error text
};

// Shares its name with the namespace outcome. The parameter type still resolves, because a name in
// front of :: is looked up among namespaces and types, not functions.
std::string outcome(const outcome::Result<std::string>& result) {
  // Errors pass through text::render, so the table holds the text after hiding: "git@host:path"
  // appears as "xxxxx@host:path".
  return result.ok() ? result.value() : text::render(result.error().message);
}

// The scheme comes out in lower case, old user information is replaced whole, and host, port and
// path stay as written, even the bare colon of "h:". The token is percent-encoded so that it
// cannot end the user information early: in "a:b@c/d e" the colon becomes %3A, the commercial at
// %40, the slash %2F and the blank %20.
const Row kAccepted[] = {
    {"https", "s3cr3t", "https://git.example.com/team/repo.git",
     "https://s3cr3t@git.example.com/team/repo.git"},
    {"http", "s3cr3t", "http://git.example.com/repo", "http://s3cr3t@git.example.com/repo"},
    {"scheme in capitals comes out lowered", "t", "HTTPS://h/r", "https://t@h/r"},
    {"scheme in mixed case comes out lowered", "t", "HtTp://h", "http://t@h"},
    {"user name and password are dropped", "t", "https://old:pw@h/r", "https://t@h/r"},
    {"user name alone is dropped", "t", "https://old@h/r", "https://t@h/r"},
    {"empty password is dropped", "t", "https://old:@h/r", "https://t@h/r"},
    {"token is percent-encoded", "a:b@c/d e", "https://h/", "https://a%3Ab%40c%2Fd%20e@h/"},
    {"empty port after the host", "t", "https://h:/", "https://t@h:/"},
    {"IP literal", "t", "https://[::1]/r", "https://t@[::1]/r"},
    {"IP literal with a port", "t", "https://[::1]:8443/r", "https://t@[::1]:8443/r"},
    {"IP literal with a zone and a port", "t", "https://[fe80::1%25eth0]:443/r",
     "https://t@[fe80::1%25eth0]:443/r"},
    {"what brackets hold is not checked", "t", "https://[nothing-checked]",
     "https://t@[nothing-checked]"},
};

const Row kRefused[] = {
    {"ssh", "t", "ssh://git@host/repo", kSchemeError},
    {"git", "t", "git://host/repo", kSchemeError},
    {"file", "t", "file:///srv/repo", kSchemeError},
    {"scheme that only begins with https", "t", "httpss://h/", kSchemeError},
    {"empty text", "t", "", kSchemeError},
    {"text without colon", "t", "host/repo", kSchemeError},
    {"two slashes without a scheme", "t", "//h/repo", kSchemeError},
    {"three slashes without a scheme", "t", "///h:x/p", kSchemeError},
    {"parse error comes before the scheme check", "t", "ssh://h:x/",
     R"(parse "ssh://h:x/": invalid port ":x" after host)"},
    {"address without scheme is a parse error", "t", "git@host:path",
     R"(parse "xxxxx@host:path": first path segment in URL cannot contain colon)"},
    {"leading blank is a parse error", "t", " https://h/",
     R"(parse " https://h/": first path segment in URL cannot contain colon)"},
    {"trailing line feed", "t", "https://h/r\n",
     R"(parse "https://h/r\n": url: invalid control character in URL)"},
    {"authority without a scheme is still checked", "t", "//h:x/p",
     R"(parse "//h:x/p": invalid port ":x" after host)"},
    {"password hidden in the error", "t", "https://u:pw@h:x/",
     R"(parse "https://xxxxx@h:x/": invalid port ":x" after host)"},
    {"opaque URL", "t", "https:h/r?q#f", kNoHost},
    {"nothing after the colon", "t", "https:", kNoHost},
    {"two slashes only", "t", "http://", kNoHost},
    {"single slash", "t", "https:/p", kNoHost},
    {"three slashes", "t", "https:///p", kNoHost},
    {"query right after the slashes", "t", "https://?q", kNoHost},
    {"port without a host", "t", "https://:443/r", kNoHost},
    {"user information without a host", "t", "https://u:p@/r", kNoHost},
    {"empty IP literal", "t", "https://[]/r", kNoHost},
    {"two colons and no name", "t", "https://::/r", kNoHost},
    {"address that wants brackets", "t", "https://::1/r", kNoHost},
    {"two ports and no name", "t", "https://:443:443/r", kNoHost},
    {"name followed by two ports", "t", "https://h:1:2/", kNoHost},
    {"user information before two colons", "t", "https://u:p@::/r", kNoHost},
    {"closing bracket first in an IP literal", "t", "https://[]]/r", kNoHost},
    {"zone without an address", "t", "https://[%25eth0]:443/r", kNoHost},
    {"scheme error comes before the host check", "t", "ftp:x", kSchemeError},
    {"parse error comes before the host check", "t", "https://:x/",
     R"(parse "https://:x/": invalid port ":x" after host)"},
};

// Has no state of its own; it ties the Row type to the test below.
class InsertToken : public testing::TestWithParam<Row> {};

TEST_P(InsertToken, RewritesOrRefusesTheCloneUrl) {
  const Row& row = GetParam();
  EXPECT_EQ(outcome(tokenstamp::insertToken(row.token, row.cloneUrl)), row.expected);
}

// The prefixes Accepted and Refused become part of the suite names, so a failure shows which table
// it came from and a row name may occur in both.
INSTANTIATE_TEST_SUITE_P(Accepted, InsertToken, testing::ValuesIn(kAccepted), table::RowName{});
INSTANTIATE_TEST_SUITE_P(Refused, InsertToken, testing::ValuesIn(kRefused), table::RowName{});

}  // namespace
