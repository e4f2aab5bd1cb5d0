// The executor on input built to make it slow or big: long OR chains, NEAR
// with many pairs, and a long single-letter stream searched for yes or no.
//
// Each case reports its time and the process's peak resident memory so far
// ("peak_MB", from getrusage); the peak is the process's, so run one case per
// process to read it for that case:
//
//   build-e/bench/hostile_bench --benchmark_filter='BM_NearPairs/decide_only:0'
//
// The long stream is 16 MiB by default; QVX_BENCH_STREAM_MB=300 makes it
// 300 MB (a temp file, read through a descriptor stream as the file search
// reads files larger than its memory limit).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/language/ExpressionCompiler.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/Stream.h>
#include <qvx/runtime/Segment.h>

using namespace qvx;

namespace {

double PeakMegabytes() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<double>(Usage.ru_maxrss) / 1024.0;
}

void Compile(const std::string& Expression, TSegment& Code) {
  if (!CompileSearchExpression(Expression, Code, nullptr)) std::abort();
}

// Runs Code once per iteration; a run that raises (a limit) is counted.
template <class TRun>
void Measure(benchmark::State& State, TRun&& Run) {
  int64_t Failed = 0;
  std::string Why;
  for (auto _ : State) {
    try {
      benchmark::DoNotOptimize(Run());
    } catch (const std::exception& E) {
      ++Failed;
      Why = E.what();
    }
  }
  State.counters["failed"] = static_cast<double>(Failed);
  State.counters["peak_MB"] = PeakMegabytes();
  if (!Why.empty()) State.SetLabel(Why);
}

// Terms ORed copies of a term with 1,000 hits in a 2 KB text, evaluated in
// full (with the detail list).
void BM_OrChain(benchmark::State& State) {
  std::string Text;
  for (int I = 0; I < 1000; ++I) Text += "A ";
  std::string Expression = "A";
  for (int64_t I = 1; I < State.range(0); ++I) Expression += " OR A";
  TSegment Code;
  Compile(Expression, Code);
  TQVXRefineExecuter E;
  Measure(State, [&] { return E.ExecuteCode(Code, Text); });
}

// A NEAR A over 5 MB of A at the default distance: about 500 million pairs.
void BM_NearPairs(benchmark::State& State) {
  const std::string Text(5'000'000, 'A');
  TSegment Code;
  Compile("A NEAR A", Code);
  TQVXRefineExecuter E;
  E.DecideOnly = State.range(0) != 0;
  Measure(State, [&] { return E.ExecuteCode(Code, Text); });
}

// A stream of A's, searched DecideOnly through a descriptor stream:
// 0: A, 1: A NEAR A, 2: A NEAR Z with the only Z at the very end, 3: A*,
// whose first match is the whole stream but for the Z.
void BM_LongStreamDecideOnly(benchmark::State& State) {
  const char* Env = std::getenv("QVX_BENCH_STREAM_MB");
  const int64_t Size = (Env != nullptr ? std::atoll(Env) : 16) << 20;
  char Path[] = "/tmp/qvx_hostile_XXXXXX";
  const int Fd = mkstemp(Path);
  if (Fd < 0) std::abort();
  unlink(Path);
  {
    const std::string Chunk(1 << 20, 'A');
    for (int64_t Left = Size; Left > 0; Left -= static_cast<int64_t>(Chunk.size()))
      if (write(Fd, Chunk.data(), static_cast<size_t>(std::min<int64_t>(Left, Chunk.size()))) < 0) std::abort();
    if (write(Fd, " Z", 2) != 2) std::abort();
  }
  static const char* Expressions[] = {"A", "A NEAR A", "A NEAR Z", "A*"};
  TSegment Code;
  Compile(Expressions[State.range(0)], Code);
  TDescriptorStream Stream(Fd, true, Path);
  TQVXRefineExecuter E;
  E.DecideOnly = true;
  Measure(State, [&] { return E.ExecuteCodeByStream(Code, Stream); });
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * Size);
}

}  // namespace

BENCHMARK(BM_OrChain)->ArgName("terms")->Arg(1000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NearPairs)->ArgName("decide_only")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongStreamDecideOnly)
    ->ArgName("expression")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
