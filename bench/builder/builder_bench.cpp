// The builder's rebuild of the tree from an expression (compile, BuildTree)
// and the way back to text, on expressions of 1,000 terms: the 100 ms timer
// runs the rebuild after every pause in typing, so it must stay well below
// that.
#include <string>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <qvx/builder/QVXRVEFormUnit.h>

namespace {

// Terms joined by alternating operators with a NEAR pair and a negation
// every few terms: chains, nesting and every node kind.
std::string MixedExpression(int Terms) {
  std::string Text;
  for (int I = 0; I < Terms; ++I) {
    if (I > 0) Text += (I % 3 == 0) ? " OR " : " AND ";
    if (I % 10 == 5) {
      Text += "(near" + std::to_string(I) + " NEAR pair" + std::to_string(I) + ")";
      ++I;
    } else if (I % 7 == 3) {
      Text += "NOT term" + std::to_string(I);
    } else {
      Text += "term" + std::to_string(I);
    }
  }
  return Text;
}

// One long chain of one operator: the case the chain merging flattens.
std::string ChainExpression(int Terms) {
  std::string Text;
  for (int I = 0; I < Terms; ++I) Text += (I ? " AND w" : "w") + std::to_string(I);
  return Text;
}

void BM_BuildVE(benchmark::State& State, std::string (*Make)(int)) {
  qvx::TQVXRVEForm Form;
  const std::string Text = Make(static_cast<int>(State.range(0)));
  for (auto _ : State) benchmark::DoNotOptimize(Form.BuildVE(Text));
  State.counters["nodes"] = static_cast<double>(Form.VETree->topLevelItemCount());
}

void BM_BuildSearchString(benchmark::State& State) {
  qvx::TQVXRVEForm Form;
  Form.BuildVE(MixedExpression(static_cast<int>(State.range(0))));
  Form.SetSimpleInterface(false);
  for (auto _ : State) benchmark::DoNotOptimize(Form.BuildSearchString(nullptr, "AND"));
}

}  // namespace

BENCHMARK_CAPTURE(BM_BuildVE, Mixed, MixedExpression)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildVE, Chain, ChainExpression)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSearchString)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
