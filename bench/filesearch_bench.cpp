// The file search over a generated tree: the production walk and content
// test against the plain reference forms.
//
// The tree (built once per run in a temporary directory, removed at exit):
// 64 directories of 50 files each, 3200 files of about 4 KiB of words, one
// in sixteen holding the word "needle", under three file kinds (.txt, .md,
// .c) so that three masks show what listing a directory once saves.
#include <qvx/filesearch/QVXSearchFileGrep.h>

#include "support/WalkReference.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>

using namespace qvx;

namespace {

TReferenceWalkMethod ReferenceWalk;

class TBenchTree {
public:
  TBenchTree() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "qvx_bench_XXXXXX").string();
    if (::mkdtemp(Pattern.data()) == nullptr) std::abort();
    FRoot = Pattern;
    const char* Words[] = {"hay", "stack", "straw", "field", "barn", "farmer", "nettles", "haystack"};
    const char* Kinds[] = {".txt", ".md", ".c"};
    std::mt19937 Rng(1);
    for (int D = 0; D < 64; ++D) {
      std::string Dir = FRoot + "/d" + std::to_string(D / 8) + "/e" + std::to_string(D % 8);
      std::filesystem::create_directories(Dir);
      for (int F = 0; F < 50; ++F) {
        std::string Text;
        while (Text.size() < 4096) {
          Text += Words[Rng() % 8];
          Text += ' ';
        }
        if ((D * 50 + F) % 16 == 0) Text.insert(Rng() % Text.size(), " needle ");
        std::ofstream(Dir + "/f" + std::to_string(F) + Kinds[F % 3]) << Text;
        ++FFiles;
      }
    }
  }
  ~TBenchTree() {
    std::error_code Ec;
    std::filesystem::remove_all(FRoot, Ec);
  }
  const std::string& Root() const { return FRoot; }
  int Files() const { return FFiles; }

private:
  std::string FRoot;
  int FFiles = 0;
};

const TBenchTree& Tree() {
  static TBenchTree Instance;
  return Instance;
}

void RunSearch(benchmark::State& State, const std::string& Masks, const std::string& Expression) {
  const TBenchTree& T = Tree();
  TQVXSearchFileGrep G(nullptr);
  G.SetThreadedSearch(false);
  G.SetWalkMethod(State.range(0) == 0 ? nullptr : &ReferenceWalk);
  G.SetDirs(T.Root());
  G.SetFileMasks(Masks);
  G.SetSearchString(Expression);
  int64_t Found = 0;
  for (auto _ : State) {
    G.Execute();
    Found = G.FoundList()->Count();
    benchmark::DoNotOptimize(Found);
  }
  State.SetLabel(State.range(0) == 0 ? "production" : "reference");
  State.counters["found"] = static_cast<double>(Found);
  State.SetItemsProcessed(State.iterations() * T.Files());
}

// Names, sizes and attributes only: the walk and the listing.
void BM_WalkThreeMasks(benchmark::State& State) { RunSearch(State, "*.txt;*.md;*.c", ""); }
void BM_WalkOneMask(benchmark::State& State) { RunSearch(State, "*", ""); }
// Every file read and searched.
void BM_ContentWord(benchmark::State& State) { RunSearch(State, "*", "needle"); }
void BM_ContentExpression(benchmark::State& State) { RunSearch(State, "*.txt;*.md", "needle AND NOT barn*x"); }

// A search whose prefilter names the files to examine, against the walk of
// the same tree: Arg 0 the walk, 1 the files holding "needle" named (as an
// index names its candidates), 2 every file named; the second Arg is the
// content threads. Nothing but the named files is looked at or read.
class TNamingPrefilter : public TQVXKTContentPrefilter {
public:
  std::optional<TQVXKTKnownFiles> Named;
  std::shared_ptr<const TQVXKTContentCandidates> Begin(const TQVXKTContentKey&) override { return nullptr; }
  std::optional<TQVXKTKnownFiles> KnownFiles(const TQVXKTContentKey&, const std::vector<std::string>&,
                                             const TQVXKTWalkSettings&) override {
    return Named;
  }
};

void BM_KnownFiles(benchmark::State& State) {
  const TBenchTree& T = Tree();
  TNamingPrefilter Prefilter;
  if (State.range(0) > 0) {
    Prefilter.Named.emplace();
    for (const auto& E : std::filesystem::recursive_directory_iterator(T.Root())) {
      if (!E.is_regular_file()) continue;
      std::ifstream In(E.path());
      const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      if (State.range(0) == 1 && Text.find("needle") == std::string::npos) continue;
      TQVXKTKnownFile F;
      F.Path = E.path().string();
      F.Looked = ReadEntryInfo(E.path().parent_path().string() + "/", E.path().filename().string(), F.Entry);
      Prefilter.Named->Files.push_back(std::move(F));
    }
  }
  TQVXSearchFileGrep G(nullptr);
  G.SetThreadedSearch(false);
  G.SetIndex(&Prefilter);
  G.SetContentThreads(static_cast<int32_t>(State.range(1)));
  G.SetDirs(T.Root());
  G.SetFileMasks("*");
  G.SetSearchString("needle");
  int64_t Found = 0;
  for (auto _ : State) {
    G.Execute();
    Found = G.FoundList()->Count();
    benchmark::DoNotOptimize(Found);
  }
  State.SetLabel(State.range(0) == 0 ? "walk" : State.range(0) == 1 ? "candidates named" : "every file named");
  State.counters["found"] = static_cast<double>(Found);
  State.SetItemsProcessed(State.iterations() * T.Files());
}

BENCHMARK(BM_KnownFiles)->ArgsProduct({{0, 1, 2}, {1, 4}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkThreeMasks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkOneMask)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentWord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentExpression)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
