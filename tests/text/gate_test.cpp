#include "text/gate.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "table.hpp"

namespace {

constexpr std::size_t kRest = std::string_view::npos;

// One piece of input in a message, taken from `source` at `from` for `length` bytes.
struct Row {
  const char* name;
  std::string_view source;
  std::size_t from;
  std::size_t length;
  std::string_view expected;
  text::Form form = text::Form::Raw;
  text::Cover cover = text::Cover::Runs;
  std::string_view secret = {};
};

std::string shown(const Row& row) {
  const std::string_view piece = row.source.substr(row.from, row.length);
  return text::render(
      text::Message({text::input(piece, row.source, row.form, row.cover)}, row.secret));
}

const Row kZone[] = {
    {"starts after a scheme and two slashes", "https://u:pw@h/r", 0, kRest, "https://xxxxx@h/r"},
    {"scheme with digits, plus, hyphen and dot", "g1+a-b.c://u:pw@h", 0, kRest,
     "g1+a-b.c://xxxxx@h"},
    {"starts after two leading slashes", "//u:pw@h", 0, kRest, "//xxxxx@h"},
    {"starts at the first byte after a scheme and one slash", "https:/u:pw@h", 0, kRest, "xxxxx@h"},
    {"starts at the first byte of an echoed argument", "--clone-url https://u:pw@h/r", 2, kRest,
     "xxxxx@h/r"},
    {"starts at the first byte when the scheme begins with a digit", "1https://u@h", 0, kRest,
     "xxxxx@h"},
    {"starts at the first byte after a leading blank", " https://u@h", 0, kRest, "xxxxx@h"},
    {"two slashes inside the credential start nothing", "https:/u:p//w@h", 0, kRest, "xxxxx@h"},
    {"ends at the last commercial at", "https://a@b@h", 0, kRest, "https://xxxxx@h"},
    {"ends at an encoded commercial at", "https://u:pw%40h/r", 0, kRest, "https://xxxxx%40h/r"},
    {"ends at the later of the two", "https://u%40p@q%40h", 0, kRest, "https://xxxxx%40h"},
    {"no commercial at, no zone", "https://u:pw/r", 0, kRest, "https://u:pw/r"},
    {"empty zone right after the slashes", "https://@h", 0, kRest, "https://@h"},
    {"cut by the end of the quoted part", "https://u:pw#x@h", 0, 12, "https://xxxxx"},
    {"quoted part that begins past the zone", "https://u:pw@h/r", 13, kRest, "h/r"},
    {"quoted form around the mask", "https://u:pw@h\n", 0, kRest, "\"https://xxxxx@h\\n\"",
     text::Form::Quoted},
    {"detail inside the zone", "https://u:p%zz@h", 11, 3, "\"xxxxx\"", text::Form::Quoted,
     text::Cover::Whole},
    {"detail outside the zone", "https://u:p@h/%zz", 14, 3, "\"%zz\"", text::Form::Quoted,
     text::Cover::Whole},
    {"detail outside the zone whose text the zone holds", "https://u:%zz@h/%zz", 16, 3, "\"xxxxx\"",
     text::Form::Quoted, text::Cover::Whole},
    {"detail that overlaps the zone's end", "https://u:p@h", 10, 3, "xxxxx", text::Form::Raw,
     text::Cover::Whole},
};

const Row kSecret[] = {
    {"raw", "https://h/?t=abcd", 0, kRest, "https://h/?t=xxxxx", text::Form::Raw, text::Cover::Runs,
     "abcd"},
    {"encoded with upper-case digits", "https://h/%41%42cd", 0, kRest, "https://h/xxxxx",
     text::Form::Raw, text::Cover::Runs, "ABcd"},
    {"encoded with lower-case digits", "https://h/%2fb%2Fc", 0, kRest, "https://h/xxxxx",
     text::Form::Raw, text::Cover::Runs, "/b/c"},
    {"percent sign spelt raw or as %25", "x%25%x", 0, kRest, "xxxxx", text::Form::Raw,
     text::Cover::Runs, "x%%x"},
    {"three bytes are no secret", "https://h/?t=abc", 0, kRest, "https://h/?t=abc", text::Form::Raw,
     text::Cover::Runs, "abc"},
    {"a prefix of the secret is not its place", "https://h/?t=abc", 0, kRest, "https://h/?t=abc",
     text::Form::Raw, text::Cover::Runs, "abcd"},
    {"detail that overlaps a place", "h:abcd:x", 6, 2, "xxxxx", text::Form::Raw, text::Cover::Whole,
     "cd:x"},
    {"detail beside a place", "h:abcd:x", 6, 2, ":x", text::Form::Raw, text::Cover::Whole, "abcd"},
    {"place and zone as two runs", "https://u@h/abcd", 0, kRest, "https://xxxxx@h/xxxxx",
     text::Form::Raw, text::Cover::Runs, "abcd"},
    // The clone URL of a job that was itself put into another URL's query.
    {"escaped twice, in a query", "https://h/?next=s3cr3t%252Ft0ken", 0, kRest,
     "https://h/?next=xxxxx", text::Form::Raw, text::Cover::Runs, "s3cr3t/t0ken"},
    {"escaped twice with lower-case digits", "https://h/s3cr3t%252ft0ken", 0, kRest,
     "https://h/xxxxx", text::Form::Raw, text::Cover::Runs, "s3cr3t/t0ken"},
    {"escaped twice, a byte at a time", "https://h/%2573%2533cr3t", 0, kRest, "https://h/xxxxx",
     text::Form::Raw, text::Cover::Runs, "s3cr3t"},
    {"escaped three times is no spelling", "https://h/s3cr3t%25252Ft0ken", 0, kRest,
     "https://h/s3cr3t%25252Ft0ken", text::Form::Raw, text::Cover::Runs, "s3cr3t/t0ken"},
    {"an escaped percent sign before other digits", "https://h/s3cr3t%252Gt0ken", 0, kRest,
     "https://h/s3cr3t%252Gt0ken", text::Form::Raw, text::Cover::Runs, "s3cr3t/t0ken"},
};

// The zone's password, or its user name when it has none, wherever else its source holds it.
const Row kRepeated[] = {
    {"password repeated as the port", "https://ci:PASSWD@h:PASSWD/r", 0, kRest,
     "https://xxxxx@h:xxxxx/r"},
    {"password repeated escaped", "https://ci:PASSWD@h/%50ASS%57D", 0, kRest,
     "https://xxxxx@h/xxxxx"},
    {"password repeated escaped twice", "https://ci:PASSWD@h/%2550ASSWD", 0, kRest,
     "https://xxxxx@h/xxxxx"},
    {"password escaped in the zone and repeated as it is", "https://ci:P%41SS%2fD@h/PASS/D", 0,
     kRest, "https://xxxxx@h/xxxxx"},
    {"password holding a colon", "https://ci:ab:cd@h/ab:cd/cd", 0, kRest,
     "https://xxxxx@h/xxxxx/cd"},
    {"password holding a scheme's slashes", "https://ci:ab://PASSWD@h/ab://PASSWD", 0, kRest,
     "https://xxxxx@h/xxxxx"},
    {"user name beside a password", "https://oauth2:PASSWD@h/oauth2/PASSWD", 0, kRest,
     "https://xxxxx@h/oauth2/xxxxx"},
    {"user name without a password", "https://glpat-Ab12@h/glpat-Ab12", 0, kRest,
     "https://xxxxx@h/xxxxx"},
    {"user name before an empty password", "https://glpat-Ab12:@h/glpat-Ab12", 0, kRest,
     "https://xxxxx@h/xxxxx"},
    {"password in an echoed argument", "--clone-url https://ci:PASSWD@h:PASSWD/r", 2, kRest,
     "xxxxx@h:xxxxx/r"},
    {"user name in an echoed argument", "--https://glpat-Ab12@h/glpat-Ab12", 1, kRest,
     "xxxxx@h/xxxxx"},
    {"part of the quoted text beyond the zone", "https://ci:PASSWD@h/PASSWD", 19, kRest, "/xxxxx"},
    {"detail that touches a repeat", "https://ci:PASSWD@h/%PASSWD", 20, 3, "\"xxxxx\"",
     text::Form::Quoted, text::Cover::Whole},
    {"repeat beside the token", "https://ci:PASSWD@h/PASSWD/abcd/r", 0, kRest,
     "https://xxxxx@h/xxxxx/xxxxx/r", text::Form::Raw, text::Cover::Runs, "abcd"},
};

class Gate : public testing::TestWithParam<Row> {};

TEST_P(Gate, HidesWhatMayBeSecret) {
  EXPECT_EQ(shown(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Zone, Gate, testing::ValuesIn(kZone), table::RowName{});
INSTANTIATE_TEST_SUITE_P(Secret, Gate, testing::ValuesIn(kSecret), table::RowName{});
INSTANTIATE_TEST_SUITE_P(Repeated, Gate, testing::ValuesIn(kRepeated), table::RowName{});

TEST(GateWords, NeverHidesTheProgramsOwnWords) {
  const std::string_view source = "--x=https://u:pw@h";
  const text::Message message(
      {text::words("https://u:pw@h abcd "), text::words("q\n", text::Form::Quoted),
       text::input(source.substr(4), source)},
      "abcd");
  EXPECT_EQ(text::render(message), "https://u:pw@h abcd \"q\\n\"xxxxx@h");
}

struct PlacesRow {
  const char* name;
  std::string_view source;
  std::string_view secret;
  std::vector<text::Span> places;
};

// Views that end one byte into an escape, cut from buffers whose next byte would complete it: a
// search that reads past the end of its source would find the escape there.
constexpr std::string_view kEscapeAhead = "abc%41";
constexpr std::string_view kEscapedEscapeAhead = "abc%2541";

const PlacesRow kPlaces[] = {
    {"every place in order", "abcd-abcd", "abcd", {{0, 4}, {5, 9}}},
    {"overlapping places", "aaaaa", "aaaa", {{0, 4}, {1, 5}}},
    {"escape and raw byte mixed", "a%62cd", "abcd", {{0, 6}}},
    {"escape cut short is no spelling", "abc%6", "abcd", {}},
    {"the longer of two spellings", "%25252", "%252", {{0, 6}}},
    {"secret of three bytes", "abcabc", "abc", {}},
    {"escape escaped once more", "a%2562cd", "abcd", {{0, 8}}},
    {"percent sign escaped twice", "x%2525%x", "x%%x", {{0, 8}}},
    {"escaped percent sign cut short before its digits", "abc%256", "abcd", {}},
    {"escaped percent sign read as it stands", "ab%25cd", "ab%cd", {{0, 7}}},
    {"escape completed only past the end of the view", kEscapeAhead.substr(0, 5), "abcA", {}},
    {"escaped escape completed only past the end of the view",
     kEscapedEscapeAhead.substr(0, 7),
     "abcA",
     {}},
};

// The places of `secret` in a copy of `source` in a heap block of exactly its size, so that a read
// past its end is caught by AddressSanitizer instead of landing on the next byte of a literal.
std::vector<text::Span> placesInExactCopy(std::string_view source, std::string_view secret) {
  const auto buffer = std::make_unique<char[]>(source.size());
  std::memcpy(buffer.get(), source.data(), source.size());
  return text::secretPlaces(std::string_view(buffer.get(), source.size()), secret);
}

class SecretPlaces : public testing::TestWithParam<PlacesRow> {};

TEST_P(SecretPlaces, FindsEverySpelling) {
  const PlacesRow& row = GetParam();
  EXPECT_EQ(text::secretPlaces(row.source, row.secret), row.places);
  EXPECT_EQ(placesInExactCopy(row.source, row.secret), row.places);
}

INSTANTIATE_TEST_SUITE_P(Rows, SecretPlaces, testing::ValuesIn(kPlaces), table::RowName{});

// Parts whose sources differ, one after the other in one message: each is hidden by what its own
// source holds, however alike the two sources look.
struct SourcesRow {
  const char* name;
  std::string_view first;
  std::string_view second;  // its piece is all of it
  std::string_view expected;
};

constexpr std::string_view kLonger = "a@b@c";

const SourcesRow kSources[] = {
    {"as long, the first with a credential", "https://u:pw@h", "https://h/r/ab",
     "https://xxxxx@h|https://h/r/ab"},
    {"as long, the second with a credential", "https://h/r/ab", "https://u:pw@h",
     "https://h/r/ab|https://xxxxx@h"},
    {"the second a prefix of the first", kLonger, kLonger.substr(0, 3), "xxxxx@c|xxxxx@b"},
};

class GateSources : public testing::TestWithParam<SourcesRow> {};

TEST_P(GateSources, HidesEachPartByItsOwnSource) {
  const SourcesRow& row = GetParam();
  const text::Message message(
      {text::input(row.first, row.first), text::words("|"), text::input(row.second, row.second)});
  EXPECT_EQ(text::render(message), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, GateSources, testing::ValuesIn(kSources), table::RowName{});

// The search may take about a million steps (2^20), no more and not much less: fewer would hide
// whole inputs that an ordinary long token over a long URL needs searched, more would let a hostile
// input cost more time. Steps are counted, not timed, so that the bound holds under valgrind too.
constexpr std::size_t kStepCap = std::size_t{1} << 20U;

// A long secret over an input that nearly spells it at every byte would cost a step per byte of
// both for every start; the search gives up early and hides the whole input rather than none of it.
TEST(SecretPlacesBound, HidesTheWholeInputRatherThanSearchOnAndOn) {
  const std::string source(100000, 'a');
  const std::string secret(50000, 'a');
  const text::SecretSearch search = text::searchSecret(source, secret);
  EXPECT_EQ(search.places, (std::vector<text::Span>{{.begin = 0, .end = source.size()}}));
  EXPECT_LE(search.steps, kStepCap);
  EXPECT_GT(search.steps, kStepCap - secret.size()) << "gave up before the cap";
  const std::string shown = text::render(
      text::Message({text::input(std::string_view(source).substr(10), source)}, secret));
  EXPECT_EQ(shown, "xxxxx");
}

// A secret of 1024 bytes over 1534 bytes that repeat its one byte: 511 full spellings of 1024 steps
// each and the tails that fail near the end, 1048063 steps in all, just under the cap.
TEST(SecretPlacesBound, SearchesToTheEndJustUnderTheCap) {
  const std::string secret(1024, 'a');
  const std::string source(1534, 'a');
  std::vector<text::Span> every;
  for (std::size_t begin = 0; begin + secret.size() <= source.size(); ++begin) {
    every.push_back({.begin = begin, .end = begin + secret.size()});
  }
  const text::SecretSearch search = text::searchSecret(source, secret);
  EXPECT_EQ(search.places, every);
  EXPECT_GT(search.steps, kStepCap - 1024) << "the fixture no longer comes close to the cap";
  EXPECT_LE(search.steps, kStepCap);
}

// "abcd" over "abc" again and again: every start spells three bytes and fails the fourth, four
// steps a start, so 2^18 starts take exactly the cap. The search that may take the cap's last step
// must end with no place; one start more needs a step past the cap, so the whole input is hidden.
struct CapEdgeRow {
  const char* name;
  std::size_t starts;
  bool hidesAll;
};

const CapEdgeRow kCapEdge[] = {
    {"the last step allowed", kStepCap / 4, false},
    {"one step past the cap", kStepCap / 4 + 1, true},
};

class SecretPlacesCapEdge : public testing::TestWithParam<CapEdgeRow> {};

TEST_P(SecretPlacesCapEdge, TakesTheCapsLastStepAndNoMore) {
  std::string source;
  for (std::size_t i = 0; i < GetParam().starts; ++i) {
    source += "abc";
  }
  const text::SecretSearch search = text::searchSecret(source, "abcd");
  const std::vector<text::Span> whole = {{.begin = 0, .end = source.size()}};
  EXPECT_EQ(search.places, GetParam().hidesAll ? whole : std::vector<text::Span>{});
  EXPECT_EQ(search.steps, kStepCap);
}

INSTANTIATE_TEST_SUITE_P(Rows, SecretPlacesCapEdge, testing::ValuesIn(kCapEdge), table::RowName{});

// A secret of 64 percent signs over 100 escaped ones: at every "%25" two ways open, the sign as it
// is (which the "2" after it ends) and the escape, so the search follows both at each byte. A start
// with 64 escapes ahead of it spells the secret; one with fewer runs out of them. Dropping either
// way, or following one twice, changes the places or the steps.
TEST(SecretPlacesBound, FollowsBothWaysOfSpellingAPercentSign) {
  constexpr std::size_t kSecretSize = 64;
  constexpr std::size_t kEscapes = 100;
  std::string source;
  for (std::size_t i = 0; i < kEscapes; ++i) {
    source += "%25";
  }
  std::vector<text::Span> spelt;
  std::size_t steps = 0;
  for (std::size_t start = 0; start < kEscapes; ++start) {
    const std::size_t ahead = kEscapes - start;
    if (ahead >= kSecretSize) {
      spelt.push_back({.begin = 3 * start, .end = 3 * (start + kSecretSize)});
      // One way for the first byte, two for each after it.
      steps += 1 + 2 * (kSecretSize - 1);
    } else {
      // The same while escapes last, and two more for the byte after the last one.
      steps += 1 + 2 * (ahead - 1) + 2;
    }
  }
  const text::SecretSearch search = text::searchSecret(source, std::string(kSecretSize, '%'));
  EXPECT_EQ(search.places, spelt);
  EXPECT_EQ(search.steps, steps);
}

}  // namespace
