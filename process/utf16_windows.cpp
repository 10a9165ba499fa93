/*
 * Converts text between UTF-16 and UTF-8, strictly one way and leniently the other. utf8FromUtf16
 * gives up on the whole text at the first unpaired surrogate, while utf16FromUtf8 replaces bad
 * bytes and goes on. The latter also shortens the caller's view as it converts, so long text can
 * pass through a small buffer in repeated calls.
 */
#include "process/utf16_windows.hpp"

#include <cstdint>

#include "text/utf8.hpp"

namespace process {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out.push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (point >> 6)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    // U+20AC splits into 2, 0x02 and 0x2C here, giving E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

}  // namespace

std::optional<std::string> utf8FromUtf16(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(wide[i]));
    if (isHighSurrogate(unit) && i + 1 < wide.size()) {
      const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(wide[i + 1]));
      if (isLowSurrogate(low)) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // Left here are a high surrogate with no low one after it and a low one with no high one
    // before it.
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      return std::nullopt;
    }
    appendUtf8(out, unit);
  }
  return out;
}

std::size_t utf16FromUtf8(std::string_view& bytes, wchar_t* out, std::size_t room) {
  std::size_t written = 0;
  while (!bytes.empty()) {
    // A byte that starts no valid sequence stands alone, as the replacement character.
    const text::CodePoint decoded = text::decodeUtf8(bytes, 0);
    const char32_t point = decoded.length == 0 ? kReplacement : decoded.value;
    // A character goes in whole or waits for the next call.
    if (written + (point >= 0x10000 ? 2 : 1) > room) {
      // With room for one unit and a pair due first, nothing is consumed and 0 comes back, so a
      // caller that loops until `bytes` is empty must offer at least two.
      break;
    }
    bytes.remove_prefix(decoded.length == 0 ? 1 : decoded.length);
    if (point >= 0x10000) {
      out[written++] = static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
      out[written++] = static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      out[written++] = static_cast<wchar_t>(point);
    }
  }
  return written;
}

}  // namespace process
