#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "table.hpp"
#include "url/url.hpp"

namespace {

using namespace std::string_view_literals;

struct Row {
  const char* name;
  std::string_view input;
  // "scheme | opaque | user | password | host | path | rawPath | query | fragment", with "-" for
  // absent user information or password and the query shown with its question mark; or the
  // exact error text.
  std::string_view expected;
};

// The input sits in a buffer of exactly its size, so a sanitizer build catches a read past it.
// The components view the input, so the buffer lives as long as the result.
struct ExactParse {
  std::unique_ptr<char[]> buffer;
  outcome::Result<url::ParsedUrl> result;
};

ExactParse parseExact(std::string_view input) {
  std::unique_ptr<char[]> buffer(new char[input.size()]);
  if (!input.empty()) {
    std::memcpy(buffer.get(), input.data(), input.size());
  }
  outcome::Result<url::ParsedUrl> result =
      url::parseUrl(std::string_view(buffer.get(), input.size()));
  return {.buffer = std::move(buffer), .result = std::move(result)};
}

std::string describe(const outcome::Result<url::ParsedUrl>& result) {
  if (!result.ok()) {
    return result.error().message;
  }
  const url::ParsedUrl& p = result.value();
  const bool hasQuery = p.forceQuery || !p.rawQuery.empty();
  std::string query;
  if (hasQuery) {
    query.append("?").append(p.rawQuery);
  }
  const std::string_view fields[] = {
      p.scheme,
      p.opaque,
      p.user ? p.user->username : "-",
      p.user && p.user->hasPassword ? p.user->password : "-",
      p.host,
      p.path,
      p.rawPath,
      query,
      p.fragment,
  };
  std::string line;
  for (const std::string_view& field : fields) {
    if (&field != &fields[0]) {
      line += " | ";
    }
    line += field;
  }
  return line;
}

const Row kShapes[] = {
    {"every component", "https://user:pass@example.com:8443/a/b?x=1#frag",
     "https |  | user | pass | example.com:8443 | /a/b | /a/b | ?x=1 | frag"},
    {"scheme in capitals is lowered", "HTTPS://Example.COM/R",
     "https |  | - | - | Example.COM | /R | /R |  | "},
    {"scheme in mixed case is lowered", "HtTpS://h", "https |  | - | - | h |  |  |  | "},
    {"scheme may hold digits plus hyphen and dot", "g1t+s-s.h://h/p",
     "g1t+s-s.h |  | - | - | h | /p | /p |  | "},
    {"other scheme parses", "ssh://git@host/repo", "ssh |  | git | - | host | /repo | /repo |  | "},
    {"file scheme has an empty authority", "file:///srv/repo",
     "file |  | - | - |  | /srv/repo | /srv/repo |  | "},
    {"empty text", "", " |  | - | - |  |  |  |  | "},
    {"text without colon is a path", "example.com/repo",
     " |  | - | - |  | example.com/repo | example.com/repo |  | "},
    {"digit first means no scheme", "1a/b:c", " |  | - | - |  | 1a/b:c | 1a/b:c |  | "},
    {"byte from 80 up is allowed in the URL part", "https://h/\xc3\xa9",
     "https |  | - | - | h | /\xc3\xa9 | /\xc3\xa9 |  | "},
    {"opaque part", "https:example.com/repo", "https | example.com/repo | - | - |  |  |  |  | "},
    {"opaque part keeps query and fragment apart", "https:o%zz?q%zz#f",
     "https | o%zz | - | - |  |  |  | ?q%zz | f"},
    {"nothing after the colon", "https:", "https |  | - | - |  |  |  |  | "},
    {"two slashes only", "https://", "https |  | - | - |  |  |  |  | "},
    {"single slash has no host", "https:/path", "https |  | - | - |  | /path | /path |  | "},
    {"three slashes with a scheme", "https:///p", "https |  | - | - |  | /p | /p |  | "},
    {"two slashes without a scheme open an authority", "//u:p@h/p",
     " |  | u | p | h | /p | /p |  | "},
    {"three slashes without a scheme are a path", "///h:x/p",
     " |  | - | - |  | ///h:x/p | ///h:x/p |  | "},
};

const Row kQueryAndFragment[] = {
    {"trailing number sign leaves no fragment", "https://h/p#",
     "https |  | - | - | h | /p | /p |  | "},
    {"trailing question mark keeps an empty query", "https://h/p?",
     "https |  | - | - | h | /p | /p | ? | "},
    {"later question marks belong to the query", "https://h/p?a?",
     "https |  | - | - | h | /p | /p | ?a? | "},
    {"two trailing question marks", "https://h/p??", "https |  | - | - | h | /p | /p | ?? | "},
    {"query ends the authority", "https://h?a/b@c", "https |  | - | - | h |  |  | ?a/b@c | "},
    {"query is never decoded", "https://h/?a%zz b+c",
     "https |  | - | - | h | / | / | ?a%zz b+c | "},
    {"fragment is decoded", "https://h/#a%20b", "https |  | - | - | h | / | / |  | a b"},
    {"later number signs belong to the fragment", "https://h/#a#b",
     "https |  | - | - | h | / | / |  | a#b"},
    {"control character after the number sign", "https://h/#a\tb\x7f",
     "https |  | - | - | h | / | / |  | a\tb\x7f"},
};

const Row kPaths[] = {
    {"path is decoded and kept as written", "https://h/a%2Fb%c3%A9",
     "https |  | - | - | h | /a/b\xc3\xa9 | /a%2Fb%c3%A9 |  | "},
    {"plus stays plus", "https://h/a+b", "https |  | - | - | h | /a+b | /a+b |  | "},
    {"blank in path", "https://h/a b", "https |  | - | - | h | /a b | /a b |  | "},
    {"malformed escape in path quotes the URL part", "https://h/a%zz#f",
     R"(parse "https://h/a%zz": invalid URL escape "%zz")"},
    {"escape cut short by the end", "https://h/a%2",
     R"(parse "https://h/a%2": invalid URL escape "%2")"},
    {"lone percent at the end", "https://h/a%", R"(parse "https://h/a%": invalid URL escape "%")"},
    {"second digit not hexadecimal", "https://h/%4g",
     R"(parse "https://h/%4g": invalid URL escape "%4g")"},
    {"first fault decides", "https://h/%zz%q",
     R"(parse "https://h/%zz%q": invalid URL escape "%zz")"},
    {"malformed escape in fragment quotes the whole URL", "https://h/a#b%zz",
     R"(parse "https://h/a#b%zz": invalid URL escape "%zz")"},
};

const Row kSchemeFaults[] = {
    {"line feed at the end", "https://h/\n",
     R"(parse "https://h/\n": url: invalid control character in URL)"},
    {"delete byte", "https://h/\x7f",
     R"(parse "https://h/\x7f": url: invalid control character in URL)"},
    {"NUL byte", "https://h/\0x"sv,
     R"(parse "https://h/\x00x": url: invalid control character in URL)"},
    {"unit separator 1F, the last control byte", "https://h/?a\x1f",
     R"(parse "https://h/?a\x1f": url: invalid control character in URL)"},
    {"blank 20, the first byte past the controls", "https://h/?a b",
     "https |  | - | - | h | / | / | ?a b | "},
    {"control character wins over a missing scheme", ":\t",
     R"(parse ":\t": url: invalid control character in URL)"},
    {"leading colon", ":foo", R"(parse ":foo": missing protocol scheme)"},
    {"leading blank", " https://h",
     R"(parse " https://h": first path segment in URL cannot contain colon)"},
    {"address without scheme", "git@host:path",
     R"(parse "xxxxx@host:path": first path segment in URL cannot contain colon)"},
    {"colon after the first slash is no fault", "host/a:b",
     " |  | - | - |  | host/a:b | host/a:b |  | "},
};

const Row kUserInfo[] = {
    {"user only", "https://u@h", "https |  | u | - | h |  |  |  | "},
    {"empty password still counts as given", "https://u:@h", "https |  | u |  | h |  |  |  | "},
    {"empty user information", "https://@h", "https |  |  | - | h |  |  |  | "},
    {"password keeps later colons", "https://u:p:q@h", "https |  | u | p:q | h |  |  |  | "},
    {"user and password are decoded", "https://u%40x:p%3Aq+@h",
     "https |  | u@x | p:q+ | h |  |  |  | "},
    {"every user-information character", "https://aZ09!$&'()*+,-.;=_~%41:x@h",
     "https |  | aZ09!$&'()*+,-.;=_~A | x | h |  |  |  | "},
    {"two commercial ats", "https://a@b@host/p", "https |  | a@b | - | host | /p | /p |  | "},
    {"blank", "https://a b@h", R"(parse "https://xxxxx@h": url: invalid userinfo)"},
    {"byte from 80 up", "https://\xc3\xa9@h", R"(parse "https://xxxxx@h": url: invalid userinfo)"},
    {"double quote", "https://a\"b@h", R"(parse "https://xxxxx@h": url: invalid userinfo)"},
    {"malformed escape in user name", "https://a%zz@h",
     R"(parse "https://xxxxx@h": invalid URL escape "xxxxx")"},
    {"escape cut short by the end of the user name", "https://a%4@h",
     R"(parse "https://xxxxx@h": invalid URL escape "xxxxx")"},
    {"host fault wins over user-information fault", "https://a b@c d/",
     R"(parse "https://xxxxx@c d/": invalid character "xxxxx" in host name)"},
};

const Row kHosts[] = {
    {"port", "https://h:8080/", "https |  | - | - | h:8080 | / | / |  | "},
    {"colon without digits", "https://h:/p", "https |  | - | - | h: | /p | /p |  | "},
    {"letter in port quotes from the last colon", "https://h:80a/",
     R"(parse "https://h:80a/": invalid port ":80a" after host)"},
    {"only the last colon starts the port", "https://h:1:x/",
     R"(parse "https://h:1:x/": invalid port ":x" after host)"},
    {"earlier colons stay in the host", "https://h:x:1/", "https |  | - | - | h:x:1 | / | / |  | "},
    {"IP literal", "https://[::1]/", "https |  | - | - | [::1] | / | / |  | "},
    {"IP literal with port", "https://[::1]:443/", "https |  | - | - | [::1]:443 | / | / |  | "},
    {"IP literal with empty port", "https://[::1]:", "https |  | - | - | [::1]: |  |  |  | "},
    {"IP literal without closing bracket", "https://[::1/",
     R"(parse "https://[::1/": missing ']' in host)"},
    {"text after the bracket", "https://[::1]x/",
     R"(parse "https://[::1]x/": invalid port "x" after host)"},
    {"letter in port after the bracket", "https://[::1]:4a",
     R"(parse "https://[::1]:4a": invalid port ":4a" after host)"},
    {"address inside the brackets is not checked", "https://[a]b]",
     "https |  | - | - | [a]b] |  |  |  | "},
    {"zone", "https://[fe80::1%25en0]:8080/",
     "https |  | - | - | [fe80::1%en0]:8080 | / | / |  | "},
    {"zone with escapes of a blank and a host-set byte", "https://[fe80::1%25a%20b%41]",
     "https |  | - | - | [fe80::1%a bA] |  |  |  | "},
    {"zone refuses an escape outside the host set", "https://[fe80::1%25a%2F]",
     R"(parse "https://[fe80::1%25a%2F]": invalid URL escape "%2F")"},
    {"zone refuses an escape from 80 up", "https://[fe80::1%25a%C3%A9]",
     R"(parse "https://[fe80::1%25a%C3%A9]": invalid URL escape "%C3")"},
    {"zone refuses a malformed escape", "https://[fe80::1%25a%z]",
     R"(parse "https://[fe80::1%25a%z]": invalid URL escape "%z")"},
    {"zone refuses a blank", "https://[fe80::1%25a b]",
     R"(parse "https://[fe80::1%25a b]": invalid character " " in host name)"},
    {"zone begins at the first %25", "https://[fe80::1%25a%25b]",
     "https |  | - | - | [fe80::1%a%b] |  |  |  | "},
    {"address before the zone is checked as a host", "https://[a b%25x]",
     R"(parse "https://[a b%25x]": invalid character " " in host name)"},
    {"%25 kept as a percent sign", "https://a%25b/", "https |  | - | - | a%b | / | / |  | "},
    {"escape of an ASCII letter", "https://%41/",
     R"(parse "https://%41/": invalid URL escape "%41")"},
    {"escape of the last ASCII byte", "https://a%7F/",
     R"(parse "https://a%7F/": invalid URL escape "%7F")"},
    {"escape from 80 up", "https://%c3%a9.example/",
     "https |  | - | - | \xc3\xa9.example | / | / |  | "},
    {"raw byte from 80 up", "https://\xc3\xa9.example/",
     "https |  | - | - | \xc3\xa9.example | / | / |  | "},
    {"raw byte 80, the first past ASCII", "https://a\x80/",
     "https |  | - | - | a\x80 | / | / |  | "},
    {"escapes whose first digit is 8", "https://%E2%82%AC.example/",
     "https |  | - | - | \xe2\x82\xac.example | / | / |  | "},
    {"malformed escape in host", "https://a%g/",
     R"(parse "https://a%g/": invalid URL escape "%g")"},
    {"every host-set byte", "https://aZ09\"!$&'()*+,-.;<=>[]_~:/",
     "https |  | - | - | aZ09\"!$&'()*+,-.;<=>[]_~: | / | / |  | "},
    {"blank in host", "https://a b/",
     R"(parse "https://a b/": invalid character " " in host name)"},
    {"backslash in host", "https://a\\b/",
     R"(parse "https://a\\b/": invalid character "\\" in host name)"},
    {"host fault without a scheme", "//h:x/p", R"(parse "//h:x/p": invalid port ":x" after host)"},
};

// Whatever stands between the start of the credential zone and the last commercial at is never
// shown, whichever component the parser found it in: the quoted input shows one xxxxx for the
// zone's share of it, and a reason's piece of the input shows as xxxxx when the zone holds it.
const Row kCredentialZone[] = {
    {"zone after the two slashes", "https://user:hunter2@h:x",
     R"(parse "https://xxxxx@h:x": invalid port ":x" after host)"},
    {"zone after the two slashes without a scheme", "//u:secret@h:x",
     R"(parse "//xxxxx@h:x": invalid port ":x" after host)"},
    {"zone after the first two slashes, authority or not", "///u:s@h/%zz",
     R"(parse "//xxxxx@h/%zz": invalid URL escape "%zz")"},
    {"zone after two slashes behind a leading colon", "://u:p@h\n",
     R"(parse "://xxxxx@h\n": url: invalid control character in URL)"},
    {"zone after the scheme's colon", "https:/ci:pw@h/%zz",
     R"(parse "https:xxxxx@h/%zz": invalid URL escape "%zz")"},
    {"zone after the scheme's colon in an opaque URL", "https:u:p@h#%zz",
     R"(parse "https:xxxxx@h#%zz": invalid URL escape "%zz")"},
    {"slashes after the last commercial at start no zone", "https:u@h//x\n",
     R"(parse "https:xxxxx@h//x\n": url: invalid control character in URL)"},
    {"zone from the first byte", "git@example.com:org/repo.git",
     R"(parse "xxxxx@example.com:org/repo.git": first path segment in URL cannot contain colon)"},
    {"zone from the first byte before a leading colon", ":u:p@h",
     R"(parse "xxxxx@h": missing protocol scheme)"},
    {"zone cut by the end of the URL part", "https://ci:pa#ss@h/r",
     R"(parse "https://xxxxx": invalid port "xxxxx" after host)"},
    {"zone reaching into the host and path", "https://ci:ab/cd+ef@git.example.com/r.git",
     R"(parse "https://xxxxx@git.example.com/r.git": invalid port "xxxxx" after host)"},
    {"zone reaching past the query", "https://h:x?u:p@x",
     R"(parse "https://xxxxx@x": invalid port "xxxxx" after host)"},
    {"zone reaching into the path", "https://h/u:p@x%zz",
     R"(parse "https://xxxxx@x%zz": invalid URL escape "%zz")"},
    {"zone reaching into the fragment", "https://h#u:p@x%zz",
     R"(parse "https://xxxxx@x%zz": invalid URL escape "%zz")"},
    {"zone up to the last of several commercial ats", "https://u:p@q@h:x/",
     R"(parse "https://xxxxx@h:x/": invalid port ":x" after host)"},
    {"commercial at before a colon", "https://u@v:w@h:x",
     R"(parse "https://xxxxx@h:x": invalid port ":x" after host)"},
    {"user name alone", "https://u@h:x/",
     R"(parse "https://xxxxx@h:x/": invalid port ":x" after host)"},
    {"empty password", "https://u:@h:x/",
     R"(parse "https://xxxxx@h:x/": invalid port ":x" after host)"},
    {"control character after the zone", "https://u:secret@h/\n",
     R"(parse "https://xxxxx@h/\n": url: invalid control character in URL)"},
    {"control character inside the zone", "https://u:se\ncret@h",
     R"(parse "https://xxxxx@h": url: invalid control character in URL)"},
    {"escape inside the zone", "https://u%zz@h",
     R"(parse "https://xxxxx@h": invalid URL escape "xxxxx")"},
    {"escape inside the zone in the password", "https://u:p%zz@h",
     R"(parse "https://xxxxx@h": invalid URL escape "xxxxx")"},
    {"escape outside the zone", "https://u:pw@h/x#%zz",
     R"(parse "https://xxxxx@h/x#%zz": invalid URL escape "%zz")"},
    {"escape outside the zone that the zone also holds", "https://ci:p%41@h/%4",
     R"(parse "https://xxxxx@h/%4": invalid URL escape "xxxxx")"},
    {"character inside the zone", "https://t^k@h^",
     R"(parse "https://xxxxx@h^": invalid character "xxxxx" in host name)"},
    {"character outside the zone", "https://a@b@h x",
     R"(parse "https://xxxxx@h x": invalid character " " in host name)"},
    {"zone that starts past the quoted URL part", ":x#//u:p@h",
     R"(parse ":x": missing protocol scheme)"},
    {"no commercial at", "https://h/x%zz", R"(parse "https://h/x%zz": invalid URL escape "%zz")"},
    {"empty zone", "https://@h:x", R"(parse "https://@h:x": invalid port ":x" after host)"},
};

class ParseUrl : public testing::TestWithParam<Row> {};

TEST_P(ParseUrl, SplitsOrRefusesTheInput) {
  const Row& row = GetParam();
  EXPECT_EQ(describe(parseExact(row.input).result), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ParseUrl, testing::ValuesIn(kShapes), table::RowName{});
INSTANTIATE_TEST_SUITE_P(QueryAndFragment, ParseUrl, testing::ValuesIn(kQueryAndFragment),
                         table::RowName{});
INSTANTIATE_TEST_SUITE_P(Paths, ParseUrl, testing::ValuesIn(kPaths), table::RowName{});
INSTANTIATE_TEST_SUITE_P(SchemeFaults, ParseUrl, testing::ValuesIn(kSchemeFaults),
                         table::RowName{});
INSTANTIATE_TEST_SUITE_P(UserInfo, ParseUrl, testing::ValuesIn(kUserInfo), table::RowName{});
INSTANTIATE_TEST_SUITE_P(Hosts, ParseUrl, testing::ValuesIn(kHosts), table::RowName{});
INSTANTIATE_TEST_SUITE_P(CredentialZone, ParseUrl, testing::ValuesIn(kCredentialZone),
                         table::RowName{});

TEST(ParseUrlFragment, KeepsTheTextAsWritten) {
  const ExactParse parsed = parseExact("https://h/#a%2fb");
  ASSERT_TRUE(parsed.result.ok());
  EXPECT_EQ(parsed.result.value().rawFragment, "a%2fb");
  EXPECT_EQ(parsed.result.value().fragment, "a/b");
}

}  // namespace
