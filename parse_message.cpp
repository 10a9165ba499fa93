#include "parse_message.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace tokenstamp {
namespace {

// A reason's words around the piece of input it names; a reason that names none has no tail.
struct Reason {
  std::string_view head;
  std::string_view tail{};
  bool namesPiece = false;
};

// The reason for each kind of fault. Two of them, the control character and the user information,
// open with the parser's short name and a colon ("url: "); the others begin with what they name.
Reason reasonFor(url::FaultKind kind) {
  using url::FaultKind;
  switch (kind) {
    case FaultKind::ControlCharacter:
      return {.head = "url: invalid control character in URL"};
    case FaultKind::MissingScheme:
      return {.head = "missing protocol scheme"};
    case FaultKind::ColonInFirstSegment:
      return {.head = "first path segment in URL cannot contain colon"};
    case FaultKind::MissingBracket:
      return {.head = "missing ']' in host"};
    case FaultKind::InvalidPort:
      return {.head = "invalid port ", .tail = " after host", .namesPiece = true};
    case FaultKind::InvalidHostCharacter:
      return {.head = "invalid character ", .tail = " in host name", .namesPiece = true};
    case FaultKind::InvalidEscape:
      return {.head = "invalid URL escape ", .namesPiece = true};
    case FaultKind::InvalidUserInfo:
      return {.head = "url: invalid userinfo"};
  }
  // Every kind has its words above; a compiler that cannot see the switch cover them wants this.
  return {.head = "invalid URL"};
}

}  // namespace

text::Message parseMessage(const url::ParseError& error, std::string_view cloneUrl,
                           std::string_view token) {
  const Reason reason = reasonFor(error.kind);
  std::vector<text::Part> parts = {
      text::words("parse "),
      text::input(error.part, cloneUrl, text::Form::Quoted),
      text::words(": "),
      text::words(reason.head),
  };
  if (reason.namesPiece) {
    parts.push_back(text::input(error.piece, cloneUrl, text::Form::Quoted, text::Cover::Whole));
    parts.push_back(text::words(reason.tail));
  }
  return text::Message(std::move(parts), token);
}

}  // namespace tokenstamp
