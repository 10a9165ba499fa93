#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bench {

// The same work as insertToken done with a general URL library: parse, lower the scheme, accept
// only http and https, set the user to the token, drop the password and serialise. Empty when the
// URL is rejected.
std::optional<std::string> peerInsertToken(std::string_view token, std::string_view cloneUrl);

}  // namespace bench
