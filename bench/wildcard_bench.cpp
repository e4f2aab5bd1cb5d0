// TQVXWildcardProcessor::FindWildcard: a term with many '*' over one long
// word, which a backtracking matcher needs exponential time for, and a
// typical doc* search with whole words through 64 MiB of text, collecting
// every hit the way the executor does. Figures are bytes per second.
//
// Build with BUILD_TYPE=Release and -DQVX_BUILD_BENCH=ON.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Stream.h>

#include "support/ProseCorpus.h"

namespace {

constexpr size_t CorpusSize = size_t(64) << 20;

// Prose in which about one word in a thousand is "doc", "document", "docs"
// or "Documentation".
const std::string& Corpus() {
  static const std::string Text =
      qvx::bench::ProseCorpus(CorpusSize, 0x243F6A8885A308D3u, {"doc", "document", "docs", "Documentation"}, 1000);
  return Text;
}

int64_t AllHits(qvx::TQVXWildcardProcessor& P, const std::string& Term, qvx::TStream& Stream, bool WholeWords) {
  int64_t Hits = 0;
  std::string Found;
  Stream.SetPosition(0);
  for (int64_t R = P.FindWildcard(Term, Stream, Found, WholeWords); R >= 0;
       R = P.FindWildcard(Term, Stream, Found, WholeWords)) {
    ++Hits;
    Stream.SetPosition(std::max<int64_t>(R + 1, Stream.Position()));
  }
  return Hits;
}

void BM_ManyStarsOverLongWord(benchmark::State& State) {
  const std::string Word(size_t(1) << 20, 'A');
  qvx::TReadOnlyMemoryStream Stream(Word.data(), static_cast<int64_t>(Word.size()));
  qvx::TQVXWildcardProcessor P;
  P.SetMatchCase(true);
  for (auto _ : State) benchmark::DoNotOptimize(AllHits(P, "A*A*A*A*A*B", Stream, State.range(0) != 0));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Word.size()));
}
BENCHMARK(BM_ManyStarsOverLongWord)->ArgName("WholeWords")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// With match case off the text is upper-cased first and the term given in
// upper case, as the refine component does; with it on, the text as is.
void BM_DocStar(benchmark::State& State) {
  const bool MatchCase = State.range(0) != 0;
  static const std::string Upper = qvx::QVXKTWUpperCase(Corpus());
  const std::string& Text = MatchCase ? Corpus() : Upper;
  qvx::TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  qvx::TQVXWildcardProcessor P;
  P.SetMatchCase(MatchCase);
  const std::string Term = MatchCase ? "doc*" : "DOC*";
  const int64_t Hits = AllHits(P, Term, Stream, true);
  if (Hits < 1000) {
    State.SkipWithError("too few hits");
    return;
  }
  for (auto _ : State) benchmark::DoNotOptimize(AllHits(P, Term, Stream, true));
  State.counters["hits"] = static_cast<double>(Hits);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}
BENCHMARK(BM_DocStar)->ArgName("MatchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
