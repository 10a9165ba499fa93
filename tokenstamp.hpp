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

// The token: the value of the first entry of `environment` (a null-terminated NAME=value array)
// named `envName` by the system's rule for names (process/environment.hpp); empty when there is
// none. A value that the system could not give as text is an error that names the variable and
// never shows the value.
outcome::Result<std::string_view> lookupToken(const char* const* environment,
                                              std::string_view envName);

// Puts `token` into `cloneUrl` as its user name, dropping any user and password there.
outcome::Result<std::string> insertToken(std::string_view token, std::string_view cloneUrl);

}  // namespace tokenstamp
