#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace url {

// One flag per byte value: whether the byte belongs to the set. Sets are built at compile time
// from the named blocks below, so each one reads like the grammar rule it stands for.
class CharSet {
 public:
  constexpr CharSet() = default;
  constexpr explicit CharSet(std::string_view members) {
    for (const char c : members) {
      flags_[index(c)] = true;
    }
  }

  [[nodiscard]] constexpr bool contains(char c) const { return flags_[index(c)]; }

  [[nodiscard]] constexpr CharSet operator|(const CharSet& other) const {
    CharSet joined = *this;
    for (std::size_t i = 0; i < flags_.size(); ++i) {
      joined.flags_[i] = flags_[i] || other.flags_[i];
    }
    return joined;
  }

  // The set less `members`: for the places that escape bytes the grammar would let stand.
  [[nodiscard]] constexpr CharSet without(std::string_view members) const {
    CharSet rest = *this;
    for (const char c : members) {
      rest.flags_[index(c)] = false;
    }
    return rest;
  }

 private:
  static constexpr std::size_t index(char c) { return static_cast<unsigned char>(c); }

  std::array<bool, 256> flags_{};
};

// The blocks of RFC 3986 that the sets are made of.
inline constexpr CharSet kLetters{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"};
inline constexpr CharSet kDigits{"0123456789"};
inline constexpr CharSet kUnreserved = kLetters | kDigits | CharSet{"-._~"};
inline constexpr CharSet kSubDelimiters{"!$&'()*+,;="};
// What a path segment may hold besides escapes.
inline constexpr CharSet kSegmentChars = kUnreserved | kSubDelimiters | CharSet{":@"};

// An escape is a percent sign and two hexadecimal digits: three bytes for the one it stands for.
inline constexpr std::size_t kEscapeWidth = 3;

// Sub-delimiters that a written user name and a path encoded anew escape although the grammar
// lets them stand there. An escape of a byte that may stand decodes to that same byte, so every
// reader of the URL still reads what was meant.
inline constexpr std::string_view kEscapedSubDelimiters = "!'()*";

// A scheme starts with a letter; after that digits and + - . may follow, as in the grammar.
inline constexpr CharSet kSchemeStart = kLetters;
inline constexpr CharSet kSchemeChars = kLetters | kDigits | CharSet{"+-."};

// What a host may hold as it is, and what a written host keeps unescaped. A host as written
// carries its port, and an IP literal its colons and brackets, hence ":" and "[]". It departs from
// the grammar by also letting '"', '<' and '>' stand, so that a URL with them in its host is taken
// and written back as it came rather than refused. Escapes are checked apart, so "%" is not a
// member.
inline constexpr CharSet kHostSet = kUnreserved | kSubDelimiters | CharSet{":[]"} | CharSet{"\"<>"};

// The only bytes user information may hold in a URL; "%" starts an escape, which decoding
// checks. It departs from the grammar by letting "@" stand: the authority ends its user
// information at its last "@", so any earlier one belongs to the user information.
inline constexpr CharSet kUserInfoChars = kUnreserved | kSubDelimiters | CharSet{":%@"};

// What a written user name keeps unescaped: less than the grammar allows, as ":" would start a
// password and the escaped sub-delimiters are escaped here too.
inline constexpr CharSet kUserNameSet =
    (kUnreserved | kSubDelimiters).without(kEscapedSubDelimiters);

// How a path-like component is written: exactly as it came when every byte of it is valid as
// written, or else from its decoded form with every byte but those kept when encoding escaped.
struct PathLikeSets {
  CharSet validAsWritten;
  CharSet keptWhenEncoding;
};

// A path holds segments and "/". Valid as written departs from the grammar by taking "[" and "]",
// which it keeps for IP literals, so that a path written with them is kept as the user wrote it;
// "%" stands for the escapes that parsing has already checked. Encoded anew, the escaped
// sub-delimiters are escaped.
inline constexpr PathLikeSets kPathSets{
    .validAsWritten = kSegmentChars | CharSet{"/%[]"},
    .keptWhenEncoding = (kSegmentChars | CharSet{"/"}).without(kEscapedSubDelimiters),
};

// A fragment holds segment bytes, "/" and "?". Valid as written, it is a valid path that may hold
// "?" too. Encoded anew, it departs from the grammar only by escaping "'".
inline constexpr PathLikeSets kFragmentSets{
    .validAsWritten = kPathSets.validAsWritten | CharSet{"?"},
    .keptWhenEncoding = (kSegmentChars | CharSet{"/?"}).without("'"),
};

}  // namespace url
