#include "bench/corpus.hpp"

#include <cstdlib>
#include <fstream>

namespace bench {

std::vector<std::string> readCorpus() {
  const char* path = std::getenv("TOKENSTAMP_CORPUS");
  std::ifstream in(path != nullptr ? path : TOKENSTAMP_CORPUS);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace bench
