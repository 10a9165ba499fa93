#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A token of the shape hosting services hand out to pipeline jobs.
inline constexpr std::string_view kToken = "ghs_16C7e42F292c6912E7710c838347Ae178B4a";

// The clone URLs of the corpus, one per non-empty line, from the file TOKENSTAMP_CORPUS names or
// else from the copy beside the benchmarks. Empty when the file cannot be read.
std::vector<std::string> readCorpus();

}  // namespace bench
