// Puts every clone URL of the corpus through insertToken once, or through the peer with "peer" as
// the argument, and prints how many it read and how many were rewritten. Under callgrind, with
// collection toggled on the pass alone, the count over the corpus size is the cost per URL, and it
// is the same on every run, unlike a timed benchmark whose iteration count depends on the clock.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/corpus.hpp"
#include "tokenstamp.hpp"

#ifdef TOKENSTAMP_BENCH_PEER
#include "bench/peer.hpp"
#endif

namespace bench {

// Each result is dropped inside the loop, so its release counts towards the call that made it.
[[gnu::noinline]] std::size_t insertTokenPass(const std::vector<std::string>& urls) {
  std::size_t rewritten = 0;
  for (const std::string& url : urls) {
    if (tokenstamp::insertToken(kToken, url).ok()) {
      ++rewritten;
    }
  }
  return rewritten;
}

#ifdef TOKENSTAMP_BENCH_PEER
[[gnu::noinline]] std::size_t peerPass(const std::vector<std::string>& urls) {
  std::size_t rewritten = 0;
  for (const std::string& url : urls) {
    if (peerInsertToken(kToken, url).has_value()) {
      ++rewritten;
    }
  }
  return rewritten;
}
#endif

}  // namespace bench

int main(int argc, char** argv) {
  const std::vector<std::string> urls = bench::readCorpus();
  if (urls.empty()) {
    std::fputs("clone-URL corpus is empty or missing\n", stderr);
    return 2;
  }
  const std::string_view which = argc > 1 ? argv[1] : "insertToken";
  std::size_t rewritten = 0;
  if (which == "insertToken") {
    rewritten = bench::insertTokenPass(urls);
  } else if (which == "peer") {
#ifdef TOKENSTAMP_BENCH_PEER
    rewritten = bench::peerPass(urls);
#else
    std::fputs("built without the peer\n", stderr);
    return 2;
#endif
  } else {
    std::fputs("usage: tokenstamp_corpus_pass [insertToken|peer]\n", stderr);
    return 2;
  }
  std::printf("%zu %zu\n", urls.size(), rewritten);
  return 0;
}
