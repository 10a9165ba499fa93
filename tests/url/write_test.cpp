/*
 * Checks how url::writeUrl turns a URL back into text once a token stands as its user name, and
 * which bytes it escapes in each component. The table rows parse an input, replace its user
 * information and compare the written text with the expected one, so they rest on parseUrl as
 * well. The byte probes fill a ParsedUrl by hand and skip the parser, so even bytes that would
 * split an input reach the writer. Two single tests leave the user information as parsed, once
 * with a password and once absent.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "table.hpp"
#include "url/url.hpp"

namespace {

// The views are built from literals and end at the first NUL, so a row cannot hold a zero byte;
// the probes further down cover that value.
struct Row {
  const char* name;
  std::string_view token;
  std::string_view input;
  std::string_view expected;
};

// Parses `input`, puts `token` in as the only credential and writes the URL back.
std::string rewrite(std::string_view token, std::string_view input) {
  outcome::Result<url::ParsedUrl, url::ParseError> parsed = url::parseUrl(input);
  // The text returned here equals no row's expected value, so a failed parse shows up as a
  // mismatch and value() is not reached without a URL.
  if (!parsed.ok()) {
    return "unexpected parse error";
  }
  // Replaces the user information as a whole, so nothing the input carried there survives into the
  // output.
  parsed.value().user = url::UserInfo{.username = token};
  return url::writeUrl(parsed.value());
}

const Row kTokens[] = {
    {"letters and digits stand unchanged", "aZ09", "https://h/", "https://aZ09@h/"},
    {"delimiters are escaped", ":@/?%", "https://h/", "https://%3A%40%2F%3F%25@h/"},
    {"blank is escaped, never a plus", "a b", "https://h/", "https://a%20b@h/"},
    {"sub-delimiters outside the set are escaped", "!'()*", "https://h/",
     "https://%21%27%28%29%2A@h/"},
    {"members of the user-name set stand unchanged", "-._~$&+,;=", "https://h/",
     "https://-._~$&+,;=@h/"},
    {"each UTF-8 byte becomes an upper-case escape", "\xc3\xa9\xe2\x82\xac", "https://h/",
     "https://%C3%A9%E2%82%AC@h/"},
    {"control bytes and delete are escaped", "\t\x7f", "https://h/", "https://%09%7F@h/"},
    {"remaining punctuation is escaped", "\"#<>[\\]^`{|}", "https://h/",
     "https://%22%23%3C%3E%5B%5C%5D%5E%60%7B%7C%7D@h/"},
};

// Hosts are written from their decoded bytes: %c3%a9 comes out as %C3%A9, just as the raw bytes
// do. In the literals a \x escape takes in every hexadecimal digit after it, so the dot after \xa9
// is what ends it.
const Row kHosts[] = {
    {"raw byte from 80 up", "t", "https://\xc3\xa9.example/", "https://t@%C3%A9.example/"},
    {"lower-case escape from 80 up", "t", "https://%c3%a9.example/", "https://t@%C3%A9.example/"},
    {"percent sign from %25 is escaped again", "t", "https://a%25b/", "https://t@a%25b/"},
    {"letter case and port kept", "t", "https://ExAmple.COM:8080/", "https://t@ExAmple.COM:8080/"},
    {"colon without digits kept", "t", "https://h:/p", "https://t@h:/p"},
    {"IP literal with port", "t", "https://[::1]:443/", "https://t@[::1]:443/"},
    {"zone with an escaped blank", "t", "https://[fe80::1%25en%200]/",
     "https://t@[fe80::1%25en%200]/"},
    {"host-set bytes stand unchanged", "t", "https://a\"!$&'()*+,-.;<=>_~b/",
     "https://t@a\"!$&'()*+,-.;<=>_~b/"},
};

// A path whose bytes are all valid is written as it was spelt, so %2f stays lower-case. One
// invalid byte, such as a blank, makes the writer encode the decoded path instead: a%2fb c is held
// as a/b c and comes out as a/b%20c, with the escaped slash now a plain one.
const Row kPaths[] = {
    {"valid path with lower-case escapes kept", "t", "https://h/a%2fb%c3%a9",
     "https://t@h/a%2fb%c3%a9"},
    {"every path-valid byte kept", "t", "https://h/-._~!$&'()*+,/:;=@[]%41",
     "https://t@h/-._~!$&'()*+,/:;=@[]%41"},
    {"blank re-encodes the whole path", "t", "https://h/a%2fb c%c3%a9",
     "https://t@h/a/b%20c%C3%A9"},
    {"re-encoding escapes what the path set lacks", "t", "https://h/a!'()*[] ",
     "https://t@h/a%21%27%28%29%2A%5B%5D%20"},
    {"double quote re-encodes", "t", "https://h/\"", "https://t@h/%22"},
    {"dot segments stay", "t", "https://h/a/../b/./c", "https://t@h/a/../b/./c"},
    {"no host", "t", "https:/path", "https://t@/path"},
    {"three slashes", "t", "https:///path", "https://t@/path"},
};

// The query passes through untouched, even %zz, while a fragment follows the same keep-or-encode
// choice as a path. An empty query keeps its question mark, but an empty fragment loses its number
// sign.
const Row kQueriesAndFragments[] = {
    {"query with blanks unchanged", "t", "https://h/p?a b&c=%zz", "https://t@h/p?a b&c=%zz"},
    {"lone question mark kept", "t", "https://h/p?", "https://t@h/p?"},
    {"lone number sign dropped", "t", "https://h/p#", "https://t@h/p"},
    {"valid fragment kept with its question mark", "t", "https://h/#a?b%2f", "https://t@h/#a?b%2f"},
    {"further number sign re-encodes", "t", "https://h/#a#b%2fc", "https://t@h/#a%23b/c"},
    {"control character in fragment", "t", "https://h/#a\tb", "https://t@h/#a%09b"},
    {"fragment set keeps more than the path set", "t", "https://h/#!'()*? ",
     "https://t@h/#!%27()*?%20"},
    {"query and fragment after a bare host", "t", "https://h?q#f", "https://t@h?q#f"},
};

const Row kShapes[] = {
    {"opaque URL has no token", "t", "https:example.com/r?q#f", "https:example.com/r?q#f"},
    {"opaque URL with an empty query", "t", "https:o?", "https:o?"},
    {"nothing after the colon", "t", "https:", "https://t@"},
    {"two slashes only", "t", "https://", "https://t@"},
    {"only a query", "t", "https:?q", "https://t@?q"},
};

class WriteUrl : public testing::TestWithParam<Row> {};

TEST_P(WriteUrl, WritesTheTokenAndTheComponents) {
  const Row& row = GetParam();
  EXPECT_EQ(rewrite(row.token, row.input), row.expected);
}

// The five tables share one suite, so each needs a prefix of its own, and googletest wants the
// generated names unique within each table.
INSTANTIATE_TEST_SUITE_P(Tokens, WriteUrl, testing::ValuesIn(kTokens), table::RowName{});
INSTANTIATE_TEST_SUITE_P(Hosts, WriteUrl, testing::ValuesIn(kHosts), table::RowName{});
INSTANTIATE_TEST_SUITE_P(Paths, WriteUrl, testing::ValuesIn(kPaths), table::RowName{});
INSTANTIATE_TEST_SUITE_P(QueriesAndFragments, WriteUrl, testing::ValuesIn(kQueriesAndFragments),
                         table::RowName{});
INSTANTIATE_TEST_SUITE_P(Shapes, WriteUrl, testing::ValuesIn(kShapes), table::RowName{});

// Which bytes each place writes as they are, over every byte value, against members listed flat
// rather than built from blocks. Each probe writes one byte in its place and tells whether it
// came out unchanged.
struct SetRow {
  const char* name;
  std::string_view members;  // besides letters and digits
  bool (*keeps)(char byte);
};

url::ParsedUrl withToken() {
  url::ParsedUrl parsed;
  parsed.scheme = "https";
  parsed.user = url::UserInfo{.username = "t"};
  return parsed;
}

bool keptInUserName(char byte) {
  url::ParsedUrl parsed = withToken();
  parsed.user->username = std::string_view(&byte, 1);
  return url::writeUrl(parsed) == "https://" + std::string(1, byte) + "@";
}

bool keptInHost(char byte) {
  url::ParsedUrl parsed = withToken();
  parsed.host = std::string_view(&byte, 1);
  return url::writeUrl(parsed) == "https://t@" + std::string(1, byte);
}

bool keptInPathEncodedAnew(char byte) {
  // The slash belongs to the path's own set, so only the probed byte can make the output differ.
  const std::string path = "/" + std::string(1, byte);
  url::ParsedUrl parsed = withToken();
  parsed.path = path;
  return url::writeUrl(parsed) == "https://t@" + path;
}

bool keptInFragmentEncodedAnew(char byte) {
  url::ParsedUrl parsed = withToken();
  parsed.fragment = std::string_view(&byte, 1);
  return url::writeUrl(parsed) == "https://t@#" + std::string(1, byte);
}

// The decoded form differs from the text as written, so the output shows which one was taken.
bool pathValidAsWritten(char byte) {
  // The rows expect the raw text even though it does not decode to the path, so the choice must
  // rest on the raw bytes alone.
  const std::string raw = "/" + std::string(1, byte);
  url::ParsedUrl parsed = withToken();
  parsed.rawPath = raw;
  parsed.path = "/decoded";
  return url::writeUrl(parsed) == "https://t@" + raw;
}

bool fragmentValidAsWritten(char byte) {
  url::ParsedUrl parsed = withToken();
  parsed.rawFragment = std::string_view(&byte, 1);
  parsed.fragment = "decoded";
  return url::writeUrl(parsed) == "https://t@#" + std::string(1, byte);
}

// The percent sign is listed only for text valid as written; where bytes are encoded anew it must
// itself become %25.
const SetRow kSetRows[] = {
    {"user name", "-._~$&+,;=", keptInUserName},
    {"host", "\"!$&'()*+,-.:;<=>[]_~", keptInHost},
    {"path encoded anew", "-._~$&+,/:;=@", keptInPathEncodedAnew},
    {"fragment encoded anew", "-._~$&+,/:;=?@!()*", keptInFragmentEncodedAnew},
    {"path valid as written", "-._~!$&'()*+,/:;=@[]%", pathValidAsWritten},
    {"fragment valid as written", "-._~!$&'()*+,/:;=@[]%?", fragmentValidAsWritten},
};

class ByteSets : public testing::TestWithParam<SetRow> {};

TEST_P(ByteSets, KeepLettersDigitsAndTheListedBytesOnly) {
  const SetRow& row = GetParam();
  std::string wrong;
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const bool letterOrDigit = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                               (byte >= '0' && byte <= '9');
    // The view leaves out the literal's terminating NUL, so byte 0 counts as unlisted.
    const bool listed = letterOrDigit || row.members.find(byte) != std::string_view::npos;
    // Catches both directions, and gathers every mismatch so that one run shows them all: an
    // exclamation mark wrongly escaped adds 33.
    if (row.keeps(byte) != listed) {
      wrong.append(" ").append(std::to_string(value));
    }
  }
  EXPECT_EQ(wrong, "") << "byte values kept or escaped against the list";
}

INSTANTIATE_TEST_SUITE_P(Rows, ByteSets, testing::ValuesIn(kSetRows), table::RowName{});

TEST(WriteUrlUserInfo, NeverWritesAPassword) {
  const outcome::Result<url::ParsedUrl, url::ParseError> parsed = url::parseUrl("https://u:p@h/");
  // Ends the test here on a failed parse, before value() is called.
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(url::writeUrl(parsed.value()), "https://u@h/");
}

TEST(WriteUrlUserInfo, WritesNoneWhereThereIsNone) {
  const outcome::Result<url::ParsedUrl, url::ParseError> parsed =
      url::parseUrl("https://h:8443/p?q#f");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(url::writeUrl(parsed.value()), "https://h:8443/p?q#f");
}

}  // namespace
