#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace url {

// What a message shows in place of anything that may be part of a credential.
inline constexpr std::string_view kMask = "xxxxx";

// The bytes of a clone URL that may carry a credential, as offsets into it: from just after the
// first "//", or else just after the colon of a leading scheme, or else from the first byte, up to
// the last "@". A secret keeps to no grammar (a token may hold "/", "?", "#" or "@"), so the zone
// is found without parsing and may reach past the user information into host and path; a
// credential is never cut short by it. The zone is empty when the clone URL has no "@".
struct CredentialZone {
  std::size_t begin = 0;
  std::size_t end = 0;
};

CredentialZone credentialZone(std::string_view cloneUrl);

// What a parse error may show of the clone URL once the zone is masked.
struct MaskedParts {
  std::string quoted;      // the quoted text, its share of the zone replaced by one kMask
  std::string_view piece;  // the piece of the input the reason quotes, or kMask
};

// Masks the zone in `quoted`, the text a parse error quotes (the start of `cloneUrl`), and in
// `piece`, the piece of the input its reason quotes (empty when it quotes none). The piece is
// masked when it occurs anywhere in the zone, whichever part of the input the parser took it
// from: the same bytes would give that part of the secret away all the same.
MaskedParts maskCredential(std::string_view cloneUrl, CredentialZone zone, std::string_view quoted,
                           std::string_view piece);

}  // namespace url
