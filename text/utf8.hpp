#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// One code point and the bytes it took; a length of 0 means no valid sequence starts there.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

// Strict UTF-8 at `text[at]`: overlong forms, surrogates, code points above U+10FFFF and truncated
// sequences are not valid. Narrowing the range of the byte after 0xE0, 0xED, 0xF0 and 0xF4 is what
// keeps the first three out; every later byte is 0x80..0xBF.
constexpr CodePoint decodeUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    return {.value = lead, .length = 1};
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    low = lead == 0xe0 ? 0xa0 : low;
    high = lead == 0xed ? 0x9f : high;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    low = lead == 0xf0 ? 0x90 : low;
    high = lead == 0xf4 ? 0x8f : high;
  } else {
    return {};
  }
  if (text.size() - at < length) {
    return {};
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) {
    return {};
  }
  const unsigned leadBits = length == 2 ? 0x1fU : length == 3 ? 0x0fU : 0x07U;
  char32_t value = lead & leadBits;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if ((b & 0xc0U) != 0x80U) {
      return {};
    }
    value = (value << 6U) | (b & 0x3fU);
  }
  return {.value = value, .length = length};
}

}  // namespace text
