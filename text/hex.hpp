#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace text {

// The sixteen digits in the order of their values, letters in upper case as a URL writes its
// escapes. Every other form of the digits below is derived from this one line.
inline constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";

// The same digits with lower-case letters, as the quoted form writes its escapes.
inline constexpr std::array<char, 16> kLowerHexDigits = [] {
  std::array<char, 16> digits{};
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = kUpperHexDigits[i];
    digits[i] = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return digits;
}();

namespace detail {

// Value of each byte as a hexadecimal digit of either case, -1 for a byte that is none.
inline constexpr std::array<signed char, 256> kHexValues = [] {
  std::array<signed char, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kUpperHexDigits.size(); ++i) {
    values[static_cast<unsigned char>(kUpperHexDigits[i])] = static_cast<signed char>(i);
    values[static_cast<unsigned char>(kLowerHexDigits[i])] = static_cast<signed char>(i);
  }
  return values;
}();

}  // namespace detail

// The value of `c` as a hexadecimal digit in either case, or -1 when it is none.
constexpr int hexValue(char c) {
  return detail::kHexValues[static_cast<unsigned char>(c)];
}

// The byte that the two digits after the percent sign of a %XX escape stand for, high digit
// first, or -1 when either is no hexadecimal digit.
constexpr int hexPairValue(char high, char low) {
  const int highValue = hexValue(high);
  const int lowValue = hexValue(low);
  return highValue < 0 || lowValue < 0 ? -1 : highValue * 16 + lowValue;
}

}  // namespace text
