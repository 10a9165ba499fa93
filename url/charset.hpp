#pragma once

#include <cstddef>
#include <string_view>

#include "text/byte_set.hpp"

namespace url {

using text::ByteSet;
using text::kDigits;
using text::kLetters;
using text::kSchemeChars;
using text::kSchemeStart;

// The blocks of RFC 3986 that the sets are made of, over the letters and digits that the gate
// shares (text/byte_set.hpp). Each set has the rule it stands for above it.

// unreserved = ALPHA / DIGIT / "-" / "." / "_" / "~"
inline constexpr ByteSet kUnreserved = kLetters | kDigits | ByteSet{"-._~"};

// sub-delims = "!" / "$" / "&" / "'" / "(" / ")" / "*" / "+" / "," / ";" / "="
inline constexpr ByteSet kSubDelimiters{"!$&'()*+,;="};

// pchar = unreserved / pct-encoded / sub-delims / ":" / "@"
// What a path segment may hold, escapes (pct-encoded) aside.
inline constexpr ByteSet kSegmentChars = kUnreserved | kSubDelimiters | ByteSet{":@"};

// An escape is a percent sign and two hexadecimal digits: three bytes for the one it stands for.
inline constexpr std::size_t kEscapeWidth = 3;

// Sub-delimiters that a written user name and a path encoded anew escape although the grammar
// lets them stand there. An escape of a byte that may stand decodes to that same byte, so every
// reader of the URL still reads what was meant.
inline constexpr std::string_view kEscapedSubDelimiters = "!'()*";

// host = IP-literal / IPv4address / reg-name
// reg-name = *( unreserved / pct-encoded / sub-delims )
// IP-literal = "[" ( IPv6address / IPvFuture ) "]"
// What a host may hold as it is, and what a written host keeps unescaped. A host as written
// carries its port, and an IP literal its colons and brackets, hence ":" and "[]". It departs from
// the grammar by also letting '"', '<' and '>' stand, so that a URL with them in its host is taken
// and written back as it came rather than refused. Escapes are checked apart, so "%" is not a
// member.
inline constexpr ByteSet kHostSet = kUnreserved | kSubDelimiters | ByteSet{":[]"} | ByteSet{"\"<>"};

// userinfo = *( unreserved / pct-encoded / sub-delims / ":" )
// The only bytes user information may hold in a URL; "%" starts an escape, which decoding
// checks. It departs from the grammar by letting "@" stand: the authority ends its user
// information at its last "@", so any earlier one belongs to the user information.
inline constexpr ByteSet kUserInfoChars = kUnreserved | kSubDelimiters | ByteSet{":%@"};

// userinfo = *( unreserved / pct-encoded / sub-delims / ":" )
// What a written user name keeps unescaped: less than the grammar allows, as ":" would start a
// password and the escaped sub-delimiters are escaped here too.
inline constexpr ByteSet kUserNameSet =
    (kUnreserved | kSubDelimiters).without(kEscapedSubDelimiters);

// How a path-like component is written: exactly as it came when every byte of it is valid as
// written, or else from its decoded form with every byte but those kept when encoding escaped.
struct PathLikeSets {
  ByteSet validAsWritten;
  ByteSet keptWhenEncoding;
};

// path-abempty = *( "/" segment )
// segment = *pchar
// A path holds segments and "/". Valid as written departs from the grammar by taking "[" and "]",
// which it keeps for IP literals, so that a path written with them is kept as the user wrote it;
// "%" stands for the escapes that parsing has already checked. Encoded anew, the escaped
// sub-delimiters are escaped.
inline constexpr PathLikeSets kPathSets{
    .validAsWritten = kSegmentChars | ByteSet{"/%[]"},
    .keptWhenEncoding = (kSegmentChars | ByteSet{"/"}).without(kEscapedSubDelimiters),
};

// fragment = *( pchar / "/" / "?" )
// A fragment holds segment bytes, "/" and "?". Valid as written, it is a valid path that may hold
// "?" too. Encoded anew, it departs from the grammar only by escaping "'".
inline constexpr PathLikeSets kFragmentSets{
    .validAsWritten = kPathSets.validAsWritten | ByteSet{"?"},
    .keptWhenEncoding = (kSegmentChars | ByteSet{"/?"}).without("'"),
};

}  // namespace url
