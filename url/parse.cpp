#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "text/error.hpp"
#include "text/quote.hpp"
#include "url/charset.hpp"
#include "url/url.hpp"

namespace url {
namespace {

// Marks the reasons that come from this parser rather than from a grammar rule.
constexpr std::string_view kPrefix = "url: ";

// A secret must not reach a build log just because the URL around it was malformed.
constexpr std::string_view kRedacted = "xxxxx";

text::Error reason(std::string message) {
  return text::Error{.message = std::move(message)};
}

text::Error quotedReason(std::string_view before, std::string_view quoted,
                         std::string_view after = {}) {
  std::string message(before);
  text::appendQuoted(message, quoted);
  message += after;
  return reason(std::move(message));
}

// General mode only checks that escapes are well formed; host mode also keeps the host to the
// host set and to escapes of bytes from 80 up (or the percent sign itself); zone mode lets an
// interface name carry escapes of host-set bytes and of the blank.
enum class DecodeMode { General, Host, Zone };

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return c - 'A' + 10;
}

// An escape's first digit 0 to 7 stands for an ASCII byte, which a host must hold unescaped; only
// "%25" is let through, since a percent sign cannot be written any other way.
bool acceptsEscape(std::string_view escape, char decoded, DecodeMode mode) {
  switch (mode) {
    case DecodeMode::General:
      return true;
    case DecodeMode::Host:
      return escape == "%25" || hexValue(escape[1]) >= 8;
    case DecodeMode::Zone:
      return escape == "%25" || decoded == ' ' ||
             (static_cast<unsigned char>(decoded) < 0x80 && inSet(kHostSet, decoded));
  }
  return false;
}

// Room for the decoded forms that differ from their text as written. Decoding never lengthens a
// text and the decoded components come from parts of the input that do not overlap, so the input's
// length is room for all of them together. The room is only claimed at the first escape.
struct DecodeStore {
  std::size_t capacity = 0;
  std::unique_ptr<char[]> bytes{};
  std::size_t used = 0;
};

char* claimRoom(DecodeStore& store) {
  if (store.bytes == nullptr) {
    store.bytes = std::make_unique_for_overwrite<char[]>(store.capacity);
  }
  return store.bytes.get() + store.used;
}

// The pieces of an IP literal are copied even without an escape, so that they land side by side
// in the store and read as one host.
enum class Copy { WhenEscaped, Always };

// A percent sign needs two hexadecimal digits after it; decoding replaces each escape by its byte
// and keeps every other byte, a plus sign included. Checking and decoding share the one pass: the
// first fault ends it, so a partly decoded text is never handed out. Up to its first escape a text
// is its own decoded form, so a text without any is handed back as it is.
text::Result<std::string_view> decodePercent(std::string_view text, DecodeMode mode,
                                             DecodeStore& store, Copy copy = Copy::WhenEscaped) {
  char* decoded = copy == Copy::Always ? claimRoom(store) : nullptr;
  std::size_t length = 0;
  // General mode checks nothing but escapes, so the bytes before the first one need no look.
  std::size_t i =
      decoded == nullptr && mode == DecodeMode::General ? std::min(text.find('%'), text.size()) : 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !inSet(kHexDigits, text[i + 1]) ||
          !inSet(kHexDigits, text[i + 2])) {
        return quotedReason("invalid URL escape ", text.substr(i, 3));
      }
      const std::string_view escape = text.substr(i, 3);
      const char byte = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      if (!acceptsEscape(escape, byte, mode)) {
        return quotedReason("invalid URL escape ", escape);
      }
      if (decoded == nullptr) {
        decoded = claimRoom(store);
        std::memcpy(decoded, text.data(), i);
        length = i;
      }
      decoded[length++] = byte;
      i += 2;
      continue;
    }
    if (mode != DecodeMode::General && static_cast<unsigned char>(c) < 0x80 &&
        !inSet(kHostSet, c)) {
      return quotedReason("invalid character ", text.substr(i, 1), " in host name");
    }
    if (decoded != nullptr) {
      decoded[length++] = c;
    }
  }
  if (decoded == nullptr) {
    return text;
  }
  store.used += length;
  return std::string_view(decoded, length);
}

struct FragmentSplit {
  std::string_view urlPart;
  std::string_view fragmentText;
};

// The first number sign ends the URL part; every later one belongs to the fragment.
FragmentSplit splitFragment(std::string_view input) {
  const std::size_t hash = input.find('#');
  if (hash == std::string_view::npos) {
    return {.urlPart = input, .fragmentText = {}};
  }
  return {.urlPart = input.substr(0, hash), .fragmentText = input.substr(hash + 1)};
}

// Bytes below 20 and 7F are refused in the URL part; bytes from 80 up pass.
text::Status checkControlCharacters(std::string_view urlPart) {
  for (const char c : urlPart) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
      return reason(std::string(kPrefix) + "invalid control character in URL");
    }
  }
  return std::nullopt;
}

struct SchemeSplit {
  std::string_view scheme;  // empty when there is none
  std::string_view rest;
};

// A scheme is a letter followed by letters, digits, + - or . up to a colon. Anything else that
// ends the scan means there is no scheme, except a colon right at the start.
text::Result<SchemeSplit> parseScheme(std::string_view urlPart) {
  for (std::size_t i = 0; i < urlPart.size(); ++i) {
    const char c = urlPart[i];
    if (c == ':') {
      if (i == 0) {
        return reason("missing protocol scheme");
      }
      return SchemeSplit{.scheme = urlPart.substr(0, i), .rest = urlPart.substr(i + 1)};
    }
    if (!inSet(i == 0 ? kSchemeStart : kSchemeChars, c)) {
      break;
    }
  }
  return SchemeSplit{.scheme = {}, .rest = urlPart};
}

std::string lowerAscii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lowered;
}

// A lone question mark at the very end asks for an empty query to be kept; otherwise the first
// question mark starts the query and later ones belong to it.
std::string_view splitQuery(std::string_view rest, ParsedUrl& parsed) {
  const std::size_t mark = rest.find('?');
  if (mark == std::string_view::npos) {
    return rest;
  }
  if (mark + 1 == rest.size()) {
    parsed.forceQuery = true;
  } else {
    parsed.rawQuery = rest.substr(mark + 1);
  }
  return rest.substr(0, mark);
}

// Without a scheme a colon in the first segment would read as one, so it is refused.
text::Status checkFirstSegment(std::string_view rest) {
  const std::string_view segment = rest.substr(0, rest.find('/'));
  if (segment.find(':') != std::string_view::npos) {
    return reason("first path segment in URL cannot contain colon");
  }
  return std::nullopt;
}

// Two slashes open an authority; without a scheme three slashes are a path instead.
bool hasAuthority(std::string_view rest, bool hasScheme) {
  return rest.starts_with("//") && (hasScheme || !rest.starts_with("///"));
}

// An optional port is nothing, or a colon followed by digits only (none at all is fine).
bool isOptionalPort(std::string_view text) {
  if (text.empty()) {
    return true;
  }
  if (text.front() != ':') {
    return false;
  }
  for (const char c : text.substr(1)) {
    if (!inSet(kDigits, c)) {
      return false;
    }
  }
  return true;
}

text::Error invalidPort(std::string_view port) {
  return quotedReason("invalid port ", port, " after host");
}

// An IP literal runs to its last closing bracket, and only a port may follow. A zone begins at
// the first "%25" inside the brackets and is decoded by its own, looser rules.
text::Result<std::string_view> parseIpLiteral(std::string_view hostText, DecodeStore& store) {
  const std::size_t close = hostText.rfind(']');
  if (close == std::string_view::npos) {
    return reason("missing ']' in host");
  }
  if (!isOptionalPort(hostText.substr(close + 1))) {
    return invalidPort(hostText.substr(close + 1));
  }
  const std::size_t zone = hostText.substr(0, close).find("%25");
  if (zone == std::string_view::npos) {
    return decodePercent(hostText, DecodeMode::Host, store);
  }
  text::Result<std::string_view> address =
      decodePercent(hostText.substr(0, zone), DecodeMode::Host, store, Copy::Always);
  if (!address.ok()) {
    return address;
  }
  text::Result<std::string_view> zoneId =
      decodePercent(hostText.substr(zone, close - zone), DecodeMode::Zone, store, Copy::Always);
  if (!zoneId.ok()) {
    return zoneId;
  }
  text::Result<std::string_view> tail =
      decodePercent(hostText.substr(close), DecodeMode::Host, store, Copy::Always);
  if (!tail.ok()) {
    return tail;
  }
  // The pieces were copied side by side, so together they are the decoded host.
  return std::string_view(address.value().data(),
                          address.value().size() + zoneId.value().size() + tail.value().size());
}

// Any other host is checked for its port from the last colon on, then decoded as a whole.
text::Result<std::string_view> parseHost(std::string_view hostText, DecodeStore& store) {
  if (hostText.starts_with('[')) {
    return parseIpLiteral(hostText, store);
  }
  const std::size_t colon = hostText.rfind(':');
  if (colon != std::string_view::npos && !isOptionalPort(hostText.substr(colon))) {
    return invalidPort(hostText.substr(colon));
  }
  return decodePercent(hostText, DecodeMode::Host, store);
}

// User name and password split at the first colon; a password written empty still counts as
// given.
text::Result<UserInfo> parseUserInfo(std::string_view userText, DecodeStore& store) {
  for (const char c : userText) {
    if (!inSet(kUserInfoChars, c)) {
      return reason(std::string(kPrefix) + "invalid userinfo");
    }
  }
  const std::size_t colon = userText.find(':');
  const text::Result<std::string_view> username =
      decodePercent(userText.substr(0, colon), DecodeMode::General, store);
  if (!username.ok()) {
    return username.error();
  }
  UserInfo user{.username = username.value()};
  if (colon != std::string_view::npos) {
    const text::Result<std::string_view> password =
        decodePercent(userText.substr(colon + 1), DecodeMode::General, store);
    if (!password.ok()) {
      return password.error();
    }
    user.password = password.value();
    user.hasPassword = true;
  }
  return user;
}

// The last commercial at ends the user information, so earlier ones belong to it. The host is
// checked first: its fault is the one reported when both parts are wrong.
text::Status parseAuthority(std::string_view authority, ParsedUrl& parsed, DecodeStore& store) {
  const std::size_t at = authority.rfind('@');
  const std::string_view hostText =
      at == std::string_view::npos ? authority : authority.substr(at + 1);
  const text::Result<std::string_view> host = parseHost(hostText, store);
  if (!host.ok()) {
    return host.error();
  }
  parsed.host = host.value();
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const text::Result<UserInfo> user = parseUserInfo(authority.substr(0, at), store);
  if (!user.ok()) {
    return user.error();
  }
  parsed.user = user.value();
  return std::nullopt;
}

text::Status parsePath(std::string_view pathText, ParsedUrl& parsed, DecodeStore& store) {
  const text::Result<std::string_view> path = decodePercent(pathText, DecodeMode::General, store);
  if (!path.ok()) {
    return path.error();
  }
  parsed.path = path.value();
  parsed.rawPath = pathText;
  return std::nullopt;
}

// Everything before the first number sign: scheme, query, then either an opaque part or an
// authority and a path.
text::Status parseUrlPart(std::string_view urlPart, ParsedUrl& parsed, DecodeStore& store) {
  if (text::Status fault = checkControlCharacters(urlPart)) {
    return fault;
  }
  text::Result<SchemeSplit> scheme = parseScheme(urlPart);
  if (!scheme.ok()) {
    return scheme.error();
  }
  const bool hasScheme = !scheme.value().scheme.empty();
  parsed.scheme = lowerAscii(scheme.value().scheme);
  std::string_view rest = splitQuery(scheme.value().rest, parsed);
  if (!rest.starts_with('/')) {
    if (hasScheme) {
      parsed.opaque = rest;
      return std::nullopt;
    }
    if (text::Status fault = checkFirstSegment(rest)) {
      return fault;
    }
  }
  if (hasAuthority(rest, hasScheme)) {
    const std::string_view afterSlashes = rest.substr(2);
    const std::size_t slash = afterSlashes.find('/');
    rest = slash == std::string_view::npos ? std::string_view{} : afterSlashes.substr(slash);
    if (text::Status fault = parseAuthority(afterSlashes.substr(0, slash), parsed, store)) {
      return fault;
    }
  }
  return parsePath(rest, parsed, store);
}

// A number sign with nothing after it leaves no fragment at all.
text::Status parseFragment(std::string_view fragmentText, ParsedUrl& parsed, DecodeStore& store) {
  if (fragmentText.empty()) {
    return std::nullopt;
  }
  const text::Result<std::string_view> fragment =
      decodePercent(fragmentText, DecodeMode::General, store);
  if (!fragment.ok()) {
    return fragment.error();
  }
  parsed.fragment = fragment.value();
  parsed.rawFragment = fragmentText;
  return std::nullopt;
}

// The text a parse error quotes, with a non-empty password replaced. The password is found by the
// parser's own rules, so what is hidden is exactly what the parser would have taken as one.
std::string redactPassword(std::string_view quoted) {
  const text::Result<SchemeSplit> scheme = parseScheme(quoted);
  const bool hasScheme = scheme.ok() && !scheme.value().scheme.empty();
  const std::string_view rest = hasScheme ? scheme.value().rest : quoted;
  if (!hasAuthority(rest, hasScheme)) {
    return std::string(quoted);
  }
  const std::size_t authorityStart = quoted.size() - rest.size() + 2;
  const std::string_view authority =
      quoted.substr(authorityStart, quoted.find_first_of("/?#", authorityStart) - authorityStart);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    return std::string(quoted);
  }
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) {
    return std::string(quoted);
  }
  std::string redacted;
  redacted.reserve(quoted.size() + kRedacted.size());
  redacted += quoted.substr(0, authorityStart + colon + 1);
  redacted += kRedacted;
  redacted += quoted.substr(authorityStart + at);
  return redacted;
}

text::Error parseError(std::string_view quoted, std::string_view why) {
  std::string message = "parse ";
  text::appendQuoted(message, redactPassword(quoted));
  message += ": ";
  message += why;
  return text::Error{.message = std::move(message)};
}

}  // namespace

text::Result<ParsedUrl> parseUrl(std::string_view input) {
  const FragmentSplit split = splitFragment(input);
  ParsedUrl parsed;
  DecodeStore store{.capacity = input.size()};
  if (const text::Status fault = parseUrlPart(split.urlPart, parsed, store)) {
    return parseError(split.urlPart, fault->message);
  }
  // The fragment is the one component whose fault quotes the whole clone URL.
  if (const text::Status fault = parseFragment(split.fragmentText, parsed, store)) {
    return parseError(input, fault->message);
  }
  parsed.decodedBytes = std::move(store.bytes);
  return parsed;
}

}  // namespace url
