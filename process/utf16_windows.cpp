#include "process/utf16_windows.hpp"

#include <cstdint>
#include <utility>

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

// The code point at the front of `bytes` and how many bytes it takes; an invalid sequence (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate or a point past U+10FFFF)
// takes its first byte alone, as the replacement character.
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  char32_t point = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    point = lead & 0x1FU;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    point = lead & 0x0FU;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    point = lead & 0x07U;
    least = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (bytes.size() < length) {
    return {kReplacement, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) {
      return {kReplacement, 1};
    }
    point = (point << 6) | (next & 0x3FU);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return {kReplacement, 1};
  }
  return {point, length};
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
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      return std::nullopt;
    }
    appendUtf8(out, unit);
  }
  return out;
}

std::size_t utf16FromUtf8(std::string_view& bytes, wchar_t* out, std::size_t room) {
  std::size_t written = 0;
  while (!bytes.empty() && written + 2 <= room) {
    const auto [point, length] = decodeUtf8(bytes);
    bytes.remove_prefix(length);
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
