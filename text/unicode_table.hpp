#pragma once

#include <span>

namespace text::unicode {

// An inclusive range of code points.
struct Range {
  char32_t first;
  char32_t last;
};

// The code points of the letter, mark, number, punctuation and symbol categories, ascending,
// disjoint and never adjacent, so one binary search answers a lookup. Constant data: nothing runs
// at start-up to build it.
extern const std::span<const Range> kPrintableRanges;

}  // namespace text::unicode
