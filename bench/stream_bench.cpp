// QVXKTFindInStream and the wildcard matcher over 64 MiB that is not in a
// memory stream: a file read through TDescriptorStream (from the page
// cache) and a plain TStream over memory, against the memory path over the
// same bytes. The rare term is searched the way the executor does it, every
// hit; the figure is bytes per second. BM_FindInFileBlocks sweeps the
// largest block read, which is how QVXKTStreamBlockSize was chosen.
//
// Build with BUILD_TYPE=Release and -DQVX_BUILD_BENCH=ON.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/Stream.h>

#include "support/ProseCorpus.h"

namespace {

// Prose with the rare term "zyxwvut" at three places.
const std::string& Corpus() { return qvx::bench::RareTermCorpus(); }

// The corpus as a file, written once, removed when the program ends.
const std::string& CorpusFile() {
  static const struct TFile {
    std::string Path;
    TFile() {
      char Name[] = "/tmp/qvx_stream_bench_XXXXXX";
      const int Fd = mkstemp(Name);
      Path = Name;
      const std::string& T = Corpus();
      for (size_t At = 0; Fd >= 0 && At < T.size();) {
        const ssize_t N = write(Fd, T.data() + At, T.size() - At);
        if (N <= 0) break;
        At += static_cast<size_t>(N);
      }
      if (Fd >= 0) close(Fd);
    }
    ~TFile() { std::remove(Path.c_str()); }
  } File;
  return File.Path;
}

// A stream that is no TCustomMemoryStream: what a user's own stream looks
// like to the engine.
class TPlainStream : public qvx::TStream {
public:
  explicit TPlainStream(const std::string& Bytes) : FBytes(Bytes) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t Size = static_cast<int64_t>(FBytes.size());
    if (Count <= 0 || FPos < 0 || FPos >= Size) return 0;
    const int64_t N = std::min(Count, Size - FPos);
    std::memcpy(Buffer, FBytes.data() + FPos, static_cast<size_t>(N));
    FPos += N;
    return N;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, qvx::TSeekOrigin Origin) override {
    switch (Origin) {
      case qvx::TSeekOrigin::soBeginning: FPos = Offset; break;
      case qvx::TSeekOrigin::soCurrent: FPos += Offset; break;
      case qvx::TSeekOrigin::soEnd: FPos = static_cast<int64_t>(FBytes.size()) + Offset; break;
    }
    return FPos;
  }

private:
  const std::string& FBytes;
  int64_t FPos = 0;
};

template <class TFind>
int64_t AllHits(qvx::TStream& Stream, TFind&& Find) {
  int64_t Hits = 0;
  Stream.SetPosition(0);
  for (int64_t R = Find(Stream); R >= 0; R = Find(Stream)) {
    ++Hits;
    Stream.SetPosition(R + 1);
  }
  return Hits;
}

enum TSource { kMemory = 0, kFile = 1, kPlainStream = 2 };

template <class TBody>
void OnSource(benchmark::State& State, int64_t Source, TBody&& Body) {
  const std::string& Text = Corpus();
  if (Source == kMemory) {
    qvx::TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
    Body(Stream);
  } else if (Source == kFile) {
    const int Fd = open(CorpusFile().c_str(), O_RDONLY);
    if (Fd < 0) {
      State.SkipWithError("cannot open the corpus file");
      return;
    }
    qvx::TDescriptorStream Stream(Fd, true);
    Body(Stream);
  } else {
    TPlainStream Stream(Text);
    Body(Stream);
  }
}

// Under UTF-8 (the default) with match case on and off, and under a
// single-byte model as before it.
void BM_FindRareTerm(benchmark::State& State) {
  const int64_t How = State.range(1);
  const bool MatchCase = How != 1;
  const qvx::TQVXKTTextKind Kind = How == 2 ? qvx::TQVXKTTextKind::SingleByte : qvx::TQVXKTTextKind::Utf8;
  OnSource(State, State.range(0), [&](qvx::TStream& Stream) {
    auto Find = [&](qvx::TStream& S) { return qvx::QVXKTFindInStream(S, "zyxwvut", MatchCase, true, Kind); };
    if (AllHits(Stream, Find) != 3) {
      State.SkipWithError("the rare term was not found three times");
      return;
    }
    for (auto _ : State) benchmark::DoNotOptimize(AllHits(Stream, Find));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Corpus().size()));
  });
}
BENCHMARK(BM_FindRareTerm)
    ->ArgNames({"memory0_file1_stream2", "utf8case0_utf8fold1_singlebyte2"})
    ->ArgsProduct({{kMemory, kFile, kPlainStream}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

void BM_FindInFileBlocks(benchmark::State& State) {
  const int64_t Block = State.range(0);
  OnSource(State, kFile, [&](qvx::TStream& Stream) {
    auto Find = [Block](qvx::TStream& S) { return qvx::QVXKTFindInStreamBlockwise(S, "zyxwvut", true, true, Block); };
    for (auto _ : State) benchmark::DoNotOptimize(AllHits(Stream, Find));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Corpus().size()));
  });
}
BENCHMARK(BM_FindInFileBlocks)
    ->ArgName("block")
    ->RangeMultiplier(4)
    ->Range(16 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond);

// A wildcard term that starts with a rare literal, with whole words.
void BM_WildcardRareTerm(benchmark::State& State) {
  OnSource(State, State.range(0), [&](qvx::TStream& Stream) {
    qvx::TQVXWildcardProcessor P;
    P.SetMatchCase(true);
    std::string Found;
    auto Find = [&](qvx::TStream& S) { return P.FindWildcard("zyxwv*", S, Found, true); };
    if (AllHits(Stream, Find) != 3) {
      State.SkipWithError("the rare term was not found three times");
      return;
    }
    for (auto _ : State) benchmark::DoNotOptimize(AllHits(Stream, Find));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Corpus().size()));
  });
}
BENCHMARK(BM_WildcardRareTerm)
    ->ArgName("memory0_file1_stream2")
    ->Arg(kMemory)
    ->Arg(kFile)
    ->Arg(kPlainStream)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
