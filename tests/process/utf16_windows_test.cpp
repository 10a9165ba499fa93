#include "process/utf16_windows.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table.hpp"

namespace {

struct FromWideRow {
  const char* name;
  std::wstring_view wide;
  std::optional<std::string_view> utf8;  // none: no UTF-8 can stand for it
};

// Each edge where UTF-8 takes one byte more, the last code point, and every way a surrogate can
// stand without its partner.
const FromWideRow kFromWideRows[] = {
    {"U+007F, the last of one byte", L"\x7F", "\x7f"},
    {"U+0080, the first of two bytes", L"\x80", "\xc2\x80"},
    {"U+07FF, the last of two bytes", L"\x7FF", "\xdf\xbf"},
    {"U+0800, the first of three bytes", L"\x800", "\xe0\xa0\x80"},
    {"U+FFFF, the last of three bytes", L"\xFFFF", "\xef\xbf\xbf"},
    {"U+10000, the first pair", L"\xD800\xDC00", "\xf0\x90\x80\x80"},
    {"U+10FC00, the last high surrogate with the first low one", L"\xDBFF\xDC00",
     "\xf4\x8f\xb0\x80"},
    {"U+10FFFF, the last code point", L"\xDBFF\xDFFF", "\xf4\x8f\xbf\xbf"},
    {"pair between other characters",
     L"a\xD83D\xDD11"
     L"b",
     "a\xf0\x9f\x94\x91"
     "b"},
    {"lone high surrogate",
     L"a\xD800"
     L"b",
     std::nullopt},
    {"lone low surrogate",
     L"a\xDC00"
     L"b",
     std::nullopt},
    {"last low surrogate alone", L"\xDFFF", std::nullopt},
    {"high surrogate at the end", L"a\xDBFF", std::nullopt},
    {"reversed pair", L"\xDC00\xD800", std::nullopt},
    // The text is a view: the unit past its end would complete the pair, and must not be read.
    {"high surrogate at the end of a longer buffer", std::wstring_view(L"a\xDBFF\xDC00", 2),
     std::nullopt},
    {"two high surrogates", L"\xD800\xD800\xDC00", std::nullopt},
    {"nothing", L"", ""},
};

class Utf8FromUtf16 : public testing::TestWithParam<FromWideRow> {};

TEST_P(Utf8FromUtf16, ConvertsEveryPairAndRefusesALoneSurrogate) {
  const FromWideRow& row = GetParam();
  EXPECT_EQ(process::utf8FromUtf16(row.wide), row.utf8);
}

INSTANTIATE_TEST_SUITE_P(Rows, Utf8FromUtf16, testing::ValuesIn(kFromWideRows), table::RowName{});

struct ToWideRow {
  const char* name;
  std::string_view bytes;
  std::size_t room;        // units that `out` may take
  std::wstring_view wide;  // what is written
  std::string_view left;   // the bytes not taken
};

constexpr std::size_t kAmple = 16;

// The same edges the other way, what a console is shown for bytes that are no UTF-8, and the room:
// a character goes in whole or waits, and nothing is written past the room given.
const ToWideRow kToWideRows[] = {
    {"U+007F", "\x7f", kAmple, L"\x7F", ""},
    {"U+0080", "\xc2\x80", kAmple, L"\x80", ""},
    {"U+07FF", "\xdf\xbf", kAmple, L"\x7FF", ""},
    {"U+0800", "\xe0\xa0\x80", kAmple, L"\x800", ""},
    {"U+FFFF", "\xef\xbf\xbf", kAmple, L"\xFFFF", ""},
    {"U+10000", "\xf0\x90\x80\x80", kAmple, L"\xD800\xDC00", ""},
    {"U+10FC00", "\xf4\x8f\xb0\x80", kAmple, L"\xDBFF\xDC00", ""},
    {"U+10FFFF", "\xf4\x8f\xbf\xbf", kAmple, L"\xDBFF\xDFFF", ""},
    {"byte that begins nothing",
     "a\xff"
     "b",
     kAmple,
     L"a\xFFFD"
     L"b",
     ""},
    {"sequence cut short, each byte",
     "\xe2\x82"
     "a",
     kAmple,
     L"\xFFFD\xFFFD"
     L"a",
     ""},
    {"encoded surrogate", "\xed\xa0\x80", kAmple, L"\xFFFD\xFFFD\xFFFD", ""},
    {"pair that exactly fills the room", "\xf0\x9f\x94\x91", 2, L"\xD83D\xDD11", ""},
    {"pair after one unit fills three", "a\xf0\x9f\x94\x91", 3, L"a\xD83D\xDD11", ""},
    {"pair that would pass the room waits", "ab\xf0\x9f\x94\x91", 3, L"ab", "\xf0\x9f\x94\x91"},
    {"room of two takes two characters", "abc", 2, L"ab", "c"},
};

class Utf16FromUtf8 : public testing::TestWithParam<ToWideRow> {};

TEST_P(Utf16FromUtf8, WritesWholeCharactersWithinTheRoom) {
  const ToWideRow& row = GetParam();
  // Past the room the buffer holds a mark that no write may change.
  constexpr wchar_t kMark = 0x2A2A;
  std::vector<wchar_t> out(row.room + 4, kMark);
  std::string_view bytes = row.bytes;
  const std::size_t written = process::utf16FromUtf8(bytes, out.data(), row.room);
  EXPECT_TRUE(std::wstring_view(out.data(), written) == row.wide) << written << " units written";
  EXPECT_EQ(bytes, row.left);
  for (std::size_t i = written; i < out.size(); ++i) {
    EXPECT_EQ(out[i], kMark) << "unit " << i << " of room " << row.room;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Utf16FromUtf8, testing::ValuesIn(kToWideRows), table::RowName{});

}  // namespace
