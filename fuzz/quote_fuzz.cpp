// The quoted form on arbitrary bytes: it is delimited, printable, valid UTF-8, every escape is of
// the one kind its byte or character takes (a letter for the named controls, \x for other bytes,
// \u or \U by the size of the code point), and undoing the escapes gives back the input exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "text/quote.hpp"
#include "unquote.hpp"
#include "utf8.hpp"

namespace {

using fuzz::require;

// Walks the output once, checking the text between the quotes character by character.
void checkEscapes(std::string_view quoted) {
  constexpr std::string_view kNamedBytes = "\a\b\f\n\r\t\v";
  std::size_t i = 1;
  const std::size_t last = quoted.size() - 1;
  while (i < last) {
    const std::optional<fuzz::CodePoint> cp = fuzz::decodeUtf8(quoted, i);
    require(cp.has_value());
    require(!fuzz::isControl(cp->value));
    if (cp->value == '"') {
      std::abort();  // a bare quote would end the form early
    }
    if (cp->value != '\\') {
      require(cp->value < 0x80 || text::isPrintable(cp->value));
      i += cp->length;
      continue;
    }
    require(i + 1 < last);
    const char kind = quoted[i + 1];
    const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
    if (digits == 0) {
      i += 2;
      continue;
    }
    require(i + 2 + digits <= last);
    const std::optional<std::uint32_t> value = fuzz::lowerHex(quoted.substr(i + 2, digits));
    require(value.has_value());
    if (kind == 'x') {
      // Printable ASCII is always written as it is, and the named controls by their letters.
      require(*value < 0x20 || *value >= 0x7F);
      require(kNamedBytes.find(static_cast<char>(*value)) == std::string_view::npos);
    } else {
      require(!text::isPrintable(*value));
      require(*value >= 0x80 && *value <= 0x10FFFF && (*value < 0xD800 || *value > 0xDFFF));
      require((kind == 'u') == (*value < 0x10000));
    }
    i += 2 + digits;
  }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string quoted = text::quote(input);

  require(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  checkEscapes(quoted);

  const fuzz::Unquoted back = fuzz::unquote(quoted);
  require(back.wellFormed && back.end == quoted.size());
  require(back.bytes == input);

  std::string appended = "prefix";
  text::appendQuoted(appended, input);
  require(appended == "prefix" + quoted);
  return 0;
}
