// TQVXRefine::SearchTemplate over a large text: one plain term that occurs
// only a few times, with match case on and off. The figure that matters is
// bytes per second; the whole path is measured (compiling the template,
// upper-casing the text when match case is off, the term search).
//
// Build with BUILD_TYPE=Release and -DQVX_BUILD_BENCH=ON.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <qvx/engine/QVXRefineUnit.h>

#include "support/ProseCorpus.h"

namespace {

constexpr const char* RareTerm = "zyxwvut";

// Prose with the rare term "zyxwvut" at three places.
const std::string& Corpus() { return qvx::bench::RareTermCorpus(); }

void BM_SearchTemplate(benchmark::State& State) {
  const std::string& Text = Corpus();
  qvx::TQVXRefine Refine(nullptr);
  Refine.SetTemplate(RareTerm);
  Refine.SetMatchCase(State.range(0) != 0);
  if (!Refine.SearchTemplate(Text)) {
    State.SkipWithError("the rare term was not found");
    return;
  }
  for (auto _ : State) {
    bool Found = Refine.SearchTemplate(Text);
    benchmark::DoNotOptimize(Found);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}
BENCHMARK(BM_SearchTemplate)->ArgName("MatchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
