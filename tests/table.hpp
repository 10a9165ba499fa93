#pragma once

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

namespace table {

// GoogleTest names parameterised cases from [A-Za-z0-9_] only; a row's prose name is kept
// readable by mapping everything else to '_'.
inline std::string testName(std::string_view rowName) {
  std::string name(rowName);
  for (char& c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      c = '_';
    }
  }
  return name;
}

// For INSTANTIATE_TEST_SUITE_P over rows that have a `name` member.
struct RowName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return testName(info.param.name);
  }
};

}  // namespace table

// Every table keeps its rows in its own file's unnamed namespace, and this reopens that same
// namespace (there is one per file), so GoogleTest finds the printer by argument-dependent lookup:
// each case of a table is logged by its row's name rather than as a dump of the row's bytes.
namespace {

template <class Row>
requires requires(const Row& row, std::ostream& os) {
  os << row.name;
}
void PrintTo(const Row& row, std::ostream* os) {  // NOLINT(readability-identifier-naming)
  *os << row.name;
}

}  // namespace
