#include "text/hex.hpp"

#include <gtest/gtest.h>

#include <array>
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

// An escape's two digits read together, as the standard library reads a two-byte base-16 number;
// it takes no sign or prefix there, so a pair it reads whole is two digits.
TEST(HexDigits, EveryPairReadsAsTheStandardLibraryReadsIt) {
  for (int high = 0; high < 256; ++high) {
    for (int low = 0; low < 256; ++low) {
      const std::array<char, 2> pair{static_cast<char>(high), static_cast<char>(low)};
      unsigned value = 0;
      const std::from_chars_result read =
          std::from_chars(pair.data(), pair.data() + pair.size(), value, 16);
      const bool whole = read.ec == std::errc{} && read.ptr == pair.data() + pair.size();
      ASSERT_EQ(text::hexPairValue(pair[0], pair[1]), whole ? static_cast<int>(value) : -1)
          << "bytes " << high << " and " << low;
    }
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
