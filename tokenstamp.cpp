#include "tokenstamp.hpp"

#include <unistd.h>

#include <cstdlib>

#include "text/output.hpp"
#include "url/url.hpp"

namespace tokenstamp {

cmdline::CommandDef appDefinition() {
  cmdline::CommandDef app;
  app.name = "tokenstamp";
  app.options = {
      {.names = {"clone-url"},
       .kind = cmdline::OptionKind::Text,
       .usage = "URL the repository has been cloned from",
       .required = true},
      {.names = {"token-env"},
       .kind = cmdline::OptionKind::Text,
       .usage = "Environment variable the secret is in",
       .required = true},
  };
  app.action = run;
  return app;
}

std::string_view lookupToken(const char* const* environment, std::string_view envName) {
  if (environment == nullptr) {
    return {};
  }
  for (; *environment != nullptr; ++environment) {
    const std::string_view env = *environment;
    const std::size_t equals = env.find('=');
    if (equals != std::string_view::npos && env.substr(0, equals) == envName) {
      return env.substr(equals + 1);
    }
  }
  return {};
}

text::Result<std::string> insertToken(std::string_view token, std::string_view cloneUrl) {
  text::Result<url::ParsedUrl> parsed = url::parseUrl(cloneUrl);
  if (!parsed.ok()) {
    return parsed.error();
  }
  url::ParsedUrl& target = parsed.value();
  if (target.scheme != "http" && target.scheme != "https") {
    return text::Error{.message = "URL scheme is not http(s)"};
  }
  // The token is viewed, not copied: it outlives the parsed URL.
  target.user = url::UserInfo{.username = token};
  return url::writeUrl(target);
}

text::Status run(const cmdline::Context& ctx) {
  const std::string_view envName = ctx.value("token-env");
  const std::string_view cloneUrl = ctx.value("clone-url");

  // The token is looked up first: without one there is nothing worth reporting about the URL.
  const std::string_view tokenSecret = lookupToken(environ, envName);
  if (tokenSecret.empty()) {
    std::_Exit(1);
  }

  text::Result<std::string> res = insertToken(tokenSecret, cloneUrl);
  if (!res.ok()) {
    return res.error();
  }
  std::string& line = res.value();
  line.push_back('\n');
  text::writeAll(text::kStdout, line);
  return std::nullopt;
}

}  // namespace tokenstamp
