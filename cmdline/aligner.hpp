#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cmdline {

// Characters in `text`, counting every byte that is not part of a valid UTF-8 sequence as one.
std::size_t displayWidth(std::string_view text);

// Lines up tab-separated cells: every cell a tab ends is padded with blanks to two more than the
// widest cell of its block (the run of consecutive lines that have a cell in that column). The
// tabs themselves disappear; the text after a line's last tab is written as it is.
std::string alignColumns(std::string_view text);

}  // namespace cmdline
