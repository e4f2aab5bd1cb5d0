// Compiling search expressions: long left-grouping chains, where copying
// operand code at every operator would be quadratic, and a mixed expression
// of the size a user might write by hand or a program might generate.
#include <benchmark/benchmark.h>

#include <string>

#include <qvx/language/ExpressionCompiler.h>
#include <qvx/runtime/Segment.h>

namespace {

std::string Chain(const char* Op, int Terms) {
  std::string Text = "term0";
  for (int I = 1; I < Terms; ++I) Text += Op + ("term" + std::to_string(I));
  return Text;
}

// Every operator, NOT, NEAR, phrases and parentheses; groups of ten terms
// joined by OR, so that nothing nests deeper than the parser's stack.
std::string Mixed(int Terms) {
  std::string Text;
  for (int I = 0; I < Terms; I += 10) {
    if (I > 0) Text += " OR ";
    const std::string N = std::to_string(I);
    Text += "(w" + N + " AND NOT \"p " + N + "\" AND (x" + N + " NEAR 'y z') OR w*" + N + "? - (a" + N + " | b" + N +
            " + c" + N + ") AND d" + N + ")";
  }
  return Text;
}

void Compile(benchmark::State& State, const std::string& Text) {
  for (auto _ : State) {
    qvx::TSegment Code;
    const bool Ok = qvx::CompileSearchExpression(Text, Code, nullptr);
    if (!Ok) State.SkipWithError("the expression did not compile");
    benchmark::DoNotOptimize(Code.Count());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}

void BM_CompileOrChain(benchmark::State& State) { Compile(State, Chain(" OR ", static_cast<int>(State.range(0)))); }
void BM_CompileAndChain(benchmark::State& State) { Compile(State, Chain(" AND ", static_cast<int>(State.range(0)))); }
void BM_CompileMixed(benchmark::State& State) { Compile(State, Mixed(static_cast<int>(State.range(0)))); }

}  // namespace

BENCHMARK(BM_CompileOrChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileAndChain)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMixed)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
