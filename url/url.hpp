#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/outcome.hpp"

namespace url {

struct UserInfo {
  std::string_view username{};  // decoded
  std::string_view password{};  // decoded
  bool hasPassword = false;
};

// The components of a URL as parseUrl found them. Decoded forms sit beside the text as written
// where writeUrl needs both to decide whether a component can be written back untouched.
//
// The components are views, so parsing copies nothing that it does not have to: a text as written,
// or a decoded form without escapes, views the input, which must outlive the result; a decoded
// form whose escapes changed it views decodedBytes, which the result owns.
struct ParsedUrl {
  std::string scheme;       // lower case; empty when there is none
  std::string_view opaque;  // text after "scheme:" that does not begin with "/"
  std::optional<UserInfo> user;
  std::string_view host;                 // decoded, with the port and the brackets of an IP literal
  std::string_view path;                 // decoded
  std::string_view rawPath;              // as written
  bool forceQuery = false;               // the URL ended in a lone "?"
  std::string_view rawQuery;             // as written, never decoded
  std::string_view fragment;             // decoded
  std::string_view rawFragment;          // as written
  std::unique_ptr<char[]> decodedBytes;  // only allocated when some component held an escape
};

outcome::Result<ParsedUrl> parseUrl(std::string_view input);

// The offset of the colon that ends the scheme `text` begins with: a letter, then letters, digits
// and + - . up to a colon. npos when the text begins with no scheme.
std::size_t schemeColon(std::string_view text);

std::string writeUrl(const ParsedUrl& parsed);

}  // namespace url
