// NEAR of two common terms: the executor end to end, and the join alone.
//
// Two terms with 100,000 hits each in two separate halves of the text, so
// that only the few hits around the seam lie within NearestLength of each
// other. The nested loop would compare 10^10 pairs; the join must cost about
// as much as reading the two lists.
#include <benchmark/benchmark.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <qvx/engine/internal/NearJoin.h>
#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/runtime/Segment.h>

#include "support/NearJoinReference.h"

using namespace qvx;

namespace {

constexpr int32_t Hits = 100000;

std::string TwoHalves() {
  std::string Text;
  Text.reserve(6 * static_cast<size_t>(Hits));
  for (int32_t I = 0; I < Hits; ++I) Text += "XA ";
  for (int32_t I = 0; I < Hits; ++I) Text += "YB ";
  return Text;
}

void RunExecuter(benchmark::State& State, int32_t Operator) {
  const std::string Text = TwoHalves();
  TSegment C;
  C.AddCodes({QVX_OP_TERM, "XA", QVX_OP_TERM, "YB", Operator});
  TQVXRefineExecuter E;
  E.WholeWordsOnly = State.range(0) != 0;
  for (auto _ : State) {
    bool Found = E.ExecuteCode(C, Text);
    benchmark::DoNotOptimize(Found);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()) * 2);
}

// The whole search: two term searches over 600 KB and the join.
void BM_ExecuterNear(benchmark::State& State) { RunExecuter(State, QVX_OP_NEAR); }
// The same searches with a join-free operator, to tell search from join.
void BM_ExecuterOr(benchmark::State& State) { RunExecuter(State, QVX_OP_OR); }

std::vector<int64_t> Offsets(int32_t Count, int32_t First) {
  std::vector<int64_t> V(static_cast<size_t>(Count));
  for (int32_t I = 0; I < Count; ++I) V[static_cast<size_t>(I)] = First + 3 * I;
  return V;
}

void BM_NearJoin(benchmark::State& State) {
  const int32_t N = static_cast<int32_t>(State.range(0));
  const std::vector<int64_t> B = Offsets(N, 0), A = Offsets(N, 3 * N);
  size_t Pairs = 0;
  for (auto _ : State) {
    std::vector<int64_t> R = QVXKTNearJoin(A, B, 50);
    Pairs = R.size() / 2;
    benchmark::DoNotOptimize(R.data());
  }
  State.counters["pairs"] = static_cast<double>(Pairs);
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()) * 2 * N);
}

// Lists that are not sorted, as NEAR of a NEAR meets them.
void BM_NearJoinUnsorted(benchmark::State& State) {
  const int32_t N = static_cast<int32_t>(State.range(0));
  std::vector<int64_t> B = Offsets(N, 0), A = Offsets(N, 3 * N);
  std::mt19937 Rng(1);
  std::shuffle(A.begin(), A.end(), Rng);
  std::shuffle(B.begin(), B.end(), Rng);
  for (auto _ : State) {
    std::vector<int64_t> R = QVXKTNearJoin(A, B, 50);
    benchmark::DoNotOptimize(R.data());
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()) * 2 * N);
}

// The nested loop, at sizes it can finish, for comparison.
void BM_NearJoinReference(benchmark::State& State) {
  const int32_t N = static_cast<int32_t>(State.range(0));
  const std::vector<int64_t> B = Offsets(N, 0), A = Offsets(N, 3 * N);
  for (auto _ : State) {
    std::vector<int64_t> R = QVXKTNearJoinReference(A, B, 50);
    benchmark::DoNotOptimize(R.data());
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()) * 2 * N);
}

}  // namespace

BENCHMARK(BM_ExecuterNear)->Arg(0)->Arg(1)->ArgName("whole_words")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecuterOr)->Arg(0)->Arg(1)->ArgName("whole_words")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearJoin)->Arg(1000)->Arg(10000)->Arg(Hits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearJoinUnsorted)->Arg(Hits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearJoinReference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
