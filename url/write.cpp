#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "text/hex.hpp"
#include "url/charset.hpp"
#include "url/url.hpp"

namespace url {
namespace {

void appendEncoded(std::string& out, std::string_view text, const ByteSet& keep) {
  std::size_t length = out.size();
  out.resize(length + kEscapeWidth * text.size());
  char* dst = out.data();
  for (const char c : text) {
    if (keep.contains(c)) {
      dst[length++] = c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    dst[length] = '%';
    dst[length + 1] = text::kUpperHexDigits[byte >> 4U];
    dst[length + 2] = text::kUpperHexDigits[byte & 0x0FU];
    length += kEscapeWidth;
  }
  out.resize(length);
}

bool allIn(std::string_view text, const ByteSet& set) {
  return std::all_of(text.begin(), text.end(), [&set](char c) { return set.contains(c); });
}

// Text that is already validly escaped goes back as the user wrote it, escapes in their own case;
// anything else is rebuilt from the decoded form.
void appendPathLike(std::string& out, std::string_view raw, std::string_view decoded,
                    const PathLikeSets& sets) {
  if (!raw.empty() && allIn(raw, sets.validAsWritten)) {
    out += raw;
  } else {
    appendEncoded(out, decoded, sets.keptWhenEncoding);
  }
}

// Every byte of a component that is encoded anew may take an escape; sizing for that up front keeps
// writing to one allocation.
std::size_t worstCaseSize(const ParsedUrl& parsed) {
  std::size_t size = parsed.scheme.size() + 1 + parsed.opaque.size() + 2 + 1 + 1 +
                     parsed.rawQuery.size() + 1 + kEscapeWidth * parsed.host.size() +
                     parsed.port.size() +
                     std::max(parsed.rawPath.size(), kEscapeWidth * parsed.path.size()) +
                     std::max(parsed.rawFragment.size(), kEscapeWidth * parsed.fragment.size());
  if (parsed.user) {
    size += kEscapeWidth * parsed.user->username.size();
  }
  return size;
}

}  // namespace

std::string writeUrl(const ParsedUrl& parsed) {
  std::string out;
  out.reserve(worstCaseSize(parsed));
  out += parsed.scheme;
  out += ':';
  if (!parsed.opaque.empty()) {
    // An opaque URL has no place for user information, so none is written.
    out += parsed.opaque;
  } else {
    out += "//";
    if (parsed.user) {
      // The password is never written: the user name alone is the credential.
      appendEncoded(out, parsed.user->username, kUserNameSet);
      out += '@';
    }
    appendEncoded(out, parsed.host, kHostSet);
    out += parsed.port;
    appendPathLike(out, parsed.rawPath, parsed.path, kPathSets);
  }
  if (parsed.forceQuery || !parsed.rawQuery.empty()) {
    out += '?';
    out += parsed.rawQuery;
  }
  if (!parsed.fragment.empty()) {
    out += '#';
    appendPathLike(out, parsed.rawFragment, parsed.fragment, kFragmentSets);
  }
  return out;
}

}  // namespace url
