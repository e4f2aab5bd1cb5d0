// Streams beyond 4 GiB: every offset is 64-bit, so hits past 2 GiB and past
// 4 GiB keep their offsets and the whole stream is searched. The stream
// holds no memory of its own: it presents zero bytes (separators) with a
// few words planted far out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"
#include "support/StreamSearchReference.h"
#include "support/WildcardReference.h"

using namespace qvx;
using qvx::testing::TPostfix;

namespace {

constexpr int64_t GiB = int64_t(1) << 30;

class TSparseStream : public TStream {
public:
  TSparseStream(int64_t Size, std::vector<std::pair<int64_t, std::string>> Words)
      : FSize(Size), FWords(std::move(Words)) {}
  std::string ClassName() const override { return "TSparseStream"; }

  int64_t Read(void* Buffer, int64_t Count) override {
    if (Count <= 0 || FPos < 0 || FPos >= FSize) return 0;
    const int64_t N = std::min(Count, FSize - FPos);
    char* Out = static_cast<char*>(Buffer);
    std::memset(Out, 0, static_cast<size_t>(N));
    for (const auto& [At, Word] : FWords) {
      const int64_t From = std::max(At, FPos), To = std::min(At + static_cast<int64_t>(Word.size()), FPos + N);
      if (From < To) std::memcpy(Out + (From - FPos), Word.data() + (From - At), static_cast<size_t>(To - From));
    }
    FPos += N;
    return N;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    FPos = SeekTarget(FPos, Offset, Origin, [this] { return FSize; });
    return FPos;
  }
  int64_t Size() override { return FSize; }

private:
  int64_t FSize;
  std::vector<std::pair<int64_t, std::string>> FWords;
  int64_t FPos = 0;
};

const int64_t Size = 4 * GiB + 4096;
const int64_t Past2 = 2 * GiB + 5;     // beyond the signed 32-bit range
const int64_t Past4 = 4 * GiB + 1000;  // beyond the unsigned one
const int64_t Glued = 4 * GiB + 3000;  // NEEDLE inside a longer word
const int64_t Hay = Past4 + 20;        // within NEAR distance of Past4
const int64_t Tail = Size - 4;         // the stream's last bytes

TSparseStream MakeStream() {
  return TSparseStream(Size, {{Past2, "NEEDLE"}, {Past4, "NEEDLE"}, {Glued, "NEEDLEX"}, {Hay, "HAY"}, {Tail, "TAIL"}});
}

std::vector<TQVXRefineDetailPositionItem> Hits(std::initializer_list<int64_t> Offsets, int64_t Length) {
  std::vector<TQVXRefineDetailPositionItem> V;
  for (int64_t O : Offsets) V.push_back({"", O, Length});
  return V;
}

TEST(LargeStreamTest, ExecutorFindsEveryTermBeyond4GiB) {
  TSparseStream Stream = MakeStream();
  // Whole words: NEEDLEX is no hit of NEEDLE, and NEED* matches it whole.
  TQVXRefineExecuter E;
  E.WholeWordsOnly = true;
  E.NearestLength = 50;
  TPostfix Code("NEEDLE HAY NEAR TAIL AND NEED* AND");
  EXPECT_TRUE(E.ExecuteCodeByStream(Code, Stream));
  ASSERT_EQ(E.Detail.size(), 4u);
  EXPECT_EQ(E.Detail[0].Positions, Hits({Past2, Past4}, 6));
  EXPECT_EQ(E.Detail[1].Positions, Hits({Hay}, 3));
  EXPECT_EQ(E.Detail[2].Positions, Hits({Tail}, 4));
  const std::vector<TQVXRefineDetailPositionItem> Wild = {
      {"NEEDLE", Past2, 6}, {"NEEDLE", Past4, 6}, {"NEEDLEX", Glued, 7}};
  EXPECT_EQ(E.Detail[3].Positions, Wild);

  // Across words the glued occurrence counts, and NEAR pairs only the hits
  // 20 bytes apart, not those 2 GiB away.
  TQVXRefineExecuter Plain;
  Plain.NearestLength = 50;
  TPostfix Near("NEEDLE HAY NEAR");
  EXPECT_TRUE(Plain.ExecuteCodeByStream(Near, Stream));
  ASSERT_EQ(Plain.Detail.size(), 2u);
  EXPECT_EQ(Plain.Detail[0].Positions, Hits({Past2, Past4, Glued}, 6));
}

// The references and the fast paths agree on offsets beyond 4 GiB, started
// just before a planted word.
TEST(LargeStreamTest, ReferencesAgreeFarOut) {
  for (int64_t From : {Past2 - 3, Past4 - 7, Glued - 1, Tail - 2}) {
    TSparseStream Fast = MakeStream(), Ref = MakeStream();
    Fast.SetPosition(From);
    Ref.SetPosition(From);
    const int64_t R = QVXKTFindInStream(Fast, "E", true, true);
    EXPECT_EQ(R, QVXKTFindInStreamReference(Ref, "E", true, true)) << From;
    EXPECT_EQ(Fast.Position(), Ref.Position()) << From;

    TSparseStream WFast = MakeStream(), WRef = MakeStream();
    WFast.SetPosition(From);
    WRef.SetPosition(From);
    TQVXWildcardProcessor P;
    P.SetMatchCase(true);
    std::string FoundFast, FoundRef;
    // The UTF-8 matcher against the single-byte reference: on zero bytes
    // and ASCII words the two models answer alike, and the UTF-8
    // reference would hold the whole 4 GiB.
    const int64_t W = P.FindWildcard("?E*", WFast, FoundFast, false);
    EXPECT_EQ(W, QVXKTWildcardReferenceFind("?E*", WRef, FoundRef, false, true, TQVXKTTextKind::SingleByte)) << From;
    EXPECT_EQ(FoundFast, FoundRef) << From;
    if (From < Tail - 2) {
      EXPECT_GT(W, 2 * GiB) << From;  // TAIL holds no E
    }
  }
}

}  // namespace
