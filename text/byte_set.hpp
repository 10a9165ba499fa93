#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace text {

// One flag per byte value: whether the byte belongs to the set. Sets are built at compile time
// from named blocks, so each one reads like the grammar rule it stands for.
class ByteSet {
 public:
  constexpr ByteSet() = default;
  constexpr explicit ByteSet(std::string_view members) {
    for (const char c : members) {
      flags_[index(c)] = true;
    }
  }

  [[nodiscard]] constexpr bool contains(char c) const { return flags_[index(c)]; }

  [[nodiscard]] constexpr ByteSet operator|(const ByteSet& other) const {
    ByteSet joined = *this;
    for (std::size_t i = 0; i < flags_.size(); ++i) {
      joined.flags_[i] = flags_[i] || other.flags_[i];
    }
    return joined;
  }

  // The set less `members`: for the places that escape bytes the grammar would let stand.
  [[nodiscard]] constexpr ByteSet without(std::string_view members) const {
    ByteSet rest = *this;
    for (const char c : members) {
      rest.flags_[index(c)] = false;
    }
    return rest;
  }

 private:
  static constexpr std::size_t index(char c) { return static_cast<unsigned char>(c); }

  std::array<bool, 256> flags_{};
};

// The blocks that both the URL grammar and the gate's reading of a leading scheme are made of.

// ALPHA = %x41-5A / %x61-7A   ; A-Z / a-z
inline constexpr ByteSet kLetters{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"};

// DIGIT = %x30-39   ; 0-9
inline constexpr ByteSet kDigits{"0123456789"};

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
// The first byte, then every later one.
inline constexpr ByteSet kSchemeStart = kLetters;
inline constexpr ByteSet kSchemeChars = kLetters | kDigits | ByteSet{"+-."};

}  // namespace text
