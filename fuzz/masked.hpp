#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline constexpr std::string_view kMask = "xxxxx";

// `text` with every one of the mask's letters made a capital, for a planted secret that no mask
// could be taken for.
inline std::string withoutMaskLetter(std::string_view text) {
  std::string kept(text);
  for (char& c : kept) {
    c = c == 'x' ? 'X' : c;
  }
  return kept;
}

// Whether `shown` is `expected` with none, one or more stretches of it replaced by the mask: what
// stands between the masks is text as written, in order, with the first and last stretch at the
// very start and end. The test only holds for an `expected` without the mask's letter.
inline bool isExpectedOrMasked(std::string_view shown, std::string_view expected) {
  std::vector<std::string_view> kept;
  std::size_t from = 0;
  for (std::size_t at = shown.find(kMask); at != std::string_view::npos;
       at = shown.find(kMask, from)) {
    kept.push_back(shown.substr(from, at - from));
    from = at + kMask.size();
  }
  kept.push_back(shown.substr(from));
  if (kept.size() == 1) {
    return shown == expected;
  }
  if (!expected.starts_with(kept.front()) || !expected.ends_with(kept.back()) ||
      kept.front().size() + kept.back().size() > expected.size()) {
    return false;
  }
  std::size_t at = kept.front().size();
  const std::size_t last = expected.size() - kept.back().size();
  for (std::size_t i = 1; i + 1 < kept.size(); ++i) {
    at = expected.find(kept[i], at);
    if (at == std::string_view::npos || at + kept[i].size() > last) {
      return false;
    }
    at += kept[i].size();
  }
  return true;
}

}  // namespace fuzz
