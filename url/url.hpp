#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/error.hpp"

namespace url {

struct UserInfo {
  std::string username{};  // decoded
  std::string password{};  // decoded
  bool hasPassword = false;
};

// The components of a URL as parseUrl found them. Decoded forms sit beside the text as written
// where writeUrl needs both to decide whether a component can be written back untouched.
struct ParsedUrl {
  std::string scheme;  // lower case; empty when there is none
  std::string opaque;  // text after "scheme:" that does not begin with "/"
  std::optional<UserInfo> user;
  std::string host;         // decoded, with the port and the brackets of an IP literal
  std::string path;         // decoded
  std::string rawPath;      // as written
  bool forceQuery = false;  // the URL ended in a lone "?"
  std::string rawQuery;     // as written, never decoded
  std::string fragment;     // decoded
  std::string rawFragment;  // as written
};

text::Result<ParsedUrl> parseUrl(std::string_view input);

std::string writeUrl(const ParsedUrl& parsed);

}  // namespace url
