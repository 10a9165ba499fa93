#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace process {

// `wide` (UTF-16, as Windows hands over arguments and the environment) as UTF-8; none when it holds
// a lone surrogate, which no UTF-8 can stand for.
std::optional<std::string> utf8FromUtf16(std::wstring_view wide);

// As much of the front of `bytes` (UTF-8) as fits in `out` (`room` units, at least two, so that
// any character fits), as UTF-16, in whole characters; the units written are returned and the
// bytes taken are removed from `bytes`. A byte that
// is not part of valid UTF-8 becomes U+FFFD, as a console shows text it cannot read.
std::size_t utf16FromUtf8(std::string_view& bytes, wchar_t* out, std::size_t room);

}  // namespace process
