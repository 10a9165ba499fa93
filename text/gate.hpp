#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/message.hpp"

namespace text {

// What a message shows in place of bytes that may be part of a credential or the token.
inline constexpr std::string_view kMask = "xxxxx";

// A stretch of an input, as offsets into it: [begin, end).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;

  bool operator==(const Span&) const = default;
};

// Every place of `source` whose bytes, each written as it is, as a %XX escape with either case of
// hexadecimal digits, or as such an escape escaped once more (%25XX), spell `secret`, in order of
// their starts. None for a secret shorter than
// four bytes: so short a value is no secret, and masking it would hide common text. When finding
// them would take millions of steps (a long secret over a long input that nearly spells it again
// and again), the whole source is the one place: the search stays bounded and hides all there is.
std::vector<Span> secretPlaces(std::string_view source, std::string_view secret);

// The places secretPlaces finds, and the steps the search took to find them: each step follows one
// way of spelling the secret by one byte. The count lets a test hold the search to its bound.
struct SecretSearch {
  std::vector<Span> places;
  std::size_t steps = 0;
};
SecretSearch searchSecret(std::string_view source, std::string_view secret);

// The one gate every message passes just before it is written: the parts joined, with the
// credential zone of each piece's source (the bytes that may carry a credential, up to its last
// "@" or "%40") and every place of the message's secret there hidden, and every other place in
// that source of the zone's password, or of its user name when it has no password.
std::string render(const Message& message);

}  // namespace text
