#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/corpus.hpp"
#include "tokenstamp.hpp"

#ifdef TOKENSTAMP_BENCH_PEER
#include "bench/peer.hpp"
#endif

// Every allocation in the process passes through here, so a benchmark can report how many one
// call costs. The benchmark runs on one thread, so a plain counter is enough.
namespace {
std::size_t allocationCount = 0;

void* countedAllocation(std::size_t size) {
  ++allocationCount;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    std::abort();
  }
  return block;
}
}  // namespace

void* operator new(std::size_t size) {
  return countedAllocation(size);
}
void* operator new[](std::size_t size) {
  return countedAllocation(size);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  ++allocationCount;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  ++allocationCount;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept {
  std::free(block);
}

namespace {

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> urls = bench::readCorpus();
  return urls;
}

// One iteration rewrites one URL of the corpus, cycling through it, so the time per iteration is
// the time per URL and the allocation counter is per call.
template <class Rewrite>
void runOverCorpus(benchmark::State& state, Rewrite rewrite) {
  const std::vector<std::string>& urls = corpus();
  if (urls.empty()) {
    state.SkipWithError("clone-URL corpus is empty or missing");
    return;
  }
  std::size_t next = 0;
  std::size_t rejected = 0;
  const std::size_t allocationsBefore = allocationCount;
  for (auto _ : state) {
    if (!rewrite(urls[next])) {
      ++rejected;
    }
    next = next + 1 == urls.size() ? 0 : next + 1;
  }
  const auto calls = static_cast<double>(state.iterations());
  state.counters["allocs/call"] =
      benchmark::Counter(static_cast<double>(allocationCount - allocationsBefore) / calls);
  state.counters["rejected"] = benchmark::Counter(static_cast<double>(rejected) / calls);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(urls.size()) + " URLs");
}

void insertTokenCorpus(benchmark::State& state) {
  runOverCorpus(state, [](const std::string& url) {
    outcome::Result<std::string> out = tokenstamp::insertToken(bench::kToken, url);
    benchmark::DoNotOptimize(out);
    return out.ok();
  });
}
BENCHMARK(insertTokenCorpus);

#ifdef TOKENSTAMP_BENCH_PEER
void boostUrlPeerCorpus(benchmark::State& state) {
  runOverCorpus(state, [](const std::string& url) {
    std::optional<std::string> out = bench::peerInsertToken(bench::kToken, url);
    benchmark::DoNotOptimize(out);
    return out.has_value();
  });
}
BENCHMARK(boostUrlPeerCorpus);
#endif

}  // namespace

BENCHMARK_MAIN();
