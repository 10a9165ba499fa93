#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

// What one quoted form held, read back independently of the code that wrote it.
struct Unquoted {
  std::string bytes;    // the original text with every escape undone
  std::size_t end = 0;  // offset just past the closing double quote
  bool wellFormed = false;
};

// Appends the UTF-8 encoding of a code point.
inline void appendUtf8(std::string& out, std::uint32_t cp) {
  auto put = [&out](std::uint32_t b) { out.push_back(static_cast<char>(b)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

// Lower-case hexadecimal only: the quoted form never writes upper-case digits.
inline std::optional<std::uint32_t> lowerHex(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char c : digits) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

// Reads the quoted form that starts at `at` in `text`. Anything that the writer must never produce
// (a raw control byte, an unknown escape, a bare double quote inside) makes it ill-formed.
inline Unquoted unquote(std::string_view text, std::size_t at = 0) {
  Unquoted result;
  if (at >= text.size() || text[at] != '"') {
    return result;
  }
  std::size_t i = at + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      result.end = i + 1;
      result.wellFormed = true;
      return result;
    }
    if (c != '\\') {
      result.bytes.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) {
      return result;
    }
    const char kind = text[i + 1];
    constexpr std::string_view kNamed = "abfnrtv";
    constexpr std::string_view kNamedBytes = "\a\b\f\n\r\t\v";
    if (kind == '"' || kind == '\\') {
      result.bytes.push_back(kind);
      i += 2;
    } else if (const std::size_t named = kNamed.find(kind); named != std::string_view::npos) {
      result.bytes.push_back(kNamedBytes[named]);
      i += 2;
    } else {
      const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
      if (digits == 0 || i + 2 + digits > text.size()) {
        return result;
      }
      const std::optional<std::uint32_t> value = lowerHex(text.substr(i + 2, digits));
      if (!value) {
        return result;
      }
      if (kind == 'x') {
        result.bytes.push_back(static_cast<char>(*value));
      } else {
        appendUtf8(result.bytes, *value);
      }
      i += 2 + digits;
    }
  }
  return result;
}

}  // namespace fuzz
