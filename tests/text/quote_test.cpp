#include "text/quote.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "needs.hpp"
#include "table.hpp"
#include "text/unicode_table.hpp"

namespace {

using namespace std::string_view_literals;

// The input sits in a heap block of exactly its size, so a read past its end is caught by
// AddressSanitizer instead of landing on a terminating NUL.
std::string quoteExact(std::string_view input) {
  const auto buffer = std::make_unique<char[]>(input.size());
  std::memcpy(buffer.get(), input.data(), input.size());
  return text::quote(std::string_view(buffer.get(), input.size()));
}

struct QuoteRow {
  const char* name;
  std::string_view input;
  std::string_view expected;
};

class Quote : public testing::TestWithParam<QuoteRow> {};

TEST_P(Quote, WritesTheQuotedForm) {
  const QuoteRow& row = GetParam();
  EXPECT_EQ(quoteExact(row.input), row.expected);
}

const QuoteRow kAscii[] = {
    {"empty", "", R"("")"},
    {"plain word", "clone-url", R"("clone-url")"},
    {"blank", " ", R"(" ")"},
    {"first and last printable", " ~", R"(" ~")"},
    {"every punctuation mark", "!#$%&'()*+,-./:;<=>?@[]^_`{|}~",
     R"("!#$%&'()*+,-./:;<=>?@[]^_`{|}~")"},
    {"double quote", "say \"hi\"", R"("say \"hi\"")"},
    {"backslash", "a\\b", R"("a\\b")"},
    {"single quote stays", "it's", R"("it's")"},
    {"backslash before quote", "\\\"", R"("\\\"")"},
};
INSTANTIATE_TEST_SUITE_P(Ascii, Quote, testing::ValuesIn(kAscii), table::RowName{});

const QuoteRow kControls[] = {
    {"bell", "\a", R"("\a")"},
    {"backspace", "\b", R"("\b")"},
    {"form feed", "\f", R"("\f")"},
    {"line feed", "\n", R"("\n")"},
    {"carriage return", "\r", R"("\r")"},
    {"tab", "\t", R"("\t")"},
    {"vertical tab", "\v", R"("\v")"},
    {"named escapes in a row", "a\tb\r\n", R"("a\tb\r\n")"},
    {"NUL", "\0"sv, R"("\x00")"},
    {"NUL between letters", "a\0b"sv, R"("a\x00b")"},
    {"byte 01", "\x01", R"("\x01")"},
    {"byte 06 below bell", "\x06", R"("\x06")"},
    {"byte 0E above carriage return", "\x0e", R"("\x0e")"},
    {"escape byte", "\x1b[0m", R"("\x1b[0m")"},
    {"byte 1F", "\x1f", R"("\x1f")"},
    {"delete", "\x7f", R"("\x7f")"},
};
INSTANTIATE_TEST_SUITE_P(Controls, Quote, testing::ValuesIn(kControls), table::RowName{});

const QuoteRow kInvalidUtf8[] = {
    {"lone continuation byte", "\x80", R"("\x80")"},
    {"last continuation byte", "a\xbf", R"("a\xbf")"},
    {"two continuation bytes", "\x80\x80", R"("\x80\x80")"},
    {"truncated two-byte at end", "a\xc3", R"("a\xc3")"},
    {"two-byte lead before ASCII", "\xc3z", R"("\xc3z")"},
    {"truncated three-byte at end", "\xe4\xb8", R"("\xe4\xb8")"},
    {"truncated three-byte before ASCII", "\xe4\xb8z", R"("\xe4\xb8z")"},
    {"lone three-byte lead", "\xe4", R"("\xe4")"},
    {"truncated four-byte at end", "\xf0\x9f\x98", R"("\xf0\x9f\x98")"},
    {"truncated four-byte before ASCII", "\xf0\x9f\x98z", R"("\xf0\x9f\x98z")"},
    {"decoding goes on after the bad byte", "\xe4\xc3\xa9", "\"\\xe4\xc3\xa9\""},
    {"overlong slash C0", "\xc0\xaf", R"("\xc0\xaf")"},
    {"overlong C1", "\xc1\xbf", R"("\xc1\xbf")"},
    {"overlong NUL", "\xc0\x80", R"("\xc0\x80")"},
    {"overlong three-byte", "\xe0\x80\xaf", R"("\xe0\x80\xaf")"},
    {"overlong three-byte just below 0800", "\xe0\x9f\xbf", R"("\xe0\x9f\xbf")"},
    {"overlong four-byte", "\xf0\x8f\xbf\xbf", R"("\xf0\x8f\xbf\xbf")"},
    {"first surrogate", "\xed\xa0\x80", R"("\xed\xa0\x80")"},
    {"last surrogate", "\xed\xbf\xbf", R"("\xed\xbf\xbf")"},
    {"surrogate pair", "\xed\xa0\xbd\xed\xb8\x80", R"("\xed\xa0\xbd\xed\xb8\x80")"},
    {"above 10FFFF", "\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
    {"byte F5", "\xf5\x80\x80\x80", R"("\xf5\x80\x80\x80")"},
    {"byte F8", "\xf8", R"("\xf8")"},
    {"byte FE", "\xfe", R"("\xfe")"},
    {"byte FF", "\xff", R"("\xff")"},
    {"lead byte followed by lead byte", "\xc3\xc3\xa9", "\"\\xc3\xc3\xa9\""},
};
INSTANTIATE_TEST_SUITE_P(InvalidUtf8, Quote, testing::ValuesIn(kInvalidUtf8), table::RowName{});

const QuoteRow kNonPrintable[] = {
    {"next line 0085", "\xc2\x85", R"("\u0085")"},
    {"first C1 control 0080", "\xc2\x80", R"("\u0080")"},
    {"last C1 control 009F", "\xc2\x9f", R"("\u009f")"},
    {"no-break space 00A0", "\xc2\xa0", R"("\u00a0")"},
    {"soft hyphen 00AD", "\xc2\xad", R"("\u00ad")"},
    {"unassigned 0378", "\xcd\xb8", R"("\u0378")"},
    {"zero width space 200B", "\xe2\x80\x8b", R"("\u200b")"},
    {"line separator 2028", "\xe2\x80\xa8", R"("\u2028")"},
    {"ideographic space 3000", "\xe3\x80\x80", R"("\u3000")"},
    {"private use E000", "\xee\x80\x80", R"("\ue000")"},
    {"byte order mark FEFF", "\xef\xbb\xbf", R"("\ufeff")"},
    {"noncharacter FFFF", "\xef\xbf\xbf", R"("\uffff")"},
    {"noncharacter 10FFFF at the top", "\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
    {"language tag E0001", "\xf3\xa0\x80\x81", R"("\U000e0001")"},
    {"unassigned 2FFFF", "\xf0\xaf\xbf\xbf", R"("\U0002ffff")"},
    {"escapes between letters",
     "a\xe2\x80\x8b"
     "b",
     R"("a\u200bb")"},
};
INSTANTIATE_TEST_SUITE_P(NonPrintable, Quote, testing::ValuesIn(kNonPrintable), table::RowName{});

const QuoteRow kPrintable[] = {
    {"e acute", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
    {"first two-byte letter 00A1", "\xc2\xa1", "\"\xc2\xa1\""},
    {"CJK ideograph", "\xe4\xb8\xad", "\"\xe4\xb8\xad\""},
    {"emoji", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
    {"combining acute accent", "e\xcc\x81", "\"e\xcc\x81\""},
    {"replacement character", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
    {"first three-byte code point 0800", "\xe0\xa0\x80", "\"\xe0\xa0\x80\""},
    {"last before surrogates D7FB", "\xed\x9e\xbb", "\"\xed\x9e\xbb\""},
    {"first four-byte code point 10000", "\xf0\x90\x80\x80", "\"\xf0\x90\x80\x80\""},
    {"quote after multibyte text", "\xc3\xa9\"", "\"\xc3\xa9\\\"\""},
};
INSTANTIATE_TEST_SUITE_P(Printable, Quote, testing::ValuesIn(kPrintable), table::RowName{});

TEST(AppendQuoted, KeepsWhatIsAlreadyThere) {
  std::string out = "flag ";
  text::appendQuoted(out, "a\n");
  text::appendQuoted(out, "");
  EXPECT_EQ(out, R"(flag "a\n""")");
}

std::string encode(char32_t cp) {
  std::string bytes;
  if (cp < 0x80) {
    bytes += static_cast<char>(cp);
  } else if (cp < 0x800) {
    bytes += static_cast<char>(0xc0 | (cp >> 6));
    bytes += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    bytes += static_cast<char>(0xe0 | (cp >> 12));
    bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    bytes += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    bytes += static_cast<char>(0xf0 | (cp >> 18));
    bytes += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    bytes += static_cast<char>(0x80 | (cp & 0x3f));
  }
  return bytes;
}

// Which code points the Unicode data file marks as kept: a general category of letter, mark,
// number, punctuation or symbol. Read here apart from the generator, so that a fault in either
// (a dropped block, a missed category) shows as a disagreement. Empty when the file cannot be read.
std::vector<bool> keptByTheData(const char* path) {
  std::ifstream data(path);
  std::vector<bool> kept;
  if (!data) {
    return kept;
  }
  kept.assign(0x110000, false);
  char32_t blockStart = 0;  // a large block is listed as its first and its last line
  bool inBlock = false;
  for (std::string line; std::getline(data, line);) {
    std::istringstream fields(line);
    std::string value;
    std::string name;
    std::string category;
    if (!std::getline(fields, value, ';') || !std::getline(fields, name, ';') ||
        !std::getline(fields, category, ';') || category.empty()) {
      continue;
    }
    const auto cp = static_cast<char32_t>(std::stoul(value, nullptr, 16));
    if (name.ends_with(", First>")) {
      blockStart = cp;
      inBlock = true;
      continue;
    }
    const char32_t first = inBlock && name.ends_with(", Last>") ? blockStart : cp;
    inBlock = false;
    const bool keep = std::string_view("LMNPS").find(category.front()) != std::string_view::npos;
    for (char32_t each = first; each <= cp; ++each) {
      kept[each] = keep;
    }
  }
  return kept;
}

// Catches a decoder that rejects a valid boundary or mangles the value it escapes, and a table
// that keeps or escapes the wrong code points: every scalar value outside ASCII comes back as its
// own bytes when the Unicode data keeps it, else as the escape of that same value.
TEST(QuoteEveryCodePoint, KeepsOrEscapesItsValue) {
  TOKENSTAMP_NEED_FILE(TOKENSTAMP_UNICODE_DATA, "the Unicode data (unicode-data)");
  const std::vector<bool> kept = keptByTheData(TOKENSTAMP_UNICODE_DATA);
  ASSERT_FALSE(kept.empty()) << "cannot read " << TOKENSTAMP_UNICODE_DATA;
  int failures = 0;
  for (char32_t cp = 0x80; cp <= 0x10ffff && failures < 10; ++cp) {
    if (cp >= 0xd800 && cp <= 0xdfff) {
      continue;
    }
    const std::string bytes = encode(cp);
    std::string expected = "\"";
    if (kept[cp]) {
      expected += bytes;
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, cp < 0x10000 ? "\\u%04x" : "\\U%08x",
                    static_cast<unsigned>(cp));
      expected += escape;
    }
    expected += '"';
    const std::string actual = quoteExact(bytes);
    if (actual != expected) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << ": " << actual;
      ++failures;
    }
  }
}

struct PrintableRow {
  const char* name;
  char32_t codePoint;
  bool printable;
};

class IsPrintable : public testing::TestWithParam<PrintableRow> {};

TEST_P(IsPrintable, FollowsTheCategories) {
  EXPECT_EQ(text::isPrintable(GetParam().codePoint), GetParam().printable);
}

const PrintableRow kPrintableRows[] = {
    {"NUL", 0x0, false},
    {"unit separator 1F", 0x1f, false},
    {"blank 20", 0x20, true},
    {"tilde 7E", 0x7e, true},
    {"delete 7F", 0x7f, false},
    {"C1 control 80", 0x80, false},
    {"no-break space", 0xa0, false},
    {"inverted exclamation mark", 0xa1, true},
    {"soft hyphen is a format character", 0xad, false},
    {"registered sign", 0xae, true},
    {"combining grave, nonspacing mark", 0x300, true},
    {"Devanagari visarga, spacing mark", 0x903, true},
    {"combining enclosing circle, enclosing mark", 0x20dd, true},
    {"superscript two, other number", 0xb2, true},
    {"runic arlaug, letter number", 0x16ee, true},
    {"unassigned 0378", 0x378, false},
    {"en quad, space separator", 0x2000, false},
    {"paragraph separator", 0x2029, false},
    {"right-to-left mark", 0x200f, false},
    {"first CJK ideograph of a ranged block", 0x4e00, true},
    {"last CJK ideograph of a ranged block", 0x9fff, true},
    {"first Hangul syllable", 0xac00, true},
    {"last Hangul syllable", 0xd7a3, true},
    {"after the last Hangul syllable", 0xd7a4, false},
    {"surrogate", 0xd800, false},
    {"private use", 0xe000, false},
    {"first of extension B", 0x20000, true},
    {"last of extension B", 0x2a6df, true},
    {"gap after extension B", 0x2a6e0, false},
    {"last of extension H", 0x323af, true},
    {"first variation selector supplement", 0xe0100, true},
    {"last variation selector supplement", 0xe01ef, true},
    {"supplementary private use", 0x10fffd, false},
    {"top of the code space", 0x10ffff, false},
    {"beyond the code space", 0x110000, false},
    {"largest value", 0xffffffff, false},
};
INSTANTIATE_TEST_SUITE_P(Rows, IsPrintable, testing::ValuesIn(kPrintableRows), table::RowName{});

// The binary search in isPrintable depends on this shape of the generated table.
TEST(PrintableRanges, AreSortedDisjointAndMerged) {
  const auto ranges = text::unicode::kPrintableRanges;
  ASSERT_FALSE(ranges.empty());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_LE(ranges[i].first, ranges[i].last) << "range " << i;
    EXPECT_LE(ranges[i].last, 0x10ffffU) << "range " << i;
    if (i > 0) {
      EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << "range " << i;
    }
  }
}

}  // namespace
