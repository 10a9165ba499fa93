#pragma once

#include <cctype>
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
