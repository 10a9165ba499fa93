// The message of a clone URL that is no URL, as the action hands it on: the wording of each fault
// kind, and what the gate hides of the clone URL and of the token in it.
#include "parse_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "table.hpp"
#include "text/gate.hpp"
#include "url/url.hpp"

namespace {

// Shared by the four tables of this file, which differ only in what they probe: the wording, the
// credential zone, inputs that users met, and the token.
struct Row {
  const char* name;
  // The whole clone URL. It goes to the parser and again to parseMessage, which quotes it.
  std::string_view input;
  // Written as raw strings because the message shows its quoted pieces escaped: a real line feed
  // in the input appears here as a backslash and an n, and one backslash appears as two.
  std::string_view expected;       // the message as written
  // Hiding begins at four bytes: the kToken rows leave "abc" in place and turn "abcd" into xxxxx.
  // Rows about the zone can therefore omit the token. The few that set a longer one use a text
  // that their input does not hold, so the expected message still depends on the zone alone.
  std::string_view token = "tok";  // too short to be hidden unless a row says otherwise
};

// Takes the same steps for each row: parse, build the message from the fault, render it. What
// comes back is the text after hiding, so a secret that got through would show up as a difference
// from the row.
std::string messageFor(std::string_view input, std::string_view token) {
  const outcome::Result<url::ParsedUrl, url::ParseError> parsed = url::parseUrl(input);
  // Some inputs look faulty but are not. "h:1/x:y" parses because "h" reads as a scheme, and its
  // row expects this word; returning here also keeps error() from being called on a success.
  if (parsed.ok()) {
    return "parsed";
  }
  // parseMessage needs the full input besides the fault, because the fault's piece alone does not
  // tell where the credential zone lies. The quoted part normally stops before "#"; a bad escape
  // in the fragment makes it the whole clone URL, as in the row for "h/#%zz".
  return text::render(tokenstamp::parseMessage(parsed.error(), input, token));
}

// Whatever stands between the start of the credential zone and the last commercial at is never
// shown, whichever component the parser found it in: the quoted input shows one xxxxx for the
// zone's share of it, and a reason's piece of the input shows as xxxxx when the zone holds it.
// The zone starts after a leading "scheme://" or "//" and at the first byte otherwise.
const Row kZone[] = {
    {"zone after the two slashes", "https://user:hunter2@h:x",
     R"(parse "https://xxxxx@h:x": invalid port ":x" after host)"},
    {"zone after the two slashes without a scheme", "//u:secret@h:x",
     R"(parse "//xxxxx@h:x": invalid port ":x" after host)"},
    {"zone after the first two slashes, authority or not", "///u:s@h/%zz",
     R"(parse "//xxxxx@h/%zz": invalid URL escape "%zz")"},
    {"zone from the first byte before two slashes behind a colon", "://u:p@h\n",
     R"(parse "xxxxx@h\n": url: invalid control character in URL)"},
    {"zone from the first byte after a scheme and one slash", "https:/ci:pw@h/%zz",
     R"(parse "xxxxx@h/%zz": invalid URL escape "%zz")"},
    {"zone from the first byte in an opaque URL", "https:u:p@h#%zz",
     R"(parse "xxxxx@h#%zz": invalid URL escape "%zz")"},
    {"slashes after the last commercial at start no zone", "https:u@h//x\n",
     R"(parse "xxxxx@h//x\n": url: invalid control character in URL)"},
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
    {"zone that covers the whole quoted URL part", ":x#//u:p@h",
     R"(parse "xxxxx": missing protocol scheme)"},
    {"no commercial at", "https://h/x%zz", R"(parse "https://h/x%zz": invalid URL escape "%zz")"},
    {"empty zone", "https://@h:x", R"(parse "https://@h:x": invalid port ":x" after host)"},
    {"one leading slash starts no zone of its own", "/ab:secret@h/%zz",
     R"(parse "xxxxx@h/%zz": invalid URL escape "%zz")", "Vq8kTm"},
    {"escape before the port, which the zone does not hold whole", "https://%zz:p@h%:0",
     R"(parse "https://xxxxx@h%:0": invalid URL escape "%:0")", "Rn5wQd"},
    {"escape before an empty port after a user name", "https://u@h%::/x",
     R"(parse "https://xxxxx@h%::/x": invalid URL escape "%::")", "Hc2pLs"},
};

// Each fault kind in the program's words.
const Row kReasons[] = {
    {"control character", "https://h/\n",
     R"(parse "https://h/\n": url: invalid control character in URL)"},
    {"colon first", ":h", R"(parse ":h": missing protocol scheme)"},
    {"colon in the first segment", "h:1/x:y", "parsed"},
    {"colon in the first segment without a scheme", "1h:1/x",
     R"(parse "1h:1/x": first path segment in URL cannot contain colon)"},
    {"unclosed IP literal", "https://[::1/r", R"(parse "https://[::1/r": missing ']' in host)"},
    {"port", "https://h:8x/r", R"(parse "https://h:8x/r": invalid port ":8x" after host)"},
    {"host character", "https://h^/r",
     R"(parse "https://h^/r": invalid character "^" in host name)"},
    {"escape", "https://h/%zz", R"(parse "https://h/%zz": invalid URL escape "%zz")"},
    {"escape in the fragment quotes the whole clone URL", "https://h/#%zz",
     R"(parse "https://h/#%zz": invalid URL escape "%zz")"},
    {"user information", "https://a b@h", R"(parse "https://xxxxx@h": url: invalid userinfo)"},
    {"piece quoted with escapes", "https://h\\/",
     R"(parse "https://h\\/": invalid character "\\" in host name)"},
    {"escape before the port", "https://h%:8080/",
     R"(parse "https://h%:8080/": invalid URL escape "%:8")"},
    {"escape at an IP literal's bracket before the port", "https://[v1.x%]:/",
     R"(parse "https://[v1.x%]:/": invalid URL escape "%]:")"},
    {"escape cut at the end of a zone", "https://[fe80::1%25en%]:80/",
     R"(parse "https://[fe80::1%25en%]:80/": invalid URL escape "%")"},
};

// The rows a user met: a credential cut by "//" or "#", a user name that reads as a scheme, an "@"
// written as "%40".
const Row kSeen[] = {
    {"leading blank and two slashes inside the credential",
     " ci:LoY52K0sjLQo6ity3nW=TNywGUHJ//s0@h/a%/repo",
     R"(parse "xxxxx@h/a%/repo": first path segment in URL cannot contain colon)"},
    {"one slash after the scheme and two inside the credential",
     "https:/deploy:Zm9vYmFyYmF6cXV4//cXV1eA@git.example.com/r.git\n",
     R"(parse "xxxxx@git.example.com/r.git\n": url: invalid control character in URL)"},
    {"number sign inside the credential", " deploy:Zm9vYmFyYmF6#cXV4//cXV1eA@git.example.com/r.git",
     R"(parse "xxxxx": first path segment in URL cannot contain colon)"},
    {"user name shaped like a scheme", "glpat-AbCdEf1234567890:@git.example.com/team/r.git\n",
     R"(parse "xxxxx@git.example.com/team/r.git\n": url: invalid control character in URL)"},
    {"commercial at written encoded", "https://user:SECRETPASSWORD%40git.example.com/r.git",
     R"(parse "https://xxxxx%40git.example.com/r.git": invalid port "xxxxx" after host)"},
    {"the later of a raw and an encoded commercial at", "https://u@p%40h:x",
     R"(parse "https://xxxxx%40h:x": invalid port ":x" after host)"},
    {"the later of an encoded and a raw commercial at", "https://u%40p@h:x",
     R"(parse "https://xxxxx@h:x": invalid port ":x" after host)"},
};

// The token, wherever the clone URL holds it, raw or encoded, in the action's messages.
const Row kToken[] = {
    {"token in the query", "https://git.example.com/team/repo.git?access_token=ghs_16C7q\n",
     R"(parse "https://git.example.com/team/repo.git?access_token=xxxxx\n": url: invalid control character in URL)",
     "ghs_16C7q"},
    {"token in the path", "https://h/ghs_16C7q/%zz",
     R"(parse "https://h/xxxxx/%zz": invalid URL escape "%zz")", "ghs_16C7q"},
    {"token encoded with upper-case digits", "https://h/%67hs_16C7q/%zz",
     R"(parse "https://h/xxxxx/%zz": invalid URL escape "%zz")", "ghs_16C7q"},
    {"token encoded with lower-case digits", "https://h/gh%73_16%63%37q\n",
     R"(parse "https://h/xxxxx\n": url: invalid control character in URL)", "ghs_16c7q"},
    {"token holding a percent sign, written raw", "https://h/a%25b%zz?t%25q",
     R"(parse "https://h/a%25b%zz?xxxxx": invalid URL escape "%zz")", "t%25q"},
    {"token holding a percent sign, written encoded", "https://h/x?t%2525q\n",
     R"(parse "https://h/x?xxxxx\n": url: invalid control character in URL)", "t%25q"},
    {"each place of the token", "https://h/abcd/abcd/%zz",
     R"(parse "https://h/xxxxx/xxxxx/%zz": invalid URL escape "%zz")", "abcd"},
    {"places that touch run together", "https://h/abcdabcd/%zz",
     R"(parse "https://h/xxxxx/%zz": invalid URL escape "%zz")", "abcd"},
    {"reason piece inside the token", "https://h:ab%zzcd/",
     R"(parse "https://h:xxxxx/": invalid port "xxxxx" after host)", "ab%zzcd"},
    {"reason piece that overlaps the token", "https://h/a%zzbcd",
     R"(parse "https://h/xxxxxbcd": invalid URL escape "xxxxx")", "a%zz"},
    {"token of three bytes is left alone", "https://h/abc/%zz",
     R"(parse "https://h/abc/%zz": invalid URL escape "%zz")", "abc"},
    {"token of four bytes is hidden", "https://h/abcd/%zz",
     R"(parse "https://h/xxxxx/%zz": invalid URL escape "%zz")", "abcd"},
    {"token and zone together", "https://u:p@h/abcd\n",
     R"(parse "https://xxxxx@h/xxxxx\n": url: invalid control character in URL)", "abcd"},
    {"token only partly in the URL", "https://h/abc/%zz",
     R"(parse "https://h/abc/%zz": invalid URL escape "%zz")", "abcd"},
    {"program words that spell the token", "https://h/%zz",
     R"(parse "https://h/%zz": invalid URL escape "%zz")", "parse"},
    {"escape in the last three bytes spells a token byte", "https://h/%zz?t=wxy%7A",
     R"(parse "https://h/%zz?t=xxxxx": invalid URL escape "%zz")", "wxyz"},
    {"half a hexadecimal pair spells no byte", "https://h/%zz?t=jkl%3z",
     R"(parse "https://h/%zz?t=jkl%3z": invalid URL escape "%zz")", "jkl/"},
    {"three bytes without a percent sign spell no byte", "https://h/%zz?t=efg168",
     R"(parse "https://h/%zz?t=efg168": invalid URL escape "%zz")", "efgh"},
    {"reason piece that ends where the token begins", "https://h/%zzmnop",
     R"(parse "https://h/%zzxxxxx": invalid URL escape "%zz")", "mnop"},
    {"reason piece that begins where the token ends", "https://h/qrst%zz",
     R"(parse "https://h/xxxxx%zz": invalid URL escape "%zz")", "qrst"},
};

// One fixture for all four tables; each table gets its own instantiation at the end of the file.
class ParseMessage : public testing::TestWithParam<Row> {};

// Compares the complete message, so one row checks the quoted URL, the wording of the reason and
// the piece it names, together with what is hidden in each.
TEST_P(ParseMessage, NamesTheFaultAndHidesTheSecrets) {
  const Row& row = GetParam();
  EXPECT_EQ(messageFor(row.input, row.token), row.expected);
}

// The quoted piece of a bad escape is up to three bytes from the percent sign, whatever they are:
// "h%:8080" names "%:8", and a percent sign that ends an IP literal's zone names just "%".
// "1h:1/x" fails where "h:1/x:y" parses, because a scheme cannot start with a digit.
INSTANTIATE_TEST_SUITE_P(Reasons, ParseMessage, testing::ValuesIn(kReasons), table::RowName{});
// Take "ci:ab/cd+ef" in front of the last commercial at. The parser ends the authority at the
// first slash and so reports ":ab" as the port, but the zone runs on to the commercial at, so both
// the quoted credential and the reason's piece become xxxxx. A piece outside the zone stays
// readable, like ":x" after the host, unless the zone holds the same text: "%4" is hidden when the
// credential contains "%41". The piece "%:0" is shown, since a zone of "%zz:p" does not hold all
// of it.
INSTANTIATE_TEST_SUITE_P(Zone, ParseMessage, testing::ValuesIn(kZone), table::RowName{});
// An encoded commercial at ends the zone just as a raw one does, and the later of the two decides:
// "u@p%40h:x" hides "u@p", and "u%40p@h:x" hides "u%40p". In the row with only "%40" the parser
// sees no user information and takes everything after the colon as the port. That piece begins
// inside the zone and runs past it, and it is still hidden whole. With a leading blank there is no
// scheme, so the zone starts at the first byte and a "//" within the credential does not move it.
INSTANTIATE_TEST_SUITE_P(Seen, ParseMessage, testing::ValuesIn(kSeen), table::RowName{});
// The token is found raw, percent-encoded or as a mix: in "gh%73_16%63%37q" the escapes stand for
// s, c and 7, which spells the row's token. Two places that touch give one xxxxx, while two with a
// slash between them give two. A reason's piece is hidden when it shares bytes with the token, as
// "%zz" does with "a%zz", but not when it merely touches it, as in "%zzmnop" with the token
// "mnop". The program's own words are left alone, so a token "parse" does not blank the start of
// the message.
INSTANTIATE_TEST_SUITE_P(Token, ParseMessage, testing::ValuesIn(kToken), table::RowName{});

}  // namespace
