/*
 * Masks a password by narrowing the text to its authority, to the user information before the last
 * '@', then to what follows the first colon there. The scheme is optional; any later step that
 * finds nothing returns the text unchanged.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz {

// The text that a parse error must quote: `text` with a non-empty password shown as "xxxxx".
// Written from the rules alone, apart from the parser, so the two can be compared.
inline std::string redacted(std::string_view text, bool wholeCloneUrl) {
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto continuesScheme = [&isLetter](char c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  };
  bool hasScheme = false;
  std::size_t restStart = 0;
  if (!text.empty() && isLetter(text[0])) {
    std::size_t i = 1;
    while (i < text.size() && continuesScheme(text[i])) {
      ++i;
    }
    if (i < text.size() && text[i] == ':') {
      hasScheme = true;
      restStart = i + 1;
    }
  }
  const std::string_view rest = text.substr(restStart);
  // Without a scheme, three slashes open a path rather than an empty authority.
  if (!rest.starts_with("//") || (!hasScheme && rest.starts_with("///"))) {
    return std::string(text);
  }
  const std::size_t authorityStart = restStart + 2;
  // When the flag is false, '#' does not end the authority, so "//u:a#b@h" has the password "a#b";
  // when true, the authority stops at "u:a" and nothing is masked.
  const std::size_t authorityEnd = text.find_first_of(wholeCloneUrl ? "/?#" : "/?", authorityStart);
  const std::string_view authority = text.substr(
      authorityStart, authorityEnd == std::string_view::npos ? std::string_view::npos
                                                             : authorityEnd - authorityStart);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    return std::string(text);
  }
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) {
    return std::string(text);
  }
  std::string result(text.substr(0, authorityStart + colon + 1));
  result += "xxxxx";
  result += text.substr(authorityStart + at);
  return result;
}

}  // namespace fuzz
