#include "tokenstamp.hpp"

#include <utility>

#include "parse_message.hpp"
#include "process/environment.hpp"
#include "process/output.hpp"
#include "process/write_failure.hpp"
#include "text/message.hpp"
#include "url/url.hpp"

namespace tokenstamp {

namespace {

// Whether the host (without its port) names a server. An IP literal needs something between its
// "[" and the first "]" or zone ("%"); any other host must be non-empty and hold no colon, since a
// colon left in front of the port's means that the name was cut short by a second port.
bool namesAServer(std::string_view host) {
  if (host.starts_with('[')) {
    return host.find_first_of("]%", 1) > 1;
  }
  return !host.empty() && host.find(':') == std::string_view::npos;
}

}  // namespace

outcome::Result<std::string> insertToken(std::string_view token, std::string_view cloneUrl) {
  outcome::Result<url::ParsedUrl, url::ParseError> parsed = url::parseUrl(cloneUrl);
  if (!parsed.ok()) {
    return outcome::Error{.message = parseMessage(parsed.error(), cloneUrl, token)};
  }
  url::ParsedUrl& target = parsed.value();
  if (target.scheme != "http" && target.scheme != "https") {
    return outcome::Error{.message = "URL scheme is not http(s)"};
  }
  // No server is reached without a host name; an opaque URL has no host, and so no place for the
  // token either.
  if (!namesAServer(target.host)) {
    return outcome::Error{.message = "URL has no host"};
  }
  // The token is viewed, not copied: it outlives the parsed URL.
  target.user = url::UserInfo{.username = token};
  return url::writeUrl(target);
}

outcome::Result<std::string_view> lookupToken(const char* const* environment,
                                              std::string_view envName) {
  const process::Variable token = process::findVariable(environment, envName);
  if (token.unreadable) {
    // The name is an argument of its own, so it is its own source; the value is never shown.
    return outcome::Error{
        .message = text::Message({text::words("cannot read the token: the value of "),
                                  text::input(envName, envName),
                                  text::words(" is " + std::string(process::kNotText))})};
  }
  return token.value;
}

outcome::Status run(std::string_view cloneUrl, std::string_view envName,
                    const char* const* environment) {
  // The token is looked up first: without one there is nothing worth reporting about the URL, and
  // the status alone says so.
  const outcome::Result<std::string_view> token = lookupToken(environment, envName);
  if (!token.ok()) {
    return token.error();
  }
  const std::string_view tokenSecret = token.value();
  if (tokenSecret.empty()) {
    return outcome::Error{.message = {}, .ending = outcome::Ending::Silent};
  }

  outcome::Result<std::string> res = insertToken(tokenSecret, cloneUrl);
  if (!res.ok()) {
    return res.error();
  }
  std::string& line = res.value();
  line.push_back('\n');
  // Status 0 promises the whole line to whoever reads standard output, so a write that fails is a
  // failure. The text names the fault only: the line holds the token.
  if (const int failure = process::writeAll(process::kStdout, line)) {
    std::string message = "cannot write the URL to standard output: ";
    message += process::describeWriteFailure(failure);
    return outcome::Error{.message = text::Message(message)};
  }
  return std::nullopt;
}

}  // namespace tokenstamp
