// insertToken on arbitrary token and clone-URL bytes. The input is the token, a NUL byte, and the
// clone URL; without a NUL byte the whole input is the clone URL and the token is fixed. The token
// bytes are also planted as a credential in front of the clone URL bytes, to look for a message
// that gives a credential away.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.hpp"
#include "masked.hpp"
#include "shown.hpp"
#include "text/gate.hpp"
#include "tokenstamp.hpp"
#include "unquote.hpp"
#include "url/url.hpp"

namespace {

using fuzz::require;

// The quoted piece between `head` and `tail`, when the reason has that shape.
std::optional<std::string> quotedBetween(std::string_view reason, std::string_view head,
                                         std::string_view tail) {
  if (!reason.starts_with(head) || !reason.ends_with(tail)) {
    return std::nullopt;
  }
  fuzz::Unquoted q = fuzz::unquote(reason, head.size() - 1);
  if (!q.wellFormed || q.end != reason.size() - tail.size() + 1) {
    return std::nullopt;
  }
  return std::move(q.bytes);
}

// What a reason quotes of the input, for the three reasons that quote a piece of it.
std::optional<std::string> quotedPiece(std::string_view reason) {
  constexpr std::string_view kShapes[][2] = {
      {"invalid port \"", "\" after host"},
      {"invalid character \"", "\" in host name"},
      {"invalid URL escape \"", "\""},
  };
  for (const auto& shape : kShapes) {
    if (std::optional<std::string> piece = quotedBetween(reason, shape[0], shape[1])) {
      return piece;
    }
  }
  return std::nullopt;
}

bool isKnownReason(std::string_view reason) {
  constexpr std::string_view kExact[] = {
      "missing protocol scheme",
      "first path segment in URL cannot contain colon",
      "missing ']' in host",
  };
  for (const std::string_view exact : kExact) {
    if (reason == exact) {
      return true;
    }
  }
  // These two carry a short name of the parser in front, so only their ends are compared.
  if (reason.ends_with("invalid control character in URL") ||
      reason.ends_with("invalid userinfo")) {
    return true;
  }
  return quotedPiece(reason).has_value();
}

// The raw bytes a parse error shows: the input it quotes, and the piece its reason quotes.
struct Shown {
  std::string input;
  std::optional<std::string> piece;
};

// Splits "parse <quoted input>: <reason>" and undoes both quoted forms.
Shown readParseError(std::string_view message) {
  constexpr std::string_view kHead = "parse ";
  require(message.starts_with(kHead));
  fuzz::Unquoted input = fuzz::unquote(message, kHead.size());
  require(input.wellFormed);
  const std::string_view rest = message.substr(input.end);
  require(rest.starts_with(": "));
  const std::string_view reason = rest.substr(2);
  require(isKnownReason(reason));
  return {.input = std::move(input.bytes), .piece = quotedPiece(reason)};
}

void checkError(const outcome::Error& error, std::string_view cloneUrl) {
  require(error.ending == outcome::Ending::FatalLine);
  const std::string message = text::render(error.message);
  const outcome::Result<url::ParsedUrl, url::ParseError> parsed = url::parseUrl(cloneUrl);
  if (message == "URL scheme is not http(s)") {
    require(parsed.ok());
    require(parsed.value().scheme != "http" && parsed.value().scheme != "https");
    return;
  }
  if (message == "URL has no host") {
    require(parsed.ok());
    require(parsed.value().scheme == "http" || parsed.value().scheme == "https");
    return;
  }
  require(!parsed.ok());
  const Shown shown = readParseError(message);

  // The fragment is decoded last, so a failure there is the one case in which the URL part
  // alone parses; only then is the whole clone URL quoted.
  const std::string_view urlPart = cloneUrl.substr(0, cloneUrl.find('#'));
  const std::string_view quoted = url::parseUrl(urlPart).ok() ? cloneUrl : urlPart;
  // The mask's letter in the input could be taken for a mask.
  require(quoted.find('x') != std::string_view::npos ||
          fuzz::isExpectedOrMasked(shown.input, quoted));
}

// A credential as a pipeline might carry it, planted in a clone URL around text of any kind.
// The five-byte windows of the credential that the rest of the URL does not hold are the ones
// that would give it away; none of them may show in a message. The mask's own letter is kept out
// of the credential, so that a window can never be matched by the mask.
void checkPlantedCredential(std::string_view bytes, std::string_view elsewhere) {
  constexpr std::size_t kWindow = 5;
  const std::string credential = fuzz::withoutMaskLetter(bytes);
  if (credential.size() < kWindow) {
    return;
  }
  const std::string after = "@" + std::string(elsewhere);
  for (const std::string_view start : {"https://", "HTTP://", "//"}) {
    // As user name, as password, and as both.
    const std::vector<std::string> rests[] = {
        {std::string(start), after},
        {std::string(start) + "ci:", after},
        {std::string(start), ":", after},
    };
    for (const std::vector<std::string>& rest : rests) {
      std::string planted = rest.front();
      for (std::size_t i = 1; i < rest.size(); ++i) {
        planted += credential;
        planted += rest[i];
      }
      const outcome::Result<std::string> result = tokenstamp::insertToken("token", planted);
      const std::string message = result.ok() ? "" : text::render(result.error().message);
      if (!message.starts_with("parse ")) {
        continue;
      }
      const Shown shown = readParseError(message);
      for (std::size_t i = 0; i + kWindow <= credential.size(); ++i) {
        const std::string_view window = std::string_view(credential).substr(i, kWindow);
        bool heldElsewhere = false;
        for (const std::string& piece : rest) {
          heldElsewhere = heldElsewhere || piece.find(window) != std::string::npos;
        }
        if (heldElsewhere) {
          continue;
        }
        require(shown.input.find(window) == std::string::npos);
        require(!shown.piece || shown.piece->find(window) == std::string::npos);
      }
    }
  }
}

// A zone written with raw bytes from 0x80 up is accepted, but write URL escapes those bytes and
// zone mode refuses an escape of such a byte: the rewritten URL cannot be parsed again. Each half
// is wanted on its own, so that case is left out of the round trip.
bool zoneHoldsRawHighBytes(const url::ParsedUrl& parsed) {
  if (!parsed.host.starts_with('[')) {
    return false;
  }
  const std::size_t zone = parsed.host.find('%');
  if (zone == std::string::npos) {
    return false;
  }
  for (std::size_t i = zone; i < parsed.host.size(); ++i) {
    if (static_cast<unsigned char>(parsed.host[i]) >= 0x80) {
      return true;
    }
  }
  return false;
}

// The token as the user name holds letters, digits, "-._~$&+,;=" and escapes with upper-case
// digits, nothing else; the decoded bytes, or nothing when some other byte occurs.
std::optional<std::string> decodedUserName(std::string_view text) {
  constexpr std::string_view kKept = "-._~$&+,;=";
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kKept.find(c) != std::string_view::npos) {
      bytes += c;
      continue;
    }
    if (c != '%' || i + 2 >= text.size() || kHex.find(text[i + 1]) == std::string_view::npos ||
        kHex.find(text[i + 2]) == std::string_view::npos) {
      return std::nullopt;
    }
    bytes += static_cast<char>(kHex.find(text[i + 1]) * 16 + kHex.find(text[i + 2]));
    i += 2;
  }
  return bytes;
}

// Every success reads "http://" or "https://", the encoded token, "@", and a host that names a
// server: without its port (a colon and digits at its end), an IP literal holds something before
// its first "]" or its zone, and any other name is not empty and holds no colon.
void checkShape(std::string_view rewritten, std::string_view token) {
  const std::size_t slashes = rewritten.find("://");
  require(slashes != std::string_view::npos);
  const std::string_view scheme = rewritten.substr(0, slashes);
  require(scheme == "http" || scheme == "https");
  const std::string_view rest = rewritten.substr(slashes + 3);
  const std::size_t at = rest.find('@');
  require(at != std::string_view::npos);
  require(decodedUserName(rest.substr(0, at)) == token);
  const std::string_view host = rest.substr(at + 1, rest.find_first_of("/?#", at + 1) - at - 1);
  std::string_view name = host;
  while (!name.empty() && name.back() >= '0' && name.back() <= '9') {
    name.remove_suffix(1);
  }
  // Digits not after a colon are part of the name.
  name = name.ends_with(':') ? name.substr(0, name.size() - 1) : host;
  if (name.starts_with('[')) {
    // The zone's "%" is written back as "%25"; other escapes there stand for bytes from 0x80 up.
    require(name.size() > 1 && name[1] != ']' && !name.substr(1).starts_with("%25"));
  } else {
    require(!name.empty() && name.find(':') == std::string_view::npos);
  }
}

void checkRewritten(const std::string& rewritten, std::string_view token,
                    std::string_view cloneUrl) {
  for (const char c : rewritten) {
    const auto b = static_cast<unsigned char>(c);
    require(b >= 0x20 && b != 0x7F);
  }
  const outcome::Result<url::ParsedUrl, url::ParseError> original = url::parseUrl(cloneUrl);
  require(original.ok());
  const url::ParsedUrl& before = original.value();
  require(before.scheme == "http" || before.scheme == "https");
  require(before.opaque.empty());
  if (zoneHoldsRawHighBytes(before)) {
    return;
  }
  const outcome::Result<url::ParsedUrl, url::ParseError> again = url::parseUrl(rewritten);
  require(again.ok());
  const url::ParsedUrl& after = again.value();
  require(after.scheme == before.scheme);
  require(after.user.has_value() && after.user->username == token && !after.user->hasPassword);
  require(after.host == before.host && after.port == before.port);
  require(after.path == before.path);
  require(after.rawQuery == before.rawQuery && after.forceQuery == before.forceQuery);
  require(after.fragment == before.fragment);
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  std::string_view token = "token";
  std::string_view cloneUrl = input;
  if (nul != std::string_view::npos && nul > 0) {
    token = input.substr(0, nul);
    cloneUrl = input.substr(nul + 1);
  }

  checkPlantedCredential(token, cloneUrl);
  const outcome::Result<std::string> result = tokenstamp::insertToken(token, cloneUrl);
  if (!result.ok()) {
    checkError(result.error(), cloneUrl);
    // The token changes a failure only where the clone URL spells it, and then only by hiding it.
    const outcome::Result<std::string> other = tokenstamp::insertToken("other", cloneUrl);
    require(!other.ok());
    const std::string shown = text::render(result.error().message);
    if (text::secretPlaces(cloneUrl, token).empty()) {
      require(text::render(other.error().message) == shown);
    } else if (token.size() >= 4 && token.find('x') == std::string_view::npos) {
      fuzz::requireTokenHidden(result.error().message, token);
    }
    return 0;
  }
  checkShape(result.value(), token);
  checkRewritten(result.value(), token, cloneUrl);
  return 0;
}
