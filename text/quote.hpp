#pragma once

#include <string>
#include <string_view>

namespace text {

// The quoted form used wherever a message shows outside text: double quotes around it, backslash
// before a quote or backslash, printable UTF-8 kept, everything else escaped (\n, \x7f, \u200b,
// \U000e0001, ...). Invalid UTF-8 is escaped byte by byte, so any input has an unambiguous form.
std::string quote(std::string_view bytes);

// Appends the quoted form of `bytes` to `out`.
void appendQuoted(std::string& out, std::string_view bytes);

// Whether the code point counts as printable: a letter, mark, number, punctuation or symbol, or
// the ASCII blank.
bool isPrintable(char32_t codePoint);

}  // namespace text
