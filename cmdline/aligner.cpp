#include "cmdline/aligner.hpp"

#include <algorithm>
#include <vector>

#include "text/utf8.hpp"

namespace cmdline {
namespace {

constexpr std::size_t kPadding = 2;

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

// Every line with its cells laid out side by side in one vector, so that a column of a block is
// reached by index without a vector per line.
struct Table {
  std::vector<Line> lines;
  std::vector<Cell> cells;
  std::size_t columns = 0;
};

// Cuts one line (`text` without its line feed) at its tabs.
void splitLine(std::string_view text, bool terminated, Table& table) {
  Line line{.firstCell = table.cells.size(), .terminated = terminated};
  std::size_t cellStart = 0;
  for (std::size_t tab = text.find('\t'); tab != std::string_view::npos;
       tab = text.find('\t', cellStart)) {
    const std::string_view cell = text.substr(cellStart, tab - cellStart);
    table.cells.push_back(Cell{.text = cell, .width = displayWidth(cell)});
    cellStart = tab + 1;
  }
  line.cellCount = table.cells.size() - line.firstCell;
  line.last = text.substr(cellStart);
  table.columns = std::max(table.columns, line.cellCount);
  table.lines.push_back(line);
}

Table splitLines(std::string_view text) {
  Table table;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    splitLine(text.substr(start, end - start), feed != std::string_view::npos, table);
    start = end + 1;
  }
  return table;
}

bool hasCell(const Line& line, std::size_t column) {
  return line.cellCount > column;
}

// Pads the block of `column` that starts at line `begin`; returns the line after the block.
std::size_t widenBlock(Table& table, std::size_t column, std::size_t begin) {
  std::size_t end = begin;
  std::size_t widest = 0;
  for (; end < table.lines.size() && hasCell(table.lines[end], column); ++end) {
    widest = std::max(widest, table.cells[table.lines[end].firstCell + column].width);
  }
  for (std::size_t i = begin; i < end; ++i) {
    table.cells[table.lines[i].firstCell + column].blockWidth = widest + kPadding;
  }
  return end;
}

void widenColumn(Table& table, std::size_t column) {
  for (std::size_t begin = 0; begin < table.lines.size();) {
    begin = hasCell(table.lines[begin], column) ? widenBlock(table, column, begin) : begin + 1;
  }
}

std::string render(const Table& table, std::size_t sizeHint) {
  std::string out;
  out.reserve(sizeHint + table.cells.size() * kPadding * 8);
  for (const Line& line : table.lines) {
    for (std::size_t i = 0; i < line.cellCount; ++i) {
      const Cell& cell = table.cells[line.firstCell + i];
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
  Table table = splitLines(text);
  for (std::size_t column = 0; column < table.columns; ++column) {
    widenColumn(table, column);
  }
  return render(table, text.size());
}

}  // namespace cmdline
