#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// What a message shows in place of bytes that may be part of a credential or the token.
inline constexpr std::string_view kMask = "xxxxx";

// How a part of a message is written: as it is, or in the quoted form of text/quote.
enum class Form { Raw, Quoted };

// How much of a piece of input is hidden when some of its bytes may be secret. An excerpt (the
// quoted clone URL, an echoed argument) shows each run of secret bytes as one kMask and keeps the
// rest; a detail (the piece a reason names: a port, a character, an escape) is hidden whole, since
// its few bytes would otherwise hand part of the secret over on their own.
enum class Cover { Runs, Whole };

// One part of a message: the program's own words, or a piece of input that views the whole input
// it was taken from (one argument, or the clone URL). Where a secret starts and ends can only be
// told from the whole input, since a message may quote no more than a prefix of it.
struct Part {
  std::string words{};        // the program's own words; never hidden
  std::string_view piece{};   // a piece of input, a view into `source`
  std::string_view source{};  // the whole input that `piece` was taken from
  bool input = false;
  Form form = Form::Raw;
  Cover cover = Cover::Runs;
};

// The program's own words, fixed or built from its own definition.
Part words(std::string_view own, Form form = Form::Raw);

// A piece of input. `piece` must view `source`, and both must outlive the message: they point into
// the argument vector, which lives as long as the process.
Part input(std::string_view piece, std::string_view source, Form form = Form::Raw,
           Cover cover = Cover::Runs);

// What the program has to say: parts that are joined when the message is written, and the token,
// when the message comes from the action that knows it.
struct Message {
  Message() = default;
  // A message of the program's own words alone.
  Message(std::string_view own);  // NOLINT(google-explicit-constructor)
  Message(const char* own)
      : Message(std::string_view(own)) {}  // NOLINT(google-explicit-constructor)
  explicit Message(std::vector<Part> shown, std::string_view token = {});

  std::vector<Part> parts;
  std::string_view secret;
};

// A stretch of an input, as offsets into it: [begin, end).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;

  bool operator==(const Span&) const = default;
};

// The bytes of an input that may carry a credential: from just after a leading "scheme://", or a
// leading "//", or else from its first byte, up to its last "@" or its last "%40", whichever comes
// later. A credential keeps to no grammar (it may hold "/", "?", "#", "//" or "@"), so the zone is
// found without parsing and may reach past the user information into host and path. Empty when the
// input holds neither "@" nor "%40".
Span credentialZone(std::string_view source);

// Every place of `source` whose bytes, each written as it is or as a %XX escape with either case
// of hexadecimal digits, spell `secret`, in order of their starts. None for a secret shorter than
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
// credential zone of each piece's source and every place of the message's secret there hidden.
std::string render(const Message& message);

}  // namespace text
