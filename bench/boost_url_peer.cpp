#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>
#include <boost/url/url.hpp>

#include "bench/peer.hpp"

namespace bench {

std::optional<std::string> peerInsertToken(std::string_view token, std::string_view cloneUrl) {
  auto parsed = boost::urls::parse_uri(boost::urls::string_view(cloneUrl.data(), cloneUrl.size()));
  if (!parsed) {
    return std::nullopt;
  }
  boost::urls::url target(*parsed);
  target.normalize_scheme();
  const boost::urls::scheme id = target.scheme_id();
  if (id != boost::urls::scheme::http && id != boost::urls::scheme::https) {
    return std::nullopt;
  }
  target.set_user(boost::urls::string_view(token.data(), token.size()));
  target.remove_password();
  const boost::urls::string_view written = target.buffer();
  return std::string(written.data(), written.size());
}

}  // namespace bench
