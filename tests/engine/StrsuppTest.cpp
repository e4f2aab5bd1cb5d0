// The string helpers, and QVXKTFindInStream on both kinds of stream: the
// memory fast path and the byte-by-byte search must agree on every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Application.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/UpperCase.h>

#include "EngineTestSupport.h"
#include "support/StreamSearchReference.h"

using namespace qvx;
using qvx::testing::TByteStream;
using qvx::testing::TSeekIgnoringStream;
using qvx::testing::TShortStream;

namespace {

TEST(StrsuppTest, EmptyMeansBlanksOnly) {
  EXPECT_TRUE(QVXKTEmpty(""));
  EXPECT_TRUE(QVXKTEmpty("   "));
  EXPECT_FALSE(QVXKTEmpty("\t"));
  EXPECT_FALSE(QVXKTEmpty("  a"));
}

TEST(StrsuppTest, SlashAddAppendsOneSeparator) {
  EXPECT_EQ(QVXKTSlashAdd(""), "/");
  EXPECT_EQ(QVXKTSlashAdd("  "), "  /");
  EXPECT_EQ(QVXKTSlashAdd("/usr/lib/"), "/usr/lib/");
  EXPECT_EQ(QVXKTSlashAdd("/usr/lib"), "/usr/lib/");
  EXPECT_EQ(QVXKTSlashAdd("/"), "/");
}

TEST(StrsuppTest, SeparatorCharacters) {
  for (char C : {'\0', '\t', '\n', ' ', '*', '?', '$', '@', '{', '}', '|', '/', '\\', '`', '^', ':', '\x01'})
    EXPECT_TRUE(QVXKTIsSpace(C)) << int(C);
  EXPECT_TRUE(QVXKTIsSpace(static_cast<char>(166)));
  for (char C : {'_', '~', '0', '9', 'a', 'z', 'A', 'Z', '\x7f'}) EXPECT_FALSE(QVXKTIsSpace(C)) << int(C);
  for (int C : {128, 160, 165, 167, 0xE9, 0xFF}) EXPECT_FALSE(QVXKTIsSpace(static_cast<char>(C))) << C;
}

TEST(StrsuppTest, UpperCharFoldsOnlyAsciiLetters) {
  EXPECT_EQ(QVXKTUpperChar('a'), 'A');
  EXPECT_EQ(QVXKTUpperChar('z'), 'Z');
  EXPECT_EQ(QVXKTUpperChar('Q'), 'Q');
  EXPECT_EQ(QVXKTUpperChar('{'), '{');
  EXPECT_EQ(QVXKTUpperChar('`'), '`');
  EXPECT_EQ(QVXKTUpperChar(static_cast<char>(0xE9)), static_cast<char>(0xE9));
}

TEST(StrsuppTest, WUpperCaseEndsAtTheFirstNul) {
  EXPECT_EQ(QVXKTWUpperCase(""), "");
  EXPECT_EQ(QVXKTWUpperCase(std::string("ab\0cd", 5)), "AB");
  EXPECT_EQ(QVXKTWUpperCase(std::string("\0x", 2)), "");
  // The cut also holds past the first sixteen-byte block.
  EXPECT_EQ(QVXKTWUpperCase(std::string(40, 'q') + std::string("\0q", 2)), std::string(40, 'Q'));
}

// Every byte value, at every place within a block and across block ends,
// comes out as the locale's own per-byte mapping says.
TEST(StrsuppTest, WUpperCaseAgreesWithTheLocaleMapping) {
  std::string All;
  for (int Round = 0; Round < 3; ++Round)
    for (int C = 1; C < 256; ++C) All += static_cast<char>((C * 37 + Round * 11) % 255 + 1);
  for (size_t Length : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(100), All.size()})
    EXPECT_EQ(QVXKTWUpperCase(All.substr(0, Length)), LocaleUpperCase(All.substr(0, Length))) << Length;
  EXPECT_EQ(QVXKTWUpperCase("The Quick brown fox, 42 {x}"), "THE QUICK BROWN FOX, 42 {X}");
}

TEST(StrsuppTest, PosExFindsFromTheOffset) {
  struct {
    const char* Sub;
    const char* S;
    int32_t Offset;
    int32_t Want;
  } Cases[] = {
      {"B", "ABCB", 3, 4}, {"B", "ABCB", 1, 2},   {"B", "ABCB", 5, 0}, {"CB", "ABCB", 4, 0}, {"", "ABCB", 1, 0},
      {"B", "", 1, 0},     {"BCB", "ABCB", 2, 2}, {"B", "ABCB", 0, 2}, {"B", "ABCB", -7, 2}, {"X", "ABCB", 1, 0},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(QVXKTPosEx(C.Sub, C.S, C.Offset), C.Want) << C.Sub << " in " << C.S << " from " << C.Offset;
}

// ---------------------------------------------------------------------------
// QVXKTFindInStream, run on a memory stream (the fast path) and on a stream
// that must be read byte by byte (the definition).

struct TFindCase {
  std::string Text;
  int64_t From;
  std::string Term;
  bool MatchCase;
  bool AcrossWords;
  int64_t Want;
  int64_t WantPosition;
};

class FindInStreamTest : public ::testing::TestWithParam<bool> {
protected:
  // Runs C on the kind of stream under test; answers the result and checks
  // the final position.
  void Check(const TFindCase& C) {
    TMemoryStream Memory(C.Text);
    TByteStream Bytes(C.Text);
    TStream& Stream = GetParam() ? static_cast<TStream&>(Memory) : Bytes;
    Stream.SetPosition(C.From);
    EXPECT_EQ(QVXKTFindInStream(Stream, C.Term, C.MatchCase, C.AcrossWords, TQVXKTTextKind::SingleByte), C.Want)
        << C.Term << " in '" << C.Text << "' from " << C.From;
    EXPECT_EQ(Stream.Position(), C.WantPosition) << C.Term << " in '" << C.Text << "' from " << C.From;
  }
};

TEST_P(FindInStreamTest, DefinedCases) {
  const std::string M(1, '\x01');
  const TFindCase Cases[] = {
      {"xxABCx", 0, "ABC", true, true, 2, 2},
      {"xxabcx", 0, "ABC", false, true, 2, 2},
      {"xxABCx", 0, "ABC", false, true, 2, 2},
      // The term is never folded: a lower-case term matches nothing then.
      {"xxabcx", 0, "abc", false, true, -1, 6},
      {"xxABCx", 0, "abc", false, true, -1, 6},
      {"xxabcx", 0, "abc", true, true, 2, 2},
      {"AAAB", 0, "AAB", true, true, 1, 1},
      {"ABC DEF", 0, "DEF", true, false, -1, 4},
      {"ABC DEF", 0, "DEF", true, true, 4, 4},
      // 0x01 is a byte like any other: no separator, a blank least of all,
      // stands for it.
      {"ABC DEF", 0, M, true, false, -1, 4},
      {"ABC DEF", 4, M, true, false, -1, 7},
      {"ABC DEF", 0, M, true, true, -1, 7},
      {"A,B\x01"
       "C",
       0, M, true, true, 3, 3},
      {"A,B\x01"
       "C",
       0, M, false, true, 3, 3},
      // Within words it is a separator, which ends the scan before it is matched.
      {"AB\x01"
       "C",
       0, M, true, false, -1, 3},
      {"ABC DEF", 0, "", true, true, -1, 0},
      {"ABC DEF", 7, "DEF", true, true, -1, 7},
      {"ABC DEF", 9, "DEF", true, true, -1, 9},
      {"", 0, "A", true, true, -1, 0},
      // A separator that would complete the term still ends the scan.
      {"xA.B", 0, "A.B", true, false, -1, 3},
      {"xA.B", 0, "A.B", true, true, 1, 1},
      // Without a separator the word runs to the end of the stream.
      {"ABCDEF", 1, "XY", true, false, -1, 6},
      {"ABCDEF", 1, "EF", true, false, 4, 4},
      // Folding maps a..z only: '@' and '`' stay apart.
      {"x`y", 0, "@", false, true, -1, 3},
      {"x@y", 0, "@", false, true, 1, 1},
  };
  for (const auto& C : Cases) Check(C);
}

TEST_P(FindInStreamTest, PositionBeforeTheStartFindsNothing) { Check({"ABC", -2, "A", true, true, -1, -2}); }

INSTANTIATE_TEST_SUITE_P(Streams, FindInStreamTest, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Memory" : "ByteByByte"; });

// Installs a pump hook that counts its calls, for one test.
class TPumpCounter {
public:
  TPumpCounter() {
    FPrevious = Application().SetPumpHook([this] { ++Calls; });
  }
  ~TPumpCounter() { Application().SetPumpHook(FPrevious); }
  int64_t Calls = 0;

private:
  std::function<void()> FPrevious;
};

TEST(FindInStreamPumpTest, ReferencePumpsBeforeEveryByte) {
  TByteStream Stream("abcdefgh");
  TPumpCounter Pump;
  EXPECT_EQ(QVXKTFindInStreamReference(Stream, "def", true, true, TQVXKTTextKind::SingleByte), 3);
  EXPECT_EQ(Pump.Calls, 6);
}

// Neither fast path pumps per byte: once at the start, and once for every
// 64 KiB scanned, whether the bytes lie in memory or are read in blocks.
TEST(FindInStreamPumpTest, SearchPumpsAtItsStartAndEvery64KiB) {
  const std::string Text(std::string(1 << 20, 'x') + "needle");
  for (bool InMemory : {true, false}) {
    TMemoryStream Memory(Text);
    TByteStream Bytes(Text);
    TStream& Stream = InMemory ? static_cast<TStream&>(Memory) : Bytes;
    {
      TPumpCounter Pump;
      EXPECT_EQ(QVXKTFindInStream(Stream, "needle", true, true), 1 << 20);
      EXPECT_GE(Pump.Calls, 1 + (1 << 20) / (64 << 10)) << InMemory;
      EXPECT_LE(Pump.Calls, 2 + (1 << 20) / (64 << 10)) << InMemory;
    }
    Stream.SetPosition(0);
    TPumpCounter Pump;
    EXPECT_EQ(QVXKTFindInStream(Stream, "x", true, true), 0);
    EXPECT_EQ(Pump.Calls, 1) << InMemory;
  }
}

// A pump hook that throws ends the search with its exception, in every
// path, and a later search on the same stream is unaffected.
TEST(FindInStreamPumpTest, AnExceptionFromThePumpEndsTheSearch) {
  const std::string Text(std::string(1 << 20, 'x') + "needle");
  for (bool InMemory : {true, false}) {
    TMemoryStream Memory(Text);
    TByteStream Bytes(Text);
    TStream& Stream = InMemory ? static_cast<TStream&>(Memory) : Bytes;
    {
      int Calls = 0;
      auto Previous = Application().SetPumpHook([&Calls] {
        if (++Calls == 3) throw std::runtime_error("cancelled");
      });
      EXPECT_THROW(QVXKTFindInStream(Stream, "needle", true, true), std::runtime_error);
      Application().SetPumpHook(Previous);
    }
    Stream.SetPosition(0);
    EXPECT_EQ(QVXKTFindInStream(Stream, "needle", true, true), 1 << 20);
  }
}

// Streams that misbehave must not make the byte-by-byte search loop forever.
TEST(FindInStreamRobustnessTest, MisbehavingStreamsEndTheScan) {
  TSeekIgnoringStream Rewinding("AAAAAAAA");
  EXPECT_EQ(QVXKTFindInStream(Rewinding, "AB", true, true), -1);
  TShortStream Short("AAAA", 1000);
  EXPECT_EQ(QVXKTFindInStream(Short, "AB", true, true), -1);
}

// The fast paths search in steps of 64 KiB and read blocks of sizes that
// grow to QVXKTStreamBlockSize; an occurrence across a step's or a block's
// end, or right at the end of the stream, is still found.
TEST(FindInStreamTest, OccurrencesAcrossScanStepsAndAtTheEnd) {
  const int64_t Step = 64 << 10;
  const int64_t Big = QVXKTStreamBlockSize;
  const int64_t Length = 3 * Big + 3 * Step;
  std::vector<int64_t> Places = {Step - 3, Step - 1, Step, 2 * Step - 5, Length - 6};
  // From offset 1, the blocks read grow fourfold from Big / 256.
  for (int64_t Edge = 1, Block = Big >> 8; Edge < Length; Edge += Block, Block = std::min(4 * Block, Big))
    for (int64_t Before : {1, 3, 5}) Places.push_back(Edge - Before);
  for (int64_t At : Places) {
    if (At < 1 || At + 6 > Length) continue;
    std::string Text(static_cast<size_t>(Length), 'x');
    Text.replace(static_cast<size_t>(At), 6, "needle");
    for (bool MatchCase : {true, false}) {
      for (bool InMemory : {true, false}) {
        TMemoryStream Memory(Text);
        TByteStream Bytes(Text);
        TStream& Stream = InMemory ? static_cast<TStream&>(Memory) : Bytes;
        Stream.SetPosition(1);
        EXPECT_EQ(QVXKTFindInStream(Stream, MatchCase ? "needle" : "NEEDLE", MatchCase, true), At) << At;
        EXPECT_EQ(Stream.Position(), At);
      }
    }
  }
}

}  // namespace
