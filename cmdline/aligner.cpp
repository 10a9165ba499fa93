#include "cmdline/aligner.hpp"

#include <algorithm>
#include <vector>

#include "text/utf8.hpp"

namespace cmdline {
namespace {

constexpr std::size_t kPadding = 2;
constexpr std::size_t kMinWidth = 1;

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
  for (std::size_t at = 0; at < text.size();
       at += std::max<std::size_t>(text::decodeUtf8(text, at).length, 1)) {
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
