#pragma once

#include <string>
#include <string_view>

#include "outcome/error.hpp"

namespace tokenstamp {

// Prints `cloneUrl` with the token from `environment` (a null-terminated NAME=value array) under
// the name `envName` (process/environment.hpp) as its user name. Without a token it writes nothing
// and returns an error that ends the process without a word; a URL that cannot take the token and a
// URL that cannot be written to standard output are ordinary errors.
outcome::Status run(std::string_view cloneUrl, std::string_view envName,
                    const char* const* environment);

// Puts `token` into `cloneUrl` as its user name, dropping any user and password there.
outcome::Result<std::string> insertToken(std::string_view token, std::string_view cloneUrl);

}  // namespace tokenstamp
