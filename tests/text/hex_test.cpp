#include "text/hex.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <system_error>

namespace {

// The standard library's reading of one byte as a base-16 number, which accepts both cases.
int modelValue(char c) {
  unsigned value = 0;
  const char* const end = &c + 1;
  const std::from_chars_result read = std::from_chars(&c, end, value, 16);
  return read.ec == std::errc{} && read.ptr == end ? static_cast<int>(value) : -1;
}

TEST(HexDigits, EveryByteReadsAsTheStandardLibraryReadsIt) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(text::hexValue(c), modelValue(c)) << "byte " << b;
  }
}

TEST(HexDigits, EachValueIsWrittenAsTheStandardLibraryWritesIt) {
  for (unsigned value = 0; value < 16; ++value) {
    char lower = 0;
    ASSERT_EQ(std::to_chars(&lower, &lower + 1, value, 16).ec, std::errc{});
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(lower)));
    EXPECT_EQ(text::kLowerHexDigits.at(value), lower) << "value " << value;
    EXPECT_EQ(text::kUpperHexDigits.at(value), upper) << "value " << value;
  }
}

}  // namespace
