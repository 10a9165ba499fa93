/*
 * Turns arbitrary bytes into a double-quoted, escaped form. A table built at compile time gives
 * the kind of each byte; appendQuoted walks the input by it, copying runs of plain ASCII at once,
 * escaping single bytes, and decoding what may be a UTF-8 sequence. For a decoded sequence,
 * isPrintable then decides between keeping its bytes and escaping its code point.
 */
#include "text/quote.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "text/hex.hpp"
#include "text/unicode_table.hpp"
#include "text/utf8.hpp"

namespace text {
namespace {

// What the first byte of a sequence asks for. Lead bytes that could only start an overlong form
// (0xC0, 0xC1) or a code point above U+10FFFF (0xF5 and up) are escaped like stray continuation
// bytes.
enum class ByteKind : unsigned char {
  HexEscape,
  Verbatim,
  Backslashed,
  NamedEscape,
  Lead,
};

constexpr std::string_view kBackslashedBytes = "\"\\";
constexpr std::string_view kNamedControls = "\a\b\f\n\r\t\v";
constexpr std::string_view kNamedLetters = "abfnrtv";

constexpr std::size_t index(char c) {
  return static_cast<unsigned char>(c);
}

// Later steps overwrite earlier ones, so the order matters: the quote and the backslash lie within
// 0x20..0x7e and would stay verbatim if that loop ran after theirs. Bytes that no step claims keep
// the hex escape.
constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  kinds.fill(ByteKind::HexEscape);
  for (std::size_t b = 0x20; b <= 0x7e; ++b) {
    kinds[b] = ByteKind::Verbatim;
  }
  for (const char c : kBackslashedBytes) {
    kinds[index(c)] = ByteKind::Backslashed;
  }
  for (const char c : kNamedControls) {
    kinds[index(c)] = ByteKind::NamedEscape;
  }
  for (std::size_t b = 0xc2; b <= 0xf4; ++b) {
    kinds[b] = ByteKind::Lead;
  }
  return kinds;
}();

constexpr std::array<char, 0x20> kNamedLetterOf = [] {
  std::array<char, 0x20> letters{};
  for (std::size_t i = 0; i < kNamedControls.size(); ++i) {
    letters[index(kNamedControls[i])] = kNamedLetters[i];
  }
  return letters;
}();

void appendHex(std::string& out, char32_t value, int digits) {
  // Goes from the highest digit down, keeping leading zeros: 0x200b with four digits takes shifts
  // 12, 8, 4, 0 and gives 200b.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += kLowerHexDigits[(value >> static_cast<unsigned>(shift)) & 0xfU];
  }
}

void appendByteEscape(std::string& out, unsigned char b) {
  out += "\\x";
  appendHex(out, b, 2);
}

void appendCodePointEscape(std::string& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    out += "\\u";
    appendHex(out, codePoint, 4);
  } else {
    out += "\\U";
    appendHex(out, codePoint, 8);
  }
}

}  // namespace

bool isPrintable(char32_t codePoint) {
  if (codePoint < 0x80) {
    return codePoint >= 0x20 && codePoint <= 0x7e;
  }
  const auto ranges = unicode::kPrintableRanges;
  // The first range that ends at or after the code point is the only one that can hold it.
  const auto* found = std::lower_bound(
      ranges.data(), ranges.data() + ranges.size(), codePoint,
      [](const unicode::Range& range, char32_t value) { return range.last < value; });
  return found != ranges.data() + ranges.size() && found->first <= codePoint;
}

void appendQuoted(std::string& out, std::string_view bytes) {
  // The longest form is four characters for each byte (\xNN), so nothing reallocates below.
  out.reserve(out.size() + bytes.size() * 4 + 2);
  out += '"';
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const ByteKind kind = kByteKinds[b];
    switch (kind) {
      case ByteKind::Verbatim: {
        std::size_t end = i + 1;
        while (end < bytes.size() && kByteKinds[index(bytes[end])] == ByteKind::Verbatim) {
          ++end;
        }
        out.append(bytes.data() + i, end - i);
        i = end;
        continue;
      }
      case ByteKind::Backslashed:
        out += '\\';
        out += bytes[i];
        break;
      case ByteKind::NamedEscape:
        out += '\\';
        // Only control bytes below 0x20 have this kind, so the index stays inside the 32 entries.
        out += kNamedLetterOf[b];
        break;
      case ByteKind::HexEscape:
        appendByteEscape(out, b);
        break;
      case ByteKind::Lead: {
        const CodePoint decoded = decodeUtf8(bytes, i);
        if (decoded.length == 0) {
          // Only the lead byte is escaped; the bytes after it are classified afresh. So 0xC3
          // followed by "(" gives \xc3 and then a plain "(".
          appendByteEscape(out, b);
          break;
        }
        if (isPrintable(decoded.value)) {
          out.append(bytes.data() + i, decoded.length);
        } else {
          appendCodePointEscape(out, decoded.value);
        }
        i += decoded.length;
        continue;
      }
    }
    // Reached by the cases that used up exactly one byte; those that continue have already moved i
    // past all they took.
    ++i;
  }
  out += '"';
}

std::string quote(std::string_view bytes) {
  std::string out;
  appendQuoted(out, bytes);
  return out;
}

}  // namespace text
