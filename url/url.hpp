#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "outcome/result.hpp"

namespace url {

// The user information as the URL holds it. The program itself only replaces it, but the library
// describes a URL whole: the password has to be decoded anyway to check its escapes, and a caller
// that reads a URL, such as a test or the fuzzer checking what a rewrite drops, finds it here.
struct UserInfo {
  std::string_view username{};  // decoded
  std::string_view password{};  // decoded
  bool hasPassword = false;
};

// The components of a URL as parseUrl found them. Decoded forms sit beside the text as written
// where writeUrl needs both to decide whether a component can be written back untouched.
//
// The components are views, so parsing copies nothing that it does not have to: a text as written,
// or a decoded form without escapes, views the input, which must outlive the result; a decoded
// form whose escapes changed it views decodedBytes, which the result owns.
struct ParsedUrl {
  std::string scheme;       // lower case; empty when there is none
  std::string_view opaque;  // text after "scheme:" that does not begin with "/"
  std::optional<UserInfo> user;
  std::string_view host;                 // decoded, with the brackets of an IP literal
  std::string_view port;                 // ":" and digits as written; empty when none was written
  std::string_view path;                 // decoded
  std::string_view rawPath;              // as written
  bool forceQuery = false;               // the URL ended in a lone "?"
  std::string_view rawQuery;             // as written, never decoded
  std::string_view fragment;             // decoded
  std::string_view rawFragment;          // as written
  std::unique_ptr<char[]> decodedBytes;  // only allocated when some component held an escape
};

// Why an input is no URL. Each kind names one rule of the grammar that the input breaks.
enum class FaultKind {
  ControlCharacter,      // a byte below 0x20 or 0x7F before the first "#"
  MissingScheme,         // a ":" as the first byte
  ColonInFirstSegment,   // no scheme, and a ":" before the first "/" would read as one
  MissingBracket,        // an IP literal without its closing "]"
  InvalidPort,           // what follows the host is no ":" and digits; `piece` is that text
  InvalidHostCharacter,  // a byte a host may not hold; `piece` is that byte
  InvalidEscape,         // a malformed or refused escape; `piece` is the escape
  InvalidUserInfo,       // a byte user information may not hold
};

// A refused input: the kind, the part of the input the fault lies in (all of it up to the first
// "#", or all of it for a fault in the fragment), and the piece of input the kind names. Both are
// views into the input handed to parseUrl.
struct ParseError {
  FaultKind kind = FaultKind::ControlCharacter;
  std::string_view part;
  std::string_view piece{};  // empty for the kinds that name no piece
};

outcome::Result<ParsedUrl, ParseError> parseUrl(std::string_view input);

std::string writeUrl(const ParsedUrl& parsed);

}  // namespace url
