// QVXKTFindInStream over 64 MiB held in a memory stream, and
// QVXKTWUpperCase over the same text. The figures that matter are bytes per
// second: a rare plain term is searched through the whole text the way the
// executor does it (every hit, each search going on one byte after the
// last), with match case on and off.
//
// Build with BUILD_TYPE=Release and -DQVX_BUILD_BENCH=ON.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Stream.h>

#include "support/ProseCorpus.h"

namespace {

// Prose with the rare term "zyxwvut" at three places.
const std::string& Corpus() { return qvx::bench::RareTermCorpus(); }

// Every hit of Term, as the executor collects them.
int64_t AllHits(qvx::TStream& Stream, const std::string& Term, bool MatchCase) {
  int64_t Hits = 0;
  Stream.SetPosition(0);
  for (int64_t R = qvx::QVXKTFindInStream(Stream, Term, MatchCase, true); R >= 0;
       R = qvx::QVXKTFindInStream(Stream, Term, MatchCase, true)) {
    ++Hits;
    Stream.SetPosition(R + 1);
  }
  return Hits;
}

void BM_FindInStream(benchmark::State& State) {
  const bool MatchCase = State.range(0) != 0;
  const std::string& Text = Corpus();
  qvx::TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  // With match case off the term comes upper-cased, as the refine component
  // compiles it, and the stream's letters are folded.
  const std::string Term = MatchCase ? "zyxwvut" : "ZYXWVUT";
  if (AllHits(Stream, Term, MatchCase) != 3) {
    State.SkipWithError("the rare term was not found three times");
    return;
  }
  for (auto _ : State) benchmark::DoNotOptimize(AllHits(Stream, Term, MatchCase));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}
BENCHMARK(BM_FindInStream)->ArgName("MatchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The in-word search the wildcard matcher makes after '*': it stops at the
// first separator, so the figure is the cost of one short scan.
void BM_FindInStreamWithinWord(benchmark::State& State) {
  const std::string& Text = Corpus();
  qvx::TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  int64_t From = 0;
  for (auto _ : State) {
    Stream.SetPosition(From);
    benchmark::DoNotOptimize(qvx::QVXKTFindInStream(Stream, "Q", true, false));
    From = (From + 4099) % static_cast<int64_t>(Text.size());
  }
}
BENCHMARK(BM_FindInStreamWithinWord);

void BM_WUpperCase(benchmark::State& State) {
  const std::string& Text = Corpus();
  for (auto _ : State) {
    std::string Upper = qvx::QVXKTWUpperCase(Text);
    benchmark::DoNotOptimize(Upper.data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}
BENCHMARK(BM_WUpperCase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
