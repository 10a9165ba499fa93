#include "text/gate.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "text/byte_set.hpp"
#include "text/hex.hpp"
#include "text/quote.hpp"

namespace text {
namespace {

// Where the zone starts: after a leading "scheme://", after a leading "//", or at the first byte.
std::size_t zoneStart(std::string_view source) {
  if (source.starts_with("//")) {
    return 2;
  }
  if (source.empty() || !kSchemeStart.contains(source.front())) {
    return 0;
  }
  std::size_t i = 1;
  while (i < source.size() && kSchemeChars.contains(source[i])) {
    ++i;
  }
  return source.substr(i).starts_with("://") ? i + 3 : 0;
}

// The bytes of an input that may carry a credential: from just after a leading "scheme://", or a
// leading "//", or else from its first byte, up to its last "@" or its last "%40", whichever comes
// later. A credential keeps to no grammar (it may hold "/", "?", "#", "//" or "@"), so the zone is
// found without parsing and may reach past the user information into host and path. Empty when the
// input holds neither "@" nor "%40".
Span credentialZone(std::string_view source) {
  constexpr std::size_t kNone = std::string_view::npos;
  const std::size_t at = source.rfind('@');
  const std::size_t encoded = source.rfind("%40");
  if (at == kNone && encoded == kNone) {
    return {};
  }
  const std::size_t end = at == kNone ? encoded : (encoded == kNone ? at : std::max(at, encoded));
  const std::size_t begin = zoneStart(source);
  return begin < end ? Span{.begin = begin, .end = end} : Span{};
}

// Adds to `next` the end of each spelling of `byte` that starts at `at`: the byte as it is, an
// escape of it, and that escape escaped once more ("%252F" for "/"), the shape the token takes in a
// URL that was itself put into another URL's query.
void stepSpelling(std::string_view source, std::size_t at, char byte,
                  std::vector<std::size_t>& next) {
  if (at < source.size() && source[at] == byte) {
    next.push_back(at + 1);
  }
  const auto spellsByte = [&](std::size_t digits) {
    return digits + 1 < source.size() && hexPairValue(source[digits], source[digits + 1]) ==
                                             static_cast<int>(static_cast<unsigned char>(byte));
  };
  if (source.substr(at).starts_with('%') && spellsByte(at + 1)) {
    next.push_back(at + 3);
  }
  if (source.substr(at).starts_with("%25") && spellsByte(at + 3)) {
    next.push_back(at + 5);
  }
}

// The ways of spelling still open, kept from one start to the next so that the search allocates
// once, and how many steps the search may still take.
struct Search {
  std::vector<std::size_t> open;
  std::vector<std::size_t> next;
  std::size_t stepsLeft = 0;
};

// The end of the longest spelling of `secret` that starts at `start`, `start` when none does, or
// nothing once the search has used up its steps. A byte may be spelt in more than one way at every
// step ("%" as it is, as "%25" or as "%2525"), so every way still open is followed; there are few,
// since a way that fails one byte ends there. Two ways never reach one offset having spelt the same
// bytes (where one takes "%" as it is and another an escape of it, the first must go on to spell
// the escape's own digits, which keeps it behind), so no way is followed twice.
std::optional<std::size_t> spellingEnd(std::string_view source, std::size_t start,
                                       std::string_view secret, Search& search) {
  search.open.assign(1, start);
  for (const char byte : secret) {
    if (search.stepsLeft < search.open.size()) {
      return std::nullopt;
    }
    search.stepsLeft -= search.open.size();
    search.next.clear();
    for (const std::size_t at : search.open) {
      stepSpelling(source, at, byte, search.next);
    }
    if (search.next.empty()) {
      return start;
    }
    std::swap(search.open, search.next);
  }
  return std::ranges::max(search.open);
}

bool overlaps(Span span, std::size_t begin, std::size_t end) {
  return span.begin < end && begin < span.end;
}

// The value that `spelt` stands for, each %XX escape in it read as its byte and every other byte
// as it is: searched for, the value is found in the spelling `spelt` gives it and in every other.
std::string unescaped(std::string_view spelt) {
  std::string value;
  value.reserve(spelt.size());
  for (std::size_t i = 0; i < spelt.size(); ++i) {
    const std::string_view digits = spelt.substr(i + 1, 2);
    const int byte =
        spelt[i] == '%' && digits.size() == 2 ? hexPairValue(digits[0], digits[1]) : -1;
    if (byte < 0) {
      value.push_back(spelt[i]);
    } else {
      value.push_back(static_cast<char>(byte));
      i += 2;
    }
  }
  return value;
}

// What of the zone's credential is hidden wherever else its input holds it: the password (after
// the credential's first ":"), or the user name when there is no password, as where a token is
// given as the user. A user name beside a password is mostly a public word ("oauth2",
// "x-access-token") that would garble the rest of a message. A zone that starts at the input's
// first byte, as an echoed argument's does, holds the URL's own "scheme://" before the credential.
std::string repeatedCredential(std::string_view source, Span zone) {
  std::string_view credential = source.substr(zone.begin, zone.end - zone.begin);
  if (const std::size_t opening = credential.find("://");
      zone.begin == 0 && opening != std::string_view::npos) {
    credential.remove_prefix(opening + 3);
  }
  const std::size_t colon = credential.find(':');
  const bool hasPassword = colon != std::string_view::npos && colon + 1 < credential.size();
  return unescaped(hasPassword ? credential.substr(colon + 1) : credential.substr(0, colon));
}

// The stretches of `source` that the gate hides: the places of `secret`, those of the credential
// that the zone carries, then the zone itself (which `zone` already holds).
std::vector<Span> hiddenSpans(std::string_view source, std::string_view secret, Span zone) {
  std::vector<Span> spans = secretPlaces(source, secret);
  const std::vector<Span> repeated = secretPlaces(source, repeatedCredential(source, zone));
  spans.insert(spans.end(), repeated.begin(), repeated.end());
  if (zone.begin < zone.end) {
    spans.push_back(zone);
  }
  return spans;
}

// The piece as shown: each run of hidden bytes inside it replaced by one mask.
std::string maskRuns(std::string_view piece, std::size_t offset, const std::vector<Span>& spans) {
  std::vector<bool> hidden(piece.size(), false);
  for (const Span span : spans) {
    const std::size_t from = std::max(span.begin, offset);
    const std::size_t to = std::min(span.end, offset + piece.size());
    for (std::size_t i = from; i < to; ++i) {
      hidden[i - offset] = true;
    }
  }
  std::string shown;
  shown.reserve(piece.size());
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (!hidden[i]) {
      shown.push_back(piece[i]);
    } else if (i == 0 || !hidden[i - 1]) {
      shown.append(kMask);
    }
  }
  return shown;
}

// A detail is hidden whole when it touches a hidden byte, and also when its text occurs in the
// credential zone, wherever the parser took it from: the same bytes would give that part of the
// credential away all the same.
bool hidesWhole(std::string_view piece, std::string_view source, std::size_t offset,
                const std::vector<Span>& spans, Span zone) {
  if (piece.empty()) {
    return false;
  }
  const bool touches = std::ranges::any_of(
      spans, [&](Span span) { return overlaps(span, offset, offset + piece.size()); });
  if (touches) {
    return true;
  }
  return source.substr(zone.begin, zone.end - zone.begin).find(piece) != std::string_view::npos;
}

void appendShown(std::string& out, std::string_view shown, Form form) {
  if (form == Form::Quoted) {
    appendQuoted(out, shown);
  } else {
    out.append(shown);
  }
}

// The hidden stretches of the source last looked at: the parts of one message mostly share one.
struct Hidden {
  std::string_view source;
  Span zone;
  std::vector<Span> spans;
  bool known = false;
};

void appendInput(std::string& out, const Input& input, Form form, std::string_view secret,
                 Hidden& hidden) {
  // A piece always views its source: both are taken from the same argument or clone URL.
  assert(input.piece.data() >= input.source.data() &&
         input.piece.data() + input.piece.size() <= input.source.data() + input.source.size());
  const auto offset = static_cast<std::size_t>(input.piece.data() - input.source.data());
  if (!hidden.known || hidden.source.data() != input.source.data() ||
      hidden.source.size() != input.source.size()) {
    const Span zone = credentialZone(input.source);
    hidden = Hidden{.source = input.source,
                    .zone = zone,
                    .spans = hiddenSpans(input.source, secret, zone),
                    .known = true};
  }
  const std::vector<Span>& spans = hidden.spans;
  if (input.cover == Cover::Whole) {
    appendShown(
        out,
        hidesWhole(input.piece, input.source, offset, spans, hidden.zone) ? kMask : input.piece,
        form);
    return;
  }
  appendShown(out, maskRuns(input.piece, offset, spans), form);
}

}  // namespace

std::vector<Span> secretPlaces(std::string_view source, std::string_view secret) {
  return searchSecret(source, secret).places;
}

SecretSearch searchSecret(std::string_view source, std::string_view secret) {
  constexpr std::size_t kShortest = 4;
  // A long secret over a long, repetitive input would take a step per byte of each for every
  // start; past this many steps the whole input is hidden instead, which gives nothing away.
  constexpr std::size_t kSteps = std::size_t{1} << 20U;
  SecretSearch found;
  if (secret.size() < kShortest) {
    return found;
  }
  Search search{.open = {}, .next = {}, .stepsLeft = kSteps};
  for (std::size_t start = 0; start < source.size(); ++start) {
    if (source[start] != secret.front() && source[start] != '%') {
      continue;
    }
    const std::optional<std::size_t> end = spellingEnd(source, start, secret, search);
    if (!end) {
      found.places.assign(1, Span{.begin = 0, .end = source.size()});
      break;
    }
    if (*end > start) {
      found.places.push_back({.begin = start, .end = *end});
    }
  }
  found.steps = kSteps - search.stepsLeft;
  return found;
}

std::string render(const Message& message) {
  std::string out;
  Hidden hidden;
  for (const Part& part : message.parts) {
    if (const Input* input = std::get_if<Input>(&part.content)) {
      appendInput(out, *input, part.form, message.secret, hidden);
    } else if (const Words* words = std::get_if<Words>(&part.content)) {
      appendShown(out, words->text, part.form);
    }
  }
  return out;
}

}  // namespace text
