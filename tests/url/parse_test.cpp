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
  // "scheme | opaque | user | password | host | port | path | rawPath | query | fragment", with "-"
  // for absent user information or password and the query shown with its question mark; or the
  // fault: its kind, the piece of input it names in double quotes, and "in the whole input" when
  // the fault lies in the fragment.
  std::string_view expected;
};

// The input sits in a buffer of exactly its size, so a sanitizer build catches a read past it.
// The components view the input, so the buffer lives as long as the result.
struct ExactParse {
  std::unique_ptr<char[]> buffer;
  outcome::Result<url::ParsedUrl, url::ParseError> result;
  std::string_view input;
};

ExactParse parseExact(std::string_view input) {
  std::unique_ptr<char[]> buffer(new char[input.size()]);
  if (!input.empty()) {
    std::memcpy(buffer.get(), input.data(), input.size());
  }
  const std::string_view copy(buffer.get(), input.size());
  outcome::Result<url::ParsedUrl, url::ParseError> result = url::parseUrl(copy);
  return {.buffer = std::move(buffer), .result = std::move(result), .input = copy};
}

std::string_view kindName(url::FaultKind kind) {
  switch (kind) {
    case url::FaultKind::ControlCharacter:
      return "ControlCharacter";
    case url::FaultKind::MissingScheme:
      return "MissingScheme";
    case url::FaultKind::ColonInFirstSegment:
      return "ColonInFirstSegment";
    case url::FaultKind::MissingBracket:
      return "MissingBracket";
    case url::FaultKind::InvalidPort:
      return "InvalidPort";
    case url::FaultKind::InvalidHostCharacter:
      return "InvalidHostCharacter";
    case url::FaultKind::InvalidEscape:
      return "InvalidEscape";
    case url::FaultKind::InvalidUserInfo:
      return "InvalidUserInfo";
  }
  return "unknown kind";
}

// Whether `inner` is a view into `outer`, not merely equal text elsewhere.
bool views(std::string_view inner, std::string_view outer) {
  return inner.data() >= outer.data() && inner.data() + inner.size() <= outer.data() + outer.size();
}

std::string describeFault(const url::ParseError& fault, std::string_view input) {
  std::string line(kindName(fault.kind));
  if (!fault.piece.empty()) {
    line.append(" \"").append(fault.piece).append("\"");
  }
  // The part is the input up to its first number sign, or all of it for a fault in the fragment;
  // the piece lies inside the part. Both view the input, so a message can place them in it.
  const std::string_view urlPart = input.substr(0, input.find('#'));
  if (fault.part.data() != input.data() ||
      (!fault.piece.empty() && !views(fault.piece, fault.part))) {
    line.append(" outside the input");
  } else if (fault.part.size() == input.size() && urlPart.size() != input.size()) {
    line.append(" in the whole input");
  } else if (fault.part.size() != urlPart.size()) {
    line.append(" in a part of unexpected length");
  }
  return line;
}

std::string describe(const ExactParse& parsed) {
  const outcome::Result<url::ParsedUrl, url::ParseError>& result = parsed.result;
  if (!result.ok()) {
    return describeFault(result.error(), parsed.input);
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
      p.port,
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
     "https |  | user | pass | example.com | :8443 | /a/b | /a/b | ?x=1 | frag"},
    {"scheme in capitals is lowered", "HTTPS://Example.COM/R",
     "https |  | - | - | Example.COM |  | /R | /R |  | "},
    {"scheme in mixed case is lowered", "HtTpS://h", "https |  | - | - | h |  |  |  |  | "},
    {"every capital of a scheme is lowered, A and Z included", "ABCDEFGHIJKLMNOPQRSTUVWXYZ://h",
     "abcdefghijklmnopqrstuvwxyz |  | - | - | h |  |  |  |  | "},
    {"scheme may hold digits plus hyphen and dot", "g1t+s-s.h://h/p",
     "g1t+s-s.h |  | - | - | h |  | /p | /p |  | "},
    {"other scheme parses", "ssh://git@host/repo",
     "ssh |  | git | - | host |  | /repo | /repo |  | "},
    {"file scheme has an empty authority", "file:///srv/repo",
     "file |  | - | - |  |  | /srv/repo | /srv/repo |  | "},
    {"empty text", "", " |  | - | - |  |  |  |  |  | "},
    {"text without colon is a path", "example.com/repo",
     " |  | - | - |  |  | example.com/repo | example.com/repo |  | "},
    {"digit first means no scheme", "1a/b:c", " |  | - | - |  |  | 1a/b:c | 1a/b:c |  | "},
    {"byte from 80 up is allowed in the URL part", "https://h/\xc3\xa9",
     "https |  | - | - | h |  | /\xc3\xa9 | /\xc3\xa9 |  | "},
    {"opaque part", "https:example.com/repo", "https | example.com/repo | - | - |  |  |  |  |  | "},
    {"opaque part keeps query and fragment apart", "https:o%zz?q%zz#f",
     "https | o%zz | - | - |  |  |  |  | ?q%zz | f"},
    {"nothing after the colon", "https:", "https |  | - | - |  |  |  |  |  | "},
    {"two slashes only", "https://", "https |  | - | - |  |  |  |  |  | "},
    {"single slash has no host", "https:/path", "https |  | - | - |  |  | /path | /path |  | "},
    {"three slashes with a scheme", "https:///p", "https |  | - | - |  |  | /p | /p |  | "},
    {"two slashes without a scheme open an authority", "//u:p@h/p",
     " |  | u | p | h |  | /p | /p |  | "},
    {"three slashes without a scheme are a path", "///h:x/p",
     " |  | - | - |  |  | ///h:x/p | ///h:x/p |  | "},
};

const Row kQueryAndFragment[] = {
    {"trailing number sign leaves no fragment", "https://h/p#",
     "https |  | - | - | h |  | /p | /p |  | "},
    {"trailing question mark keeps an empty query", "https://h/p?",
     "https |  | - | - | h |  | /p | /p | ? | "},
    {"later question marks belong to the query", "https://h/p?a?",
     "https |  | - | - | h |  | /p | /p | ?a? | "},
    {"two trailing question marks", "https://h/p??", "https |  | - | - | h |  | /p | /p | ?? | "},
    {"query ends the authority", "https://h?a/b@c", "https |  | - | - | h |  |  |  | ?a/b@c | "},
    {"query is never decoded", "https://h/?a%zz b+c",
     "https |  | - | - | h |  | / | / | ?a%zz b+c | "},
    {"fragment is decoded", "https://h/#a%20b", "https |  | - | - | h |  | / | / |  | a b"},
    {"later number signs belong to the fragment", "https://h/#a#b",
     "https |  | - | - | h |  | / | / |  | a#b"},
    {"control character after the number sign", "https://h/#a\tb\x7f",
     "https |  | - | - | h |  | / | / |  | a\tb\x7f"},
};

const Row kPaths[] = {
    {"path is decoded and kept as written", "https://h/a%2Fb%c3%A9",
     "https |  | - | - | h |  | /a/b\xc3\xa9 | /a%2Fb%c3%A9 |  | "},
    {"plus stays plus", "https://h/a+b", "https |  | - | - | h |  | /a+b | /a+b |  | "},
    {"blank in path", "https://h/a b", "https |  | - | - | h |  | /a b | /a b |  | "},
    {"malformed escape in path quotes the URL part", "https://h/a%zz#f", R"(InvalidEscape "%zz")"},
    {"escape cut short by the end", "https://h/a%2", R"(InvalidEscape "%2")"},
    {"lone percent at the end", "https://h/a%", R"(InvalidEscape "%")"},
    {"second digit not hexadecimal", "https://h/%4g", R"(InvalidEscape "%4g")"},
    {"first fault decides", "https://h/%zz%q", R"(InvalidEscape "%zz")"},
    {"malformed escape in fragment quotes the whole URL", "https://h/a#b%zz",
     R"(InvalidEscape "%zz" in the whole input)"},
};

const Row kSchemeFaults[] = {
    {"line feed at the end", "https://h/\n", R"(ControlCharacter)"},
    {"delete byte", "https://h/\x7f", R"(ControlCharacter)"},
    {"NUL byte", "https://h/\0x"sv, R"(ControlCharacter)"},
    {"unit separator 1F, the last control byte", "https://h/?a\x1f", R"(ControlCharacter)"},
    {"blank 20, the first byte past the controls", "https://h/?a b",
     "https |  | - | - | h |  | / | / | ?a b | "},
    {"control character wins over a missing scheme", ":\t", R"(ControlCharacter)"},
    {"leading colon", ":foo", R"(MissingScheme)"},
    {"leading blank", " https://h", R"(ColonInFirstSegment)"},
    {"address without scheme", "git@host:path", R"(ColonInFirstSegment)"},
    {"colon after the first slash is no fault", "host/a:b",
     " |  | - | - |  |  | host/a:b | host/a:b |  | "},
};

const Row kUserInfo[] = {
    {"user only", "https://u@h", "https |  | u | - | h |  |  |  |  | "},
    {"empty password still counts as given", "https://u:@h", "https |  | u |  | h |  |  |  |  | "},
    {"empty user information", "https://@h", "https |  |  | - | h |  |  |  |  | "},
    {"password keeps later colons", "https://u:p:q@h", "https |  | u | p:q | h |  |  |  |  | "},
    {"user and password are decoded", "https://u%40x:p%3Aq+@h",
     "https |  | u@x | p:q+ | h |  |  |  |  | "},
    {"every user-information character", "https://aZ09!$&'()*+,-.;=_~%41:x@h",
     "https |  | aZ09!$&'()*+,-.;=_~A | x | h |  |  |  |  | "},
    {"two commercial ats", "https://a@b@host/p", "https |  | a@b | - | host |  | /p | /p |  | "},
    {"blank", "https://a b@h", R"(InvalidUserInfo)"},
    {"byte from 80 up", "https://\xc3\xa9@h", R"(InvalidUserInfo)"},
    {"double quote", "https://a\"b@h", R"(InvalidUserInfo)"},
    {"malformed escape in user name", "https://a%zz@h", R"(InvalidEscape "%zz")"},
    {"escape cut short by the end of the user name", "https://a%4@h", R"(InvalidEscape "%4")"},
    {"host fault wins over user-information fault", "https://a b@c d/",
     R"(InvalidHostCharacter " ")"},
};

const Row kHosts[] = {
    {"port", "https://h:8080/", "https |  | - | - | h | :8080 | / | / |  | "},
    {"colon without digits", "https://h:/p", "https |  | - | - | h | : | /p | /p |  | "},
    {"letter in port quotes from the last colon", "https://h:80a/", R"(InvalidPort ":80a")"},
    {"only the last colon starts the port", "https://h:1:x/", R"(InvalidPort ":x")"},
    {"earlier colons stay in the host", "https://h:x:1/",
     "https |  | - | - | h:x | :1 | / | / |  | "},
    {"IP literal", "https://[::1]/", "https |  | - | - | [::1] |  | / | / |  | "},
    {"IP literal with port", "https://[::1]:443/", "https |  | - | - | [::1] | :443 | / | / |  | "},
    {"IP literal with empty port", "https://[::1]:", "https |  | - | - | [::1] | : |  |  |  | "},
    {"IP literal without closing bracket", "https://[::1/", R"(MissingBracket)"},
    {"text after the bracket", "https://[::1]x/", R"(InvalidPort "x")"},
    {"letter in port after the bracket", "https://[::1]:4a", R"(InvalidPort ":4a")"},
    {"address inside the brackets is not checked", "https://[a]b]",
     "https |  | - | - | [a]b] |  |  |  |  | "},
    {"zone", "https://[fe80::1%25en0]:8080/",
     "https |  | - | - | [fe80::1%en0] | :8080 | / | / |  | "},
    {"zone with escapes of a blank and a host-set byte", "https://[fe80::1%25a%20b%41]",
     "https |  | - | - | [fe80::1%a bA] |  |  |  |  | "},
    {"zone refuses an escape outside the host set", "https://[fe80::1%25a%2F]",
     R"(InvalidEscape "%2F")"},
    {"zone refuses an escape from 80 up", "https://[fe80::1%25a%C3%A9]", R"(InvalidEscape "%C3")"},
    {"zone refuses a malformed escape", "https://[fe80::1%25a%z]", R"(InvalidEscape "%z")"},
    {"zone refuses a blank", "https://[fe80::1%25a b]", R"(InvalidHostCharacter " ")"},
    {"zone begins at the first %25", "https://[fe80::1%25a%25b]",
     "https |  | - | - | [fe80::1%a%b] |  |  |  |  | "},
    {"address before the zone is checked as a host", "https://[a b%25x]",
     R"(InvalidHostCharacter " ")"},
    {"%25 kept as a percent sign", "https://a%25b/", "https |  | - | - | a%b |  | / | / |  | "},
    {"escape of an ASCII letter", "https://%41/", R"(InvalidEscape "%41")"},
    {"escape of the last ASCII byte", "https://a%7F/", R"(InvalidEscape "%7F")"},
    {"escape from 80 up", "https://%c3%a9.example/",
     "https |  | - | - | \xc3\xa9.example |  | / | / |  | "},
    {"raw byte from 80 up", "https://\xc3\xa9.example/",
     "https |  | - | - | \xc3\xa9.example |  | / | / |  | "},
    {"raw byte 80, the first past ASCII", "https://a\x80/",
     "https |  | - | - | a\x80 |  | / | / |  | "},
    {"escapes whose first digit is 8", "https://%E2%82%AC.example/",
     "https |  | - | - | \xe2\x82\xac.example |  | / | / |  | "},
    {"malformed escape in host", "https://a%g/", R"(InvalidEscape "%g")"},
    {"every host-set byte", "https://aZ09\"!$&'()*+,-.;<=>[]_~:/",
     "https |  | - | - | aZ09\"!$&'()*+,-.;<=>[]_~ | : | / | / |  | "},
    {"blank in host", "https://a b/", R"(InvalidHostCharacter " ")"},
    {"backslash in host", "https://a\\b/", R"(InvalidHostCharacter "\")"},
    {"host fault without a scheme", "//h:x/p", R"(InvalidPort ":x")"},
    {"name and port of two colons", "https://::/r", "https |  | - | - | : | : | /r | /r |  | "},
    {"empty name before a second port", "https://:443:443/r",
     "https |  | - | - | :443 | :443 | /r | /r |  | "},
    {"IP literal up to its last bracket", "https://[]]/r",
     "https |  | - | - | []] |  | /r | /r |  | "},
    {"zone without an address", "https://[%25eth0]:443/r",
     "https |  | - | - | [%eth0] | :443 | /r | /r |  | "},
    {"escape before the port is named with the port's bytes", "https://h%:8080/",
     R"(InvalidEscape "%:8")"},
    {"escape before an empty port after user information", "https://u@h%::/x",
     R"(InvalidEscape "%::")"},
    {"escape at an IP literal's bracket is named with the port's colon", "https://[v1.x%]:/",
     R"(InvalidEscape "%]:")"},
    {"escape before the port after a malformed user name", "https://%zz:p@h%:0",
     R"(InvalidEscape "%:0")"},
    {"escape ending a zone stays cut at its bracket", "https://[fe80::1%25en%]:80/",
     R"(InvalidEscape "%")"},
    {"escape before a port decodes, the port kept apart", "https://%C3%A9:8080/",
     "https |  | - | - | \xc3\xa9 | :8080 | / | / |  | "},
    {"escaped byte 80, the first past ASCII", "https://a%80/",
     "https |  | - | - | a\x80 |  | / | / |  | "},
};

class ParseUrl : public testing::TestWithParam<Row> {};

TEST_P(ParseUrl, SplitsOrRefusesTheInput) {
  const Row& row = GetParam();
  EXPECT_EQ(describe(parseExact(row.input)), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ParseUrl, testing::ValuesIn(kShapes), table::RowName{});
INSTANTIATE_TEST_SUITE_P(QueryAndFragment, ParseUrl, testing::ValuesIn(kQueryAndFragment),
                         table::RowName{});
INSTANTIATE_TEST_SUITE_P(Paths, ParseUrl, testing::ValuesIn(kPaths), table::RowName{});
INSTANTIATE_TEST_SUITE_P(SchemeFaults, ParseUrl, testing::ValuesIn(kSchemeFaults),
                         table::RowName{});
INSTANTIATE_TEST_SUITE_P(UserInfo, ParseUrl, testing::ValuesIn(kUserInfo), table::RowName{});
INSTANTIATE_TEST_SUITE_P(Hosts, ParseUrl, testing::ValuesIn(kHosts), table::RowName{});

TEST(ParseUrlFragment, KeepsTheTextAsWritten) {
  const ExactParse parsed = parseExact("https://h/#a%2fb");
  ASSERT_TRUE(parsed.result.ok());
  EXPECT_EQ(parsed.result.value().rawFragment, "a%2fb");
  EXPECT_EQ(parsed.result.value().fragment, "a/b");
}

}  // namespace
