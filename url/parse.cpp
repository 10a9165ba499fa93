#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "outcome/result.hpp"
#include "text/hex.hpp"
#include "url/charset.hpp"
#include "url/url.hpp"

namespace url {
namespace {

// Why a step refused the input: the rule it breaks, and the piece of input the rule names, if any.
struct Fault {
  FaultKind kind;
  std::string_view piece{};
};

// The value of one step of parsing, or the fault that stopped it.
template <class T>
using Step = outcome::Result<T, Fault>;

// A step with no value: nothing when it passed, or its fault.
using Check = std::optional<Fault>;

Fault invalidEscape(std::string_view escape) {
  return {.kind = FaultKind::InvalidEscape, .piece = escape};
}

// General mode only checks that escapes are well formed; host mode also keeps the host to the
// host set and to escapes of bytes from 0x80 up (or the percent sign itself); zone mode lets an
// interface name carry escapes of host-set bytes and of the blank.
enum class DecodeMode { General, Host, Zone };

// An escape of a byte below 0x80 stands for an ASCII byte, which a host must hold unescaped; only
// "%25" is let through, since a percent sign cannot be written any other way.
bool acceptsEscape(std::string_view escape, char decoded, DecodeMode mode) {
  switch (mode) {
    case DecodeMode::General:
      return true;
    case DecodeMode::Host:
      return escape == "%25" || static_cast<unsigned char>(decoded) >= 0x80;
    case DecodeMode::Zone:
      return escape == "%25" || decoded == ' ' ||
             (static_cast<unsigned char>(decoded) < 0x80 && kHostSet.contains(decoded));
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

// `escape` is the percent sign and at most the two bytes after it; a shorter one was cut off by
// the end of the text. The byte it stands for, when the mode lets that byte be escaped.
Step<char> decodeEscape(std::string_view escape, DecodeMode mode) {
  const int value = escape.size() == kEscapeWidth ? text::hexPairValue(escape[1], escape[2]) : -1;
  if (value < 0) {
    return invalidEscape(escape);
  }
  const char byte = static_cast<char>(value);
  if (!acceptsEscape(escape, byte, mode)) {
    return invalidEscape(escape);
  }
  return byte;
}

// The bytes `text` begins with up to its first escape, each kept as it is, a plus sign included.
// General mode takes any byte there, so it only looks for the percent sign; the others keep an
// ASCII byte to the host set.
Step<std::string_view> plainRun(std::string_view text, DecodeMode mode) {
  if (mode == DecodeMode::General) {
    return text.substr(0, text.find('%'));
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      return text.substr(0, i);
    }
    if (static_cast<unsigned char>(c) < 0x80 && !kHostSet.contains(c)) {
      return Fault{.kind = FaultKind::InvalidHostCharacter, .piece = text.substr(i, 1)};
    }
  }
  return text;
}

// Where a decoded form goes. With no room it is only measured, for a text that is only checked.
struct DecodedForm {
  char* out = nullptr;
  std::size_t length = 0;
};

void append(DecodedForm& form, std::string_view bytes) {
  if (form.out != nullptr) {
    std::copy_n(bytes.data(), bytes.size(), form.out + form.length);
  }
  form.length += bytes.size();
}

// Checks `text` from its first byte to its last, the first fault ending the pass, and writes its
// decoded form to `out`, which has room for text.size() bytes; with `out` null it only checks.
// Returns the decoded length. The text is a run of plain bytes, then an escape, then the next run.
Step<std::size_t> decodeInto(std::string_view text, DecodeMode mode, char* out) {
  DecodedForm form{.out = out};
  std::string_view rest = text;
  while (true) {
    const Step<std::string_view> plain = plainRun(rest, mode);
    if (!plain.ok()) {
      return plain.error();
    }
    append(form, plain.value());
    rest.remove_prefix(plain.value().size());
    if (rest.empty()) {
      return form.length;
    }
    const Step<char> byte = decodeEscape(rest.substr(0, kEscapeWidth), mode);
    if (!byte.ok()) {
      return byte.error();
    }
    append(form, std::string_view(&byte.value(), 1));
    rest.remove_prefix(kEscapeWidth);
  }
}

// A text without an escape is its own decoded form and is handed back as it is; room in the store
// is only claimed for one that holds an escape. The first fault ends the pass, so a partly
// decoded text is never handed out.
Step<std::string_view> decodePercent(std::string_view text, DecodeMode mode, DecodeStore& store) {
  const bool escaped = text.find('%') != std::string_view::npos;
  if (!escaped && mode == DecodeMode::General) {
    return text;
  }
  char* const out = escaped ? claimRoom(store) : nullptr;
  const Step<std::size_t> length = decodeInto(text, mode, out);
  if (!length.ok()) {
    return length.error();
  }
  if (out == nullptr) {
    return text;
  }
  store.used += length.value();
  return std::string_view(out, length.value());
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

// Bytes below 0x20 and 0x7F are refused in the URL part; bytes from 0x80 up pass.
Check checkControlCharacters(std::string_view urlPart) {
  for (const char c : urlPart) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
      return Fault{.kind = FaultKind::ControlCharacter};
    }
  }
  return std::nullopt;
}

// The offset of the colon that ends the scheme `text` begins with: a letter, then letters, digits
// and + - . up to a colon. npos when the text begins with no scheme.
std::size_t schemeColon(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') {
      return i == 0 ? std::string_view::npos : i;
    }
    if (!(i == 0 ? kSchemeStart : kSchemeChars).contains(c)) {
      break;
    }
  }
  return std::string_view::npos;
}

struct SchemeSplit {
  std::string_view scheme;  // empty when there is none
  std::string_view rest;
};

// Without a scheme the whole URL part is the rest; a colon right at the start is refused.
Step<SchemeSplit> parseScheme(std::string_view urlPart) {
  if (urlPart.starts_with(':')) {
    return Fault{.kind = FaultKind::MissingScheme};
  }
  const std::size_t colon = schemeColon(urlPart);
  if (colon == std::string_view::npos) {
    return SchemeSplit{.scheme = {}, .rest = urlPart};
  }
  return SchemeSplit{.scheme = urlPart.substr(0, colon), .rest = urlPart.substr(colon + 1)};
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
Check checkFirstSegment(std::string_view rest) {
  const std::string_view segment = rest.substr(0, rest.find('/'));
  if (segment.find(':') != std::string_view::npos) {
    return Fault{.kind = FaultKind::ColonInFirstSegment};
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
    if (!kDigits.contains(c)) {
      return false;
    }
  }
  return true;
}

Fault invalidPort(std::string_view port) {
  return {.kind = FaultKind::InvalidPort, .piece = port};
}

// A host as the parser hands it on: the decoded name, and the port as written.
struct HostPort {
  std::string_view host;
  std::string_view port;
};

// The host text is decoded whole, port included, so that an escape just before the port is named
// with the bytes after it. A port is a colon and digits, which decoding keeps as they are and no
// escape that decodes can reach into, so the decoded text ends with the port as written.
HostPort splitPort(std::string_view decoded, std::string_view port) {
  return {.host = decoded.substr(0, decoded.size() - port.size()), .port = port};
}

// An IP literal runs to its last closing bracket, and only a port may follow. A zone begins at
// the first "%25" inside the brackets and is decoded by its own, looser rules.
Step<HostPort> parseIpLiteral(std::string_view hostText, DecodeStore& store) {
  const std::size_t close = hostText.rfind(']');
  if (close == std::string_view::npos) {
    return Fault{.kind = FaultKind::MissingBracket};
  }
  const std::string_view port = hostText.substr(close + 1);
  if (!isOptionalPort(port)) {
    return invalidPort(port);
  }
  const std::size_t zone = hostText.substr(0, close).find("%25");
  if (zone == std::string_view::npos) {
    const Step<std::string_view> host = decodePercent(hostText, DecodeMode::Host, store);
    if (!host.ok()) {
      return host.error();
    }
    return splitPort(host.value(), port);
  }
  struct Piece {
    std::string_view text;
    DecodeMode mode;
  };
  const Piece pieces[] = {
      {.text = hostText.substr(0, zone), .mode = DecodeMode::Host},
      {.text = hostText.substr(zone, close - zone), .mode = DecodeMode::Zone},
      {.text = hostText.substr(close), .mode = DecodeMode::Host},
  };
  // Each piece is decoded into the room right after the one before it, so together they are
  // the host text. The zone's piece ends at the bracket, so an escape at its end is cut there.
  char* const host = claimRoom(store);
  std::size_t length = 0;
  for (const Piece& piece : pieces) {
    const Step<std::size_t> written = decodeInto(piece.text, piece.mode, host + length);
    if (!written.ok()) {
      return written.error();
    }
    length += written.value();
  }
  store.used += length;
  return splitPort(std::string_view(host, length), port);
}

// Any other host has its port from the last colon on.
Step<HostPort> parseHost(std::string_view hostText, DecodeStore& store) {
  if (hostText.starts_with('[')) {
    return parseIpLiteral(hostText, store);
  }
  const std::size_t colon = std::min(hostText.rfind(':'), hostText.size());
  const std::string_view port = hostText.substr(colon);
  if (!isOptionalPort(port)) {
    return invalidPort(port);
  }
  const Step<std::string_view> host = decodePercent(hostText, DecodeMode::Host, store);
  if (!host.ok()) {
    return host.error();
  }
  return splitPort(host.value(), port);
}

// User name and password split at the first colon; a password written empty still counts as
// given.
Step<UserInfo> parseUserInfo(std::string_view userText, DecodeStore& store) {
  for (const char c : userText) {
    if (!kUserInfoChars.contains(c)) {
      return Fault{.kind = FaultKind::InvalidUserInfo};
    }
  }
  const std::size_t colon = userText.find(':');
  const Step<std::string_view> username =
      decodePercent(userText.substr(0, colon), DecodeMode::General, store);
  if (!username.ok()) {
    return username.error();
  }
  UserInfo user{.username = username.value()};
  if (colon != std::string_view::npos) {
    const Step<std::string_view> password =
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
Check parseAuthority(std::string_view authority, ParsedUrl& parsed, DecodeStore& store) {
  const std::size_t at = authority.rfind('@');
  const std::string_view hostText =
      at == std::string_view::npos ? authority : authority.substr(at + 1);
  const Step<HostPort> host = parseHost(hostText, store);
  if (!host.ok()) {
    return host.error();
  }
  parsed.host = host.value().host;
  parsed.port = host.value().port;
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const Step<UserInfo> user = parseUserInfo(authority.substr(0, at), store);
  if (!user.ok()) {
    return user.error();
  }
  parsed.user = user.value();
  return std::nullopt;
}

// A path and a fragment are both decoded with no check beyond their escapes; the text as written
// is kept beside the decoded form, so that writing can hand it back untouched. A number sign with
// nothing after it leaves the fragment empty, which writing takes as no fragment at all.
Check parsePathLike(std::string_view written, std::string_view& decoded, std::string_view& raw,
                    DecodeStore& store) {
  const Step<std::string_view> text = decodePercent(written, DecodeMode::General, store);
  if (!text.ok()) {
    return text.error();
  }
  decoded = text.value();
  raw = written;
  return std::nullopt;
}

// Everything before the first number sign: scheme, query, then either an opaque part or an
// authority and a path.
Check parseUrlPart(std::string_view urlPart, ParsedUrl& parsed, DecodeStore& store) {
  if (const Check fault = checkControlCharacters(urlPart)) {
    return fault;
  }
  const Step<SchemeSplit> scheme = parseScheme(urlPart);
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
    if (const Check fault = checkFirstSegment(rest)) {
      return fault;
    }
  }
  if (hasAuthority(rest, hasScheme)) {
    const std::string_view afterSlashes = rest.substr(2);
    const std::size_t slash = afterSlashes.find('/');
    rest = slash == std::string_view::npos ? std::string_view{} : afterSlashes.substr(slash);
    if (const Check fault = parseAuthority(afterSlashes.substr(0, slash), parsed, store)) {
      return fault;
    }
  }
  return parsePathLike(rest, parsed.path, parsed.rawPath, store);
}

}  // namespace

outcome::Result<ParsedUrl, ParseError> parseUrl(std::string_view input) {
  const FragmentSplit split = splitFragment(input);
  ParsedUrl parsed;
  DecodeStore store{.capacity = input.size()};
  if (const Check fault = parseUrlPart(split.urlPart, parsed, store)) {
    return ParseError{.kind = fault->kind, .part = split.urlPart, .piece = fault->piece};
  }
  // The fragment is the one component whose fault lies in the whole input rather than the URL part.
  if (const Check fault =
          parsePathLike(split.fragmentText, parsed.fragment, parsed.rawFragment, store)) {
    return ParseError{.kind = fault->kind, .part = input, .piece = fault->piece};
  }
  parsed.decodedBytes = std::move(store.bytes);
  return parsed;
}

}  // namespace url
