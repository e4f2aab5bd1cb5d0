// TQVXRefine::SearchTemplate over a large text: one plain term that occurs
// only a few times, with match case on and off, under UTF-8 and under a
// single-byte model. The figure that matters is bytes per second; the whole
// path is measured (compiling the template, under the single-byte model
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
  Refine.SetTextModel(State.range(1) != 0 ? "Latin-1" : "UTF-8");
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
BENCHMARK(BM_SearchTemplate)
    ->ArgNames({"MatchCase", "SingleByte"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
