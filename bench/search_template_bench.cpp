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

namespace {

constexpr size_t CorpusSize = size_t(64) << 20;
constexpr const char* RareTerm = "zyxwvut";

// Prose-like text: words of 1 to 10 mixed-case letters, blanks, a line feed
// now and then, and the rare term at three places. The letters are random,
// so a matcher gets no help from a skewed alphabet.
const std::string& Corpus() {
  static const std::string Text = [] {
    std::string T;
    T.reserve(CorpusSize + 16);
    uint64_t State = 0x9E3779B97F4A7C15u;
    auto Next = [&State] {
      State ^= State << 13;
      State ^= State >> 7;
      State ^= State << 17;
      return State;
    };
    size_t LineLength = 0;
    while (T.size() < CorpusSize) {
      uint64_t R = Next();
      int Length = 1 + static_cast<int>(R % 10);
      R >>= 8;
      for (int I = 0; I < Length; ++I, R >>= 5) {
        char C = static_cast<char>('a' + (R & 31) % 26);
        if (I == 0 && (R & 0x20)) C = static_cast<char>(C - 'a' + 'A');
        T += C;
      }
      LineLength += static_cast<size_t>(Length) + 1;
      if (LineLength > 72) {
        T += '\n';
        LineLength = 0;
      } else {
        T += ' ';
      }
    }
    T.resize(CorpusSize);
    for (size_t At : {CorpusSize / 3, 2 * CorpusSize / 3, CorpusSize - 64}) T.replace(At, 9, std::string(" ") + RareTerm + " ");
    return T;
  }();
  return Text;
}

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
