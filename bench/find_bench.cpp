// QVXKTFindInStream over 64 MiB held in a memory stream, and
// QVXKTWUpperCase over the same text. The figures that matter are bytes per
// second: a rare plain term is searched through the whole text the way the
// executor does it (every hit, each search going on one byte after the
// last), with match case on and off, under a single-byte model and under
// UTF-8; and a rare Russian and a rare German term, any case, in 16 MiB of
// text of that language.
//
// Build with BUILD_TYPE=Release and -DQVX_BUILD_BENCH=ON.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Stream.h>

#include "support/ProseCorpus.h"

namespace {

// Prose with the rare term "zyxwvut" at three places.
const std::string& Corpus() { return qvx::bench::RareTermCorpus(); }

// Every hit of Term, as the executor collects them.
int64_t AllHits(qvx::TStream& Stream, const std::string& Term, bool MatchCase,
                qvx::TQVXKTTextKind Kind = qvx::TQVXKTTextKind::SingleByte) {
  int64_t Hits = 0;
  Stream.SetPosition(0);
  for (int64_t R = qvx::QVXKTFindInStream(Stream, Term, MatchCase, true, Kind); R >= 0;
       R = qvx::QVXKTFindInStream(Stream, Term, MatchCase, true, Kind)) {
    ++Hits;
    Stream.SetPosition(R + 1);
  }
  return Hits;
}

void MeasureHits(benchmark::State& State, const std::string& Text, const std::string& Term, bool MatchCase,
                 qvx::TQVXKTTextKind Kind, int64_t Want) {
  qvx::TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  if (AllHits(Stream, Term, MatchCase, Kind) != Want) {
    State.SkipWithError("the rare term was not found as often as planted");
    return;
  }
  for (auto _ : State) benchmark::DoNotOptimize(AllHits(Stream, Term, MatchCase, Kind));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}

// Under a single-byte model, with match case off, the term comes
// upper-cased, as the refine component compiles it, and the stream's
// letters are folded.
void BM_FindInStream(benchmark::State& State) {
  const bool MatchCase = State.range(0) != 0;
  MeasureHits(State, Corpus(), MatchCase ? "zyxwvut" : "ZYXWVUT", MatchCase, qvx::TQVXKTTextKind::SingleByte, 3);
}
BENCHMARK(BM_FindInStream)->ArgName("MatchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Under UTF-8 the term comes as typed and both sides fold.
void BM_FindInStreamUtf8(benchmark::State& State) {
  const bool MatchCase = State.range(0) != 0;
  MeasureHits(State, Corpus(), "zyxwvut", MatchCase, qvx::TQVXKTTextKind::Utf8, 3);
}
BENCHMARK(BM_FindInStreamUtf8)->ArgName("MatchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// An ASCII term holding "s", which U+017F LONG S folds to as well: the text
// is searched for that character's lead byte block by block first.
void BM_FindInStreamUtf8LongS(benchmark::State& State) {
  MeasureHits(State, Corpus(), "zyxwvus", false, qvx::TQVXKTTextKind::Utf8, 0);
}
BENCHMARK(BM_FindInStreamUtf8LongS)->Unit(benchmark::kMillisecond);

// A common term: the cost of each search that finds a hit within a few
// bytes, which the executor makes once per hit.
void BM_FindCommonTerm(benchmark::State& State) {
  const qvx::TQVXKTTextKind Kind = State.range(0) != 0 ? qvx::TQVXKTTextKind::SingleByte : qvx::TQVXKTTextKind::Utf8;
  const std::string& Text = Corpus();
  const std::string Part = Text.substr(0, size_t(4) << 20);
  qvx::TReadOnlyMemoryStream Stream(Part.data(), static_cast<int64_t>(Part.size()));
  const std::string Term = Kind == qvx::TQVXKTTextKind::Utf8 ? "ea" : "EA";
  int64_t Hits = 0;
  for (auto _ : State) benchmark::DoNotOptimize(Hits = AllHits(Stream, Term, false, Kind));
  State.counters["hits"] = static_cast<double>(Hits);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Part.size()));
}
BENCHMARK(BM_FindCommonTerm)->ArgName("SingleByte")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 16 MiB of sentences repeated, with Planted (the rare term in other cases)
// at three places between them.
std::string LanguageCorpus(const std::vector<std::string>& Sentences, const std::vector<std::string>& Planted) {
  std::string T;
  const size_t Size = size_t(16) << 20;
  uint64_t State = 88172645463325252ull;
  size_t Next = 0;
  while (T.size() < Size) {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    T += Sentences[State % Sentences.size()];
    if (Next < Planted.size() && T.size() > (Next + 1) * Size / (Planted.size() + 1)) T += Planted[Next++] + " ";
  }
  return T;
}

const std::string& RussianCorpus() {
  static const std::string T =
      LanguageCorpus({"Над тихой рекой медленно поднимался туман, и старый мельник смотрел на воду. ",
                      "Дети бежали по мокрой траве к дому, где пахло хлебом и яблоками. ",
                      "Вечером ветер стих, и в окнах загорелись тёплые огни. ",
                      "Никто не знал, откуда пришёл этот странный человек с длинной палкой. ",
                      "Осенью птицы улетают на юг, а деревья роняют жёлтые листья. "},
                     {"ЖУРАВЛЕЙ", "Журавлей", "журавлей"});
  return T;
}

const std::string& GermanCorpus() {
  static const std::string T =
      LanguageCorpus({"Über den Feldern zog langsam der Nebel, und der alte Müller schaute auf das Wasser. ",
                      "Die Kinder liefen über die nasse Wiese zum Haus, wo es nach Brot und Äpfeln duftete. ",
                      "Am Abend legte sich der Wind, und in den Fenstern gingen warme Lichter an. ",
                      "Niemand wusste, woher der seltsame Fremde mit dem langen Stock gekommen war. ",
                      "Im Herbst ziehen die Vögel nach Süden, und die Bäume verlieren ihr gelbes Laub. "},
                     {"SCHMETTERLINGSFLÜGEL", "Schmetterlingsflügel", "schmetterlingsflügel"});
  return T;
}

// A non-ASCII term in any case, in memory, in text of its own language.
void BM_FindFoldedRussian(benchmark::State& State) {
  MeasureHits(State, RussianCorpus(), "журавлей", State.range(0) != 0, qvx::TQVXKTTextKind::Utf8,
              State.range(0) != 0 ? 1 : 3);
}
BENCHMARK(BM_FindFoldedRussian)->ArgName("MatchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_FindFoldedGerman(benchmark::State& State) {
  MeasureHits(State, GermanCorpus(), "schmetterlingsflügel", State.range(0) != 0, qvx::TQVXKTTextKind::Utf8,
              State.range(0) != 0 ? 1 : 3);
}
BENCHMARK(BM_FindFoldedGerman)->ArgName("MatchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// An ASCII term with "k" and "s", whose longer variants' lead bytes German
// text does not hold, among the umlauts of German text.
void BM_FindAsciiTermInGerman(benchmark::State& State) {
  MeasureHits(State, GermanCorpus(), "fensterbank", false, qvx::TQVXKTTextKind::Utf8, 0);
}
BENCHMARK(BM_FindAsciiTermInGerman)->Unit(benchmark::kMillisecond);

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
