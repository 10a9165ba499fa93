/*
 * Finds the stretch of a clone URL that may hold a credential and masks it in the text an error
 * shows. The zone's offsets count from the start of the URL, and they fit the quoted text only
 * because that is a prefix of it.
 */
#include "url/credential_zone.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace url {

CredentialZone credentialZone(std::string_view cloneUrl) {
  const std::size_t at = cloneUrl.rfind('@');
  if (at == std::string_view::npos) {
    return {};
  }
  const std::size_t slashes = cloneUrl.find("//");
  if (slashes != std::string_view::npos && slashes < at) {
    return {.begin = slashes + 2, .end = at};
  }
  const std::size_t colon = schemeColon(cloneUrl);
  if (colon != std::string_view::npos) {
    return {.begin = colon + 1, .end = at};
  }
  return {.begin = 0, .end = at};
}

MaskedParts maskCredential(std::string_view cloneUrl, CredentialZone zone, std::string_view quoted,
                           std::string_view piece) {
  assert(cloneUrl.starts_with(quoted));
  MaskedParts shown{.quoted = std::string(quoted), .piece = piece};
  if (zone.begin >= zone.end) {
    return shown;
  }
  if (zone.begin < quoted.size()) {
    // The quoted text may stop inside the zone, so the replaced length is cut at its end.
    shown.quoted.replace(zone.begin, std::min(zone.end, quoted.size()) - zone.begin, kMask);
  }
  const std::string_view zoneText = cloneUrl.substr(zone.begin, zone.end - zone.begin);
  if (!piece.empty() && zoneText.find(piece) != std::string_view::npos) {
    shown.piece = kMask;
  }
  return shown;
}

}  // namespace url
