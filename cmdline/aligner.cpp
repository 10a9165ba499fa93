#include "cmdline/aligner.hpp"

#include <algorithm>
#include <vector>

namespace cmdline {
namespace {

constexpr std::size_t kPadding = 2;
constexpr std::size_t kMinWidth = 1;

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0U) == 0x80U;
}

// Length of the valid UTF-8 sequence starting at `at`, or 1 for a byte that starts none.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  // The second byte's range is narrower after some leads: no overlong forms, no surrogates, nothing
  // above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return 1;
  }
  if (at + length > text.size()) {
    return 1;
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) {
    return 1;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(static_cast<unsigned char>(text[at + i]))) {
      return 1;
    }
  }
  return length;
}

struct Cell {
  std::string_view text{};
  std::size_t width = 0;
  std::size_t blockWidth = 0;
};

struct Line {
  std::string_view last{};  // after the last tab; written unchanged
  std::size_t firstCell = 0;
  std::size_t cellCount = 0;
  bool terminated = false;  // ended by a line feed
};

}  // namespace

std::size_t displayWidth(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += sequenceLength(text, at)) {
    ++count;
  }
  return count;
}

std::string alignColumns(std::string_view text) {
  std::vector<Line> lines;
  std::vector<Cell> cells;
  std::size_t columns = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    Line line{.firstCell = cells.size(), .terminated = feed != std::string_view::npos};
    std::size_t cellStart = start;
    for (std::size_t tab = text.find('\t', cellStart); tab < end;
         tab = text.find('\t', cellStart)) {
      const std::string_view cell = text.substr(cellStart, tab - cellStart);
      cells.push_back(Cell{.text = cell, .width = displayWidth(cell)});
      cellStart = tab + 1;
    }
    line.cellCount = cells.size() - line.firstCell;
    line.last = text.substr(cellStart, end - cellStart);
    columns = std::max(columns, line.cellCount);
    lines.push_back(line);
    start = end + 1;
  }

  for (std::size_t column = 0; column < columns; ++column) {
    for (std::size_t begin = 0; begin < lines.size();) {
      if (lines[begin].cellCount <= column) {
        ++begin;
        continue;
      }
      std::size_t end = begin;
      std::size_t widest = 0;
      for (; end < lines.size() && lines[end].cellCount > column; ++end) {
        widest = std::max(widest, cells[lines[end].firstCell + column].width);
      }
      const std::size_t blockWidth = std::max(kMinWidth, widest + kPadding);
      for (std::size_t i = begin; i < end; ++i) {
        cells[lines[i].firstCell + column].blockWidth = blockWidth;
      }
      begin = end;
    }
  }

  std::string out;
  out.reserve(text.size() + cells.size() * kPadding * 8);
  for (const Line& line : lines) {
    for (std::size_t i = 0; i < line.cellCount; ++i) {
      const Cell& cell = cells[line.firstCell + i];
      out.append(cell.text);
      out.append(cell.blockWidth - cell.width, ' ');
    }
    out.append(line.last);
    if (line.terminated) {
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace cmdline
