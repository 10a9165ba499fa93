#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace url {

// One flag per byte value: whether the byte belongs to the class.
using CharSet = std::array<bool, 256>;

inline constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view kDigitList = "0123456789";

constexpr CharSet makeSet(std::initializer_list<std::string_view> memberLists) {
  CharSet set{};
  for (const std::string_view members : memberLists) {
    for (const char c : members) {
      set[static_cast<std::size_t>(static_cast<unsigned char>(c))] = true;
    }
  }
  return set;
}

constexpr bool inSet(const CharSet& set, char c) {
  return set[static_cast<std::size_t>(static_cast<unsigned char>(c))];
}

inline constexpr CharSet kDigits = makeSet({kDigitList});
inline constexpr CharSet kHexDigits = makeSet({kDigitList, "ABCDEFabcdef"});

// A scheme starts with a letter; after that digits and + - . may follow.
inline constexpr CharSet kSchemeStart = makeSet({kLetters});
inline constexpr CharSet kSchemeChars = makeSet({kLetters, kDigitList, "+-."});

// What a host may hold as it is, and what a written host keeps unescaped.
inline constexpr CharSet kHostSet = makeSet({kLetters, kDigitList, "!\"$&'()*+,-.:;<=>[]_~"});

// The only bytes user information may hold in a clone URL.
inline constexpr CharSet kUserInfoChars = makeSet({kLetters, kDigitList, "!$%&'()*+,-.:;=@_~"});

// What a written user name keeps unescaped.
inline constexpr CharSet kUserNameSet = makeSet({kLetters, kDigitList, "-._~$&+,;="});

// What a path or fragment keeps unescaped when it has to be encoded anew.
inline constexpr CharSet kPathSet = makeSet({kLetters, kDigitList, "-._~$&+,/:;=@"});
inline constexpr CharSet kFragmentSet = makeSet({kLetters, kDigitList, "-._~$&+,/:;=?@!()*"});

// A path or fragment made only of these is written back exactly as it came.
inline constexpr CharSet kPathValid = makeSet({kLetters, kDigitList, "-._~!$&'()*+,/:;=@[]%"});
inline constexpr CharSet kFragmentValid = makeSet({kLetters, kDigitList, "-._~!$&'()*+,/:;=@[]%?"});

}  // namespace url
