#include "process/environment_windows.hpp"

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/environment.hpp"
#include "process/environment_internal.hpp"
#include "process/utf16_windows.hpp"

namespace process {
namespace {

// The value of an entry whose value is not valid UTF-16. No converted text holds this byte, since
// it is never part of UTF-8, so the mark cannot be mistaken for a value.
constexpr std::string_view kUnreadableValue = "\xFF";

}  // namespace

std::vector<std::string> readEnvironmentBlock(const wchar_t* block) {
  std::vector<std::string> entries;
  if (block == nullptr) {
    return entries;
  }
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view wide(entry);
    entry += wide.size() + 1;
    const std::size_t equals = wide.find(L'=');
    const std::optional<std::string> name = utf8FromUtf16(wide.substr(0, equals));
    if (!name) {
      continue;
    }
    if (equals == std::wstring_view::npos) {
      entries.push_back(*name);
      continue;
    }
    const std::optional<std::string> value = utf8FromUtf16(wide.substr(equals + 1));
    entries.push_back(*name + "=" + (value ? *value : std::string(kUnreadableValue)));
  }
  return entries;
}

namespace {

// Windows' own rule for names: equal after each is mapped to upper case, letter by letter, by the
// system's table, which covers far more than ASCII.
bool sameVariableName(std::string_view left, std::string_view right) {
  if (left.size() == right.size() && left == right) {
    return true;
  }
  // UTF-16 takes no more units than UTF-8 takes bytes.
  std::wstring wideLeft(left.size(), L'\0');
  std::wstring wideRight(right.size(), L'\0');
  const std::size_t leftUnits = utf16FromUtf8(left, wideLeft.data(), wideLeft.size());
  const std::size_t rightUnits = utf16FromUtf8(right, wideRight.data(), wideRight.size());
  return ::CompareStringOrdinal(wideLeft.data(), static_cast<int>(leftUnits), wideRight.data(),
                                static_cast<int>(rightUnits), TRUE) == CSTR_EQUAL;
}

}  // namespace

const char* valueAfterName(const char* entry, std::string_view name) {
  const std::string_view whole(entry);
  const std::size_t equals = whole.find('=');
  if (equals == std::string_view::npos || !sameVariableName(whole.substr(0, equals), name)) {
    return nullptr;
  }
  return entry + equals + 1;
}

Variable variableValue(std::string_view valuePart) {
  if (valuePart == kUnreadableValue) {
    return {.value = {}, .unreadable = true};
  }
  return {.value = valuePart};
}

}  // namespace process
