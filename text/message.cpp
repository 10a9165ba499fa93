/*
 * Builds messages from parts: the program's own words are copied into their part, while a piece of
 * input and the token stay views whose bytes must outlive the message.
 */
#include "text/message.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace text {

Part words(std::string_view own, Form form) {
  return Part{.content = Words{.text = std::string(own)}, .form = form};
}

Part input(std::string_view piece, std::string_view source, Form form, Cover cover) {
  return Part{.content = Input{.piece = piece, .source = source, .cover = cover}, .form = form};
}

Message::Message(std::string_view own) : parts{words(own)} {}

Message::Message(std::vector<Part> shown, std::string_view token)
    : parts(std::move(shown)), secret(token) {}

}  // namespace text
