#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace text {

// How a part of a message is written: as it is, or in the quoted form of text/quote.
enum class Form { Raw, Quoted };

// How much of a piece of input is hidden when some of its bytes may be secret. An excerpt (the
// quoted clone URL, an echoed argument) shows each run of secret bytes as one mask and keeps the
// rest; a detail (the piece a reason names: a port, a character, an escape) is hidden whole, since
// its few bytes would otherwise hand part of the secret over on their own.
enum class Cover { Runs, Whole };

// The program's own words, fixed or built from its own definition; never hidden.
struct Words {
  std::string text;
};

// A piece of input that views the whole input it was taken from (one argument, or the clone URL).
// Where a secret starts and ends can only be told from the whole input, since a message may quote
// no more than a prefix of it.
struct Input {
  std::string_view piece;   // a view into `source`
  std::string_view source;  // the whole input that `piece` was taken from
  Cover cover = Cover::Runs;
};

// One part of a message: the program's words or a piece of input, in the form it is written in.
struct Part {
  std::variant<Words, Input> content;
  Form form = Form::Raw;
};

// The program's own words, fixed or built from its own definition.
Part words(std::string_view own, Form form = Form::Raw);

// A piece of input. `piece` must view `source`, and both must outlive the message: they point into
// the argument vector, which lives as long as the process.
Part input(std::string_view piece, std::string_view source, Form form = Form::Raw,
           Cover cover = Cover::Runs);

// What the program has to say: parts that are joined when the message is written (by the gate,
// text/gate.hpp), and the token, when the message comes from the action that knows it.
struct Message {
  Message() = default;
  // A message of the program's own words alone.
  Message(std::string_view own);
  Message(const char* own) : Message(std::string_view(own)) {}
  explicit Message(std::vector<Part> shown, std::string_view token = {});

  std::vector<Part> parts;
  std::string_view secret;
};

}  // namespace text
