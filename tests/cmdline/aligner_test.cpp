/*
 * Checks column alignment and width counting with two tables of rows, each feeding one
 * parameterized test. The alignment rows compare the whole output, so blanks, line feeds and
 * untouched lines are pinned too.
 */
#include "cmdline/aligner.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include "table.hpp"

namespace {

// The views are made from plain literals, so a text with a zero byte in it would be cut short
// there.
struct AlignRow {
  const char* name;
  std::string_view input;
  std::string_view expected;
};

// A cell is text ended by a tab, and its column is as wide as the block's widest cell plus two
// blanks: "bbb" makes 5, so "a" gets four blanks and "bbb" two. What follows a line's last tab is
// no cell and gets no padding. In the row with columns of their own, the first column runs through
// three lines and is 4 wide, but the middle line has no second cell, so "bbb" and "y" are padded
// apart, to 5 and 3.
const AlignRow kAlignRows[] = {
    {"text without tabs passes unchanged", "NAME:\n   x - y\n\n", "NAME:\n   x - y\n\n"},
    {"cells padded to widest plus two", "a\tx\nbbb\ty\n", "a    x\nbbb  y\n"},
    {"single line", "   --help, -h\tshow help\n", "   --help, -h  show help\n"},
    {"empty cell still gets the padding", "\tx\n", "  x\n"},
    {"width counts code points", "\xc3\xa9\xc3\xa9\tx\nabc\ty\n", "\xc3\xa9\xc3\xa9   x\nabc  y\n"},
    {"four-byte character is one wide", "\xf0\x9f\x98\x80\tx\nab\ty\n",
     "\xf0\x9f\x98\x80   x\nab  y\n"},
    {"invalid byte is one wide", "\xff\tx\nab\ty\n", "\xff   x\nab  y\n"},
    {"line without a cell breaks the block", "a\tx\nplain\nbbbb\ty\n", "a  x\nplain\nbbbb  y\n"},
    {"empty line breaks the block", "aaaa\tx\n\nb\ty\n", "aaaa  x\n\nb  y\n"},
    {"last cell kept with its trailing blanks", "a\tx  \nb\t\n", "a  x  \nb  \n"},
    {"columns form blocks of their own", "a\tbbb\tc\naa\tb\nx\ty\tz\n",
     "a   bbb  c\naa  b\nx   y  z\n"},
    {"text without final line feed", "a\tb", "a  b"},
    {"empty text", "", ""},
};

class AlignColumns : public testing::TestWithParam<AlignRow> {};

TEST_P(AlignColumns, PadsEachBlockToItsWidestCell) {
  EXPECT_EQ(cmdline::alignColumns(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, AlignColumns, testing::ValuesIn(kAlignRows), table::RowName{});

struct WidthRow {
  const char* name;
  std::string_view text;
  std::size_t width;
};

// Valid UTF-8 counts one for each code point, a malformed sequence one for each byte. The two-byte
// row has 7 bytes and 5 characters; its literal is split before the "e", which would otherwise be
// read as one more hex digit of the escape.
const WidthRow kWidthRows[] = {
    {"empty", "", 0},
    {"ascii", "--help", 6},
    {"two-byte characters",
     "gr\xc3\xb6\xc3\x9f"
     "e",
     5},
    {"three-byte characters", "\xe6\x97\xa5\xe6\x9c\xac", 2},
    {"four-byte character", "\xf0\x9f\x98\x80", 1},
    {"stray continuation byte", "\x80", 1},
    {"truncated sequence counts byte by byte", "\xe6\x97", 2},
    {"overlong form counts byte by byte", "\xc0\xaf", 2},
    {"surrogate counts byte by byte", "\xed\xa0\x80", 3},
    {"beyond the last code point counts byte by byte", "\xf4\x90\x80\x80", 4},
};

class DisplayWidth : public testing::TestWithParam<WidthRow> {};

TEST_P(DisplayWidth, CountsCharactersNotBytes) {
  EXPECT_EQ(cmdline::displayWidth(GetParam().text), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Rows, DisplayWidth, testing::ValuesIn(kWidthRows), table::RowName{});

}  // namespace
