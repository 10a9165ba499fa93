#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check.hpp"
#include "text/gate.hpp"

namespace fuzz {

// Each piece of input in a message as the gate shows it, before quoting: a secret left unhidden
// stands there as the input holds it, and no escape or word of the program can run into it.
inline std::vector<std::string> shownPieces(const text::Message& message) {
  std::vector<std::string> pieces;
  for (text::Part part : message.parts) {
    if (std::holds_alternative<text::Input>(part.content)) {
      part.form = text::Form::Raw;
      pieces.push_back(text::render(text::Message({part}, message.secret)));
    }
  }
  return pieces;
}

// No piece of input in the message shows the token, as written or encoded. The caller passes a
// token without the mask's letter, so that no occurrence can lean on a mask.
inline void requireTokenHidden(const text::Message& message, std::string_view token) {
  for (const std::string& piece : shownPieces(message)) {
    require(percentDecoded(piece).find(token) == std::string::npos);
  }
}

}  // namespace fuzz
