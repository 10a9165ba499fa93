#pragma once

#include <string_view>

namespace process {

// What the system could not give as text, in the words of the messages that say so. Linux hands
// over bytes, which are text as they are; Windows hands over UTF-16, which a lone surrogate spoils.
inline constexpr std::string_view kNotText = "not valid UTF-16";

// What the environment holds under a name.
struct Variable {
  std::string_view value;   // the value part of the entry; empty when there is none
  bool unreadable = false;  // the entry is there, but its value could not be read as text
};

// The first entry of `environment` (a null-terminated NAME=value array, as the process was started
// with it) whose name is `name` by the system's rule: byte for byte on Linux, without regard to
// letter case on Windows, whose own lookups ignore it. The name of an entry is the text before its
// first "="; an entry without "=" never matches. Nothing found, or a null `environment`, gives an
// empty value.
Variable findVariable(const char* const* environment, std::string_view name);

}  // namespace process
