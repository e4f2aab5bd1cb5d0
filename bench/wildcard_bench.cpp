// TQVXWildcardProcessor::FindWildcard: a term with many '*' over one long
// word, which a backtracking matcher needs exponential time for, and a
// typical doc* search with whole words through 64 MiB of text, collecting
// every hit the way the executor does, in single-byte text (Utf8/0) and in
// UTF-8 text (Utf8/1) over the same ASCII bytes; and a search for dök* in
// UTF-8 text with letters of two bytes. Figures are bytes per second.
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

// The same prose with some letters written as umlauts and "ß" (two bytes
// each), and about one word in a thousand "dök", "Dökument", "döks" or
// "DÖKUMENTATION".
const std::string& Utf8Corpus() {
  static const std::string Text = [] {
    const std::string Ascii =
        qvx::bench::ProseCorpus(CorpusSize, 0x13198A2E03707344u,
                                {"d\xC3\xB6k", "D\xC3\xB6kument", "d\xC3\xB6ks", "D\xC3\x96KUMENTATION"}, 1000);
    std::string T;
    T.reserve(Ascii.size() + Ascii.size() / 8);
    for (char C : Ascii) {
      switch (C) {
        case 'q': T += "\xC3\xA4"; break;
        case 'x': T += "\xC3\xB6"; break;
        case 'z': T += "\xC3\xBC"; break;
        case 'j': T += "\xC3\x9F"; break;
        default: T += C; break;
      }
    }
    return T;
  }();
  return Text;
}

qvx::TQVXKTTextKind KindOf(const benchmark::State& State, int Arg) {
  return State.range(Arg) != 0 ? qvx::TQVXKTTextKind::Utf8 : qvx::TQVXKTTextKind::SingleByte;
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
  P.SetTextKind(KindOf(State, 1));
  for (auto _ : State) benchmark::DoNotOptimize(AllHits(P, "A*A*A*A*A*B", Stream, State.range(0) != 0));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Word.size()));
}
BENCHMARK(BM_ManyStarsOverLongWord)
    ->ArgNames({"WholeWords", "Utf8"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// With match case off in single-byte text the text is upper-cased first and
// the term given in upper case, as the refine component does; in UTF-8 text
// the matcher folds the text as it stands. With match case on, the text as
// is.
void BM_DocStar(benchmark::State& State) {
  const bool MatchCase = State.range(0) != 0;
  const qvx::TQVXKTTextKind Kind = KindOf(State, 1);
  const bool Folded = !MatchCase && Kind == qvx::TQVXKTTextKind::SingleByte;
  static const std::string Upper = qvx::QVXKTWUpperCase(Corpus());
  const std::string& Text = Folded ? Upper : Corpus();
  qvx::TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  qvx::TQVXWildcardProcessor P;
  P.SetMatchCase(MatchCase);
  P.SetTextKind(Kind);
  const std::string Term = Folded ? "DOC*" : "doc*";
  const int64_t Hits = AllHits(P, Term, Stream, true);
  if (Hits < 1000) {
    State.SkipWithError("too few hits");
    return;
  }
  for (auto _ : State) benchmark::DoNotOptimize(AllHits(P, Term, Stream, true));
  State.counters["hits"] = static_cast<double>(Hits);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}
BENCHMARK(BM_DocStar)->ArgNames({"MatchCase", "Utf8"})->ArgsProduct({{1, 0}, {0, 1}})->Unit(benchmark::kMillisecond);

// dök* with whole words in UTF-8 text: exactly, and folded (the term then
// also finds "DÖKUMENTATION").
void BM_Utf8DokStar(benchmark::State& State) {
  const bool MatchCase = State.range(0) != 0;
  const std::string& Text = Utf8Corpus();
  qvx::TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  qvx::TQVXWildcardProcessor P;
  P.SetMatchCase(MatchCase);
  const std::string Term = "d\xC3\xB6k*";
  const int64_t Hits = AllHits(P, Term, Stream, true);
  if (Hits < 1000) {
    State.SkipWithError("too few hits");
    return;
  }
  for (auto _ : State) benchmark::DoNotOptimize(AllHits(P, Term, Stream, true));
  State.counters["hits"] = static_cast<double>(Hits);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}
BENCHMARK(BM_Utf8DokStar)->ArgName("MatchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
