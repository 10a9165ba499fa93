#pragma once

#include <string_view>

#include "text/message.hpp"
#include "url/url.hpp"

namespace tokenstamp {

// The message of a clone URL that is no URL: "parse", the quoted part of the clone URL that the
// fault lies in, a colon and the reason in the program's words, with the piece of input the reason
// names quoted in it. Both pieces view `cloneUrl`, so the gate finds the credential zone and the
// places of `token` in the whole clone URL.
text::Message parseMessage(const url::ParseError& error, std::string_view cloneUrl,
                           std::string_view token);

}  // namespace tokenstamp
