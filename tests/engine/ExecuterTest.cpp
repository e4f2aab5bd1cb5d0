// The executor's behaviour on hand-made code: terms, operators, detail list,
// whole words, wildcard continuation, bad code and limits.
#include <qvx/engine/QVXBaseRefine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include <qvx/language/CountedTerms.h>
#include <qvx/platform/Application.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"
#include "support/BadCode.h"

// This test program counts the bytes that operator new hands out while a
// test asks it to, so that a test can tell work in proportion to the hits
// from work in proportion to their square without timing anything.
namespace {
std::atomic<bool> gCountAllocations{false};
std::atomic<uint64_t> gAllocated{0};
}  // namespace

// The replacements pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t Size) {
  if (gCountAllocations.load(std::memory_order_relaxed)) gAllocated.fetch_add(Size, std::memory_order_relaxed);
  if (void* P = std::malloc(Size == 0 ? 1 : Size)) return P;
  throw std::bad_alloc();
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
// The array and nothrow forms too: the defaults would pair the
// sanitizer's own allocation with the free above (libre2 allocates with
// new(std::nothrow)).
void* operator new[](std::size_t Size) { return operator new(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return operator new(Size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t Size, const std::nothrow_t& Tag) noexcept { return operator new(Size, Tag); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }
#pragma GCC diagnostic pop

using namespace qvx;
using qvx::testing::TPostfix;
using qvx::testing::TByteStream;
using qvx::testing::TSeekIgnoringStream;

namespace {

const std::string Animals = "THE CAT AND THE DOG";

std::vector<int64_t> PositionsOf(const TQVXRefineDetailItem& Item) {
  std::vector<int64_t> P;
  for (const auto& Hit : Item.Positions) P.push_back(Hit.Position);
  return P;
}

struct TCase {
  const char* Code;
  std::string Text;
  bool WholeWords;
  int32_t Near;
  bool Expected;
  std::vector<std::vector<int64_t>> Positions;  // per detail item
  TQVXKTTextKind Kind = TQVXKTTextKind::Utf8;
};

void PrintTo(const TCase& C, std::ostream* Os) {
  *Os << "'" << C.Code << "' on '" << C.Text << "' whole words " << C.WholeWords << " near " << C.Near
      << (C.Kind == TQVXKTTextKind::Utf8 ? " UTF-8" : " single-byte");
}

class ExecuterCases : public ::testing::TestWithParam<TCase> {};

TEST_P(ExecuterCases, AnswerAndDetail) {
  const TCase& C = GetParam();
  TQVXRefineExecuter E;
  E.WholeWordsOnly = C.WholeWords;
  E.NearestLength = C.Near;
  E.TextKind = C.Kind;
  TPostfix Code(C.Code);
  EXPECT_EQ(E.ExecuteCode(Code, C.Text), C.Expected);
  ASSERT_EQ(E.Detail.size(), C.Positions.size());
  for (size_t I = 0; I < C.Positions.size(); ++I) {
    EXPECT_EQ(PositionsOf(E.Detail[I]), C.Positions[I]) << "item " << I;
    for (const auto& Hit : E.Detail[I].Positions) EXPECT_EQ(Hit.MatchText, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Executer, ExecuterCases,
    ::testing::Values(TCase{"THE", Animals, false, 50, true, {{0, 12}}},
                      // Offset 0 and the blank after each THE count as word edges.
                      TCase{"THE", Animals, true, 50, true, {{0, 12}}},
                      // So does the end of the text.
                      TCase{"DOG", Animals, true, 50, true, {{16}}}, TCase{"HE", Animals, false, 50, true, {{1, 13}}},
                      TCase{"HE", Animals, true, 50, false, {{}}},
                      TCase{"CAT DOG NEAR", Animals, false, 50, true, {{4}, {16}}},
                      // The distance 12 is not below 12.
                      TCase{"CAT DOG NEAR", Animals, false, 12, false, {{4}, {16}}},
                      TCase{"CAT DOG NEAR", Animals, false, 13, true, {{4}, {16}}},
                      TCase{"CAT DOG NEAR", Animals, false, 0, false, {{4}, {16}}},
                      TCase{"CAT DOG NEAR", Animals, false, -20, false, {{4}, {16}}},
                      TCase{"CAT BIRD NEAR", Animals, false, 1000, false, {{4}, {}}},
                      // NOT of no hits is the list holding 0, which AND takes as a hit.
                      TCase{"CAT BIRD NOT AND", Animals, false, 50, true, {{4}, {}}},
                      TCase{"CAT NOT", Animals, false, 50, false, {{4}}},
                      TCase{"BIRD NOT", Animals, false, 50, true, {{}}},
                      TCase{"CAT BIRD OR", Animals, false, 50, true, {{4}, {}}},
                      TCase{"BIRD CAT OR", Animals, false, 50, true, {{}, {4}}},
                      TCase{"BIRD FISH OR", Animals, false, 50, false, {{}, {}}},
                      TCase{"THE BIRD AND", Animals, false, 50, false, {{0, 12}, {}}},
                      TCase{"THE CAT AND DOG AND", Animals, false, 50, true, {{0, 12}, {4}, {16}}},
                      // NEAR of a NEAR: within 13, THE NEAR CAT gives 4, 0, 4, 12 and DOG
                      // at 16 is near 4 and 12; within 5 only 4, 0 is left, too far from 16.
                      TCase{"THE CAT NEAR DOG NEAR", Animals, false, 13, true, {{0, 12}, {4}, {16}}},
                      TCase{"THE CAT NEAR DOG NEAR", Animals, false, 5, false, {{0, 12}, {4}, {16}}},
                      // Overlapping hits are all found.
                      TCase{"AA", "AAAA", false, 50, true, {{0, 1, 2}}}, TCase{"AA", "AAAA", true, 50, false, {{}}},
                      // Whole words: separators, the underscore and digits at either edge.
                      TCase{"CAT", "(CAT), CAT_ 9CAT CAT9 -CAT-", true, 50, true, {{1, 23}}},
                      // The single-byte separator table holds 166 but not 160; in UTF-8
                      // both are invalid bytes, which separate words.
                      TCase{"CAT",
                            "\xA6"
                            "CAT\xA6 \xA0"
                            "CAT",
                            true,
                            50,
                            true,
                            {{1}},
                            TQVXKTTextKind::SingleByte},
                      TCase{"CAT",
                            "\xA6"
                            "CAT\xA6 \xA0"
                            "CAT",
                            true,
                            50,
                            true,
                            {{1, 7}}},
                      TCase{"CAT", "", false, 50, false, {{}}}));

TEST(ExecuterTest, EmptyCodeGivesFalseAndNoDetail) {
  TQVXRefineExecuter E;
  TSegment Code;
  EXPECT_FALSE(E.ExecuteCode(Code, Animals));
  EXPECT_TRUE(E.Detail.empty());
}

TEST(ExecuterTest, MatchCaseOffFoldsTheTextButNotTheTermUnderASingleByteModel) {
  TQVXRefineExecuter E;
  E.TextKind = TQVXKTTextKind::SingleByte;
  E.MatchCase = false;
  TPostfix Upper("CAT"), Lower("cat");
  EXPECT_TRUE(E.ExecuteCode(Upper, "the Cat"));
  EXPECT_EQ(PositionsOf(E.Detail[0]), std::vector<int64_t>{4});
  EXPECT_FALSE(E.ExecuteCode(Lower, "the cat"));
  E.MatchCase = true;
  EXPECT_FALSE(E.ExecuteCode(Upper, "the Cat"));
  EXPECT_TRUE(E.ExecuteCode(Lower, "the cat"));
}

// Bad code is refused with the fold's error before the run reads any of it,
// with or without DecideOnly, over a text and over a stream; the executor
// holds nothing of the failed run and runs good code afterwards.
TEST(ExecuterTest, BadCodeIsRefusedAndLeavesTheExecuterReusable) {
  for (const qvx::testing::TBadCode& Case : qvx::testing::BadCodes()) {
    const qvx::testing::TBadSegment Code(Case);
    for (const bool DecideOnly : {false, true}) {
      TQVXRefineExecuter E;
      E.DecideOnly = DecideOnly;
      EXPECT_EQ(qvx::testing::RefusalOf([&] { E.ExecuteCode(Code, Animals); }), Case.Message) << Case.Name;
      TByteStream Stream(Animals);
      EXPECT_EQ(qvx::testing::RefusalOf([&] { E.ExecuteCodeByStream(Code, Stream); }), Case.Message) << Case.Name;
      EXPECT_EQ(Stream.Position(), 0) << Case.Name;  // not one byte read
      EXPECT_TRUE(E.Detail.empty()) << Case.Name;
      EXPECT_FALSE(E.ExecuteCommand()) << Case.Name;

      TPostfix Good("DOG");
      EXPECT_TRUE(E.ExecuteCode(Good, Animals)) << Case.Name;
      if (!DecideOnly) {
        ASSERT_EQ(E.Detail.size(), 1u);
        EXPECT_EQ(E.Detail[0].Term, "DOG");
      }
    }
  }
  // The empty term is well formed and finds nothing; the empty code too.
  TQVXRefineExecuter E;
  TSegment EmptyTerm;
  EmptyTerm.AddCodes({QVX_OP_TERM, ""});
  EXPECT_FALSE(E.ExecuteCode(EmptyTerm, Animals));
  ASSERT_EQ(E.Detail.size(), 1u);
  EXPECT_TRUE(E.Detail[0].Positions.empty());
  EXPECT_FALSE(E.ExecuteCode(TSegment(), Animals));
  EXPECT_TRUE(E.Detail.empty());
}

TEST(ExecuterTest, RunsAreIndependent) {
  TQVXRefineExecuter E;
  TPostfix Code("THE BIRD OR");
  EXPECT_TRUE(E.ExecuteCode(Code, Animals));
  EXPECT_EQ(E.Detail.size(), 2u);
  // A leftover stack value of the first run must not answer for the second.
  TPostfix Nothing("BIRD");
  EXPECT_FALSE(E.ExecuteCode(Nothing, Animals));
  EXPECT_EQ(E.Detail.size(), 1u);
  EXPECT_FALSE(E.ExecuteCommand());
}

TEST(ExecuterTest, StreamRunSearchesFromTheStartWhateverThePosition) {
  TQVXRefineExecuter E;
  TPostfix Code("THE DOG AND");
  TByteStream Stream(Animals);
  Stream.SetPosition(14);
  EXPECT_TRUE(E.ExecuteCodeByStream(Code, Stream));
  ASSERT_EQ(E.Detail.size(), 2u);
  EXPECT_EQ(PositionsOf(E.Detail[0]), (std::vector<int64_t>{0, 12}));
  // The last search ran off the end.
  EXPECT_EQ(Stream.Position(), static_cast<int64_t>(Animals.size()));

  TMemoryStream Memory(Animals);
  Memory.SetPosition(Memory.Size());
  EXPECT_TRUE(E.ExecuteCodeByStream(Code, Memory));
  EXPECT_EQ(Memory.Position(), Memory.Size());
}

TEST(ExecuterTest, WildcardHitsCarryTheirText) {
  TQVXRefineExecuter E;
  TPostfix Code("C?T DOG AND");
  EXPECT_TRUE(E.ExecuteCode(Code, Animals));
  ASSERT_EQ(E.Detail.size(), 2u);
  ASSERT_EQ(E.Detail[0].Positions.size(), 1u);
  EXPECT_EQ(E.Detail[0].Positions[0], (TQVXRefineDetailPositionItem{"CAT", 4, 3}));
  EXPECT_EQ(E.Detail[1].Positions[0], (TQVXRefineDetailPositionItem{"", 16, 3}));
}

// With whole words the processor stops on the separator that ends a match;
// the next match needs that separator as its start, so the search must go on
// from there and not one byte later.
TEST(ExecuterTest, ConsecutiveWildcardHitsAreAllReported) {
  struct {
    std::string Text;
    bool WholeWords;
    std::vector<TQVXRefineDetailPositionItem> Hits;
  } Cases[] = {
      {".ABC.ABD.", true, {{"ABC", 1, 3}, {"ABD", 5, 3}}},
      {".ABC.ABD.", false, {{"AB", 1, 2}, {"AB", 5, 2}}},
      {".AB.AB.AB.", true, {{"AB", 1, 2}, {"AB", 4, 2}, {"AB", 7, 2}}},
      {" ABX ABY ABZ ", true, {{"ABX", 1, 3}, {"ABY", 5, 3}, {"ABZ", 9, 3}}},
  };
  for (const auto& C : Cases) {
    TQVXRefineExecuter E;
    E.WholeWordsOnly = C.WholeWords;
    TPostfix Code("AB*");
    EXPECT_TRUE(E.ExecuteCode(Code, C.Text));
    ASSERT_EQ(E.Detail.size(), 1u);
    EXPECT_EQ(E.Detail[0].Positions, C.Hits) << C.Text << " whole words " << C.WholeWords;
  }
}

// An empty match ends where it begins, and that is where the next search
// starts: after the separator that follows it lies the next empty match or
// word, which going on from the byte after the separator would skip. At the
// start of the text, where the processor anchors a match and finds it again
// from its own offset, the search must still move on. Words next to empty
// ones are all found (whether an empty word counts as a hit is the
// processor's business), and no search repeats a hit.
TEST(ExecuterTest, EmptyWildcardMatchesLoseNoHitAndStillAdvance) {
  struct {
    const char* Term;
    std::string Text;
    bool WholeWords;
    std::vector<TQVXRefineDetailPositionItem> Hits;  // with whole words: those with a text
  } Cases[] = {
      {"*", "a.b..c", false, {{"", 0, 0}, {"", 2, 0}, {"", 4, 0}, {"", 5, 0}}},
      {"*", "abc", false, {{"", 0, 0}}},
      {"*", "a..b.", true, {{"a", 0, 1}, {"b", 3, 1}}},
      {"*", "a.b..c", true, {{"a", 0, 1}, {"b", 2, 1}, {"c", 5, 1}}},
      {"**", "x. .y", true, {{"x", 0, 1}, {"y", 4, 1}}},
      {"*", ".ABC.ABD", true, {{"ABC", 1, 3}, {"ABD", 5, 3}}},
  };
  for (const auto& C : Cases) {
    TQVXRefineExecuter E;
    E.WholeWordsOnly = C.WholeWords;
    TPostfix Code(C.Term);
    EXPECT_TRUE(E.ExecuteCode(Code, C.Text));
    ASSERT_EQ(E.Detail.size(), 1u);
    std::vector<TQVXRefineDetailPositionItem> Hits;
    int64_t Last = -1;
    for (const auto& Hit : E.Detail[0].Positions) {
      EXPECT_GT(Hit.Position, Last);
      Last = Hit.Position;
      if (!C.WholeWords || !Hit.MatchText.empty()) Hits.push_back(Hit);
    }
    EXPECT_EQ(Hits, C.Hits) << C.Term << " on " << C.Text << " whole words " << C.WholeWords;
  }
}

// A stream that drops every absolute seek back to its start: the searches
// keep finding the same hit, which must end the term, not repeat it forever.
TEST(ExecuterTest, StreamThatIgnoresSeeksCannotHangATerm) {
  TQVXRefineExecuter E;
  TPostfix Code("A");
  TSeekIgnoringStream Stream("AAAA");
  E.ExecuteCodeByStream(Code, Stream);
  ASSERT_EQ(E.Detail.size(), 1u);
  EXPECT_LE(E.Detail[0].Positions.size(), 4u);
}

// Every a of one term within reach of every b of the other: 2.5e9 pairs are
// more offsets than a position list can index. The join must refuse before
// it allocates them.
// The long list of these tests: A NEAR A over 400,000 A's names every
// offset, 400,000 of them.
const std::string LongText(400'000, 'A');
constexpr int32_t Everywhere = 2;
constexpr uint64_t LongListEntries = 400'000;

// Count operands of one hit each (Z NOT) combined with the long list by Op,
// one at a time: the long list is every operator's left operand, or every
// operator's right one.
std::string Chain(const std::string& Op, int Count, bool LongOnTheLeft) {
  std::string Code = LongOnTheLeft ? "A A NEAR" : "";
  for (int I = 0; I < Count; ++I) Code += LongOnTheLeft ? " Z NOT " + Op : " Z NOT";
  if (!LongOnTheLeft) {
    Code += " A A NEAR";
    for (int I = 0; I < Count; ++I) Code += " " + Op;
  }
  return Code;
}

uint64_t BytesAllocatedToRun(const std::string& Text, bool DecideOnly) {
  TPostfix Code(Text);
  TQVXRefineExecuter E;
  E.NearestLength = Everywhere;
  E.DecideOnly = DecideOnly;
  gAllocated = 0;
  gCountAllocations = true;
  const bool Found = E.ExecuteCode(Code, LongText);
  gCountAllocations = false;
  EXPECT_TRUE(Found);
  return gAllocated;
}

// AND and OR append the shorter list to the longer one, which they move: a
// thousand more operators cost their own operands, not the long list once
// more each (which would be 3.2 MB apiece). DecideOnly's look at the code
// beforehand is linear in the chain as well.
TEST(ExecuterTest, ChainsCostTheSumOfTheirOperands) {
  for (bool DecideOnly : {false, true}) {
    for (const char* Op : {"OR", "AND"}) {
      for (bool LongOnTheLeft : {true, false}) {
        const uint64_t Thousand = BytesAllocatedToRun(Chain(Op, 1000, LongOnTheLeft), DecideOnly);
        const uint64_t TwoThousand = BytesAllocatedToRun(Chain(Op, 2000, LongOnTheLeft), DecideOnly);
        EXPECT_LT(TwoThousand - Thousand, uint64_t(1000) * 4096)
            << Op << " long on the left " << LongOnTheLeft << " decide only " << DecideOnly;
      }
    }
  }
}

std::string HitLimitMessage(int64_t Limit) {
  return "The search holds more than " + std::to_string(Limit) + " hits (the limit of MaxHits)";
}

// MaxHits bounds the entries held at once: each hit once, whether or not
// its detail is kept, and what AND, OR and NEAR make of them. Over "AAAA" A
// has four hits, and A A NEAR sixteen pairs naming four offsets.
TEST(ExecuterTest, MaxHitsBoundsTheEntriesHeldAtOnce) {
  struct {
    const char* Code;
    bool DecideOnly;
    int64_t MaxHits;
    bool Fits;
  } Cases[] = {
      {"A", false, 4, true},
      {"A", false, 3, false},
      {"B", false, 0, true},  // no hits hold nothing
      // Without detail the first hit decides.
      {"A", true, 1, true},
      {"A", true, 0, false},
      {"A", true, -5, false},  // below 0 counts as 0
      // OR moves both lists into one, AND too.
      {"A A OR", false, 8, true},
      {"A A OR", false, 7, false},
      {"A A AND", false, 8, true},
      // The terms' 8 entries while the NEAR's 4 are made: refused before.
      {"A A NEAR", false, 12, true},
      {"A A NEAR", false, 11, false},
      // Only whether one pair qualifies, holding no hits.
      {"A A NEAR", true, 1, true},
      // A NEAR that another NEAR joins keeps the offsets of its pairs: 8
      // hits and 4 offsets at once; then the outer NEAR asks only for one
      // pair.
      {"A A NEAR A NEAR", true, 12, true},
      {"A A NEAR A NEAR", true, 11, false},
  };
  for (const auto& C : Cases) {
    TQVXRefineExecuter E;
    E.DecideOnly = C.DecideOnly;
    E.MaxHits = C.MaxHits;
    TPostfix Code(C.Code);
    const std::string Context =
        std::string(C.Code) + " decide only " + std::to_string(C.DecideOnly) + " max " + std::to_string(C.MaxHits);
    if (C.Fits) {
      EXPECT_EQ(E.ExecuteCode(Code, "AAAA"), std::string(C.Code) != "B") << Context;
      continue;
    }
    try {
      E.ExecuteCode(Code, "AAAA");
      ADD_FAILURE() << Context << ": no error";
    } catch (const EHitLimitError& Error) {
      EXPECT_EQ(Error.what(), HitLimitMessage(std::max<int64_t>(C.MaxHits, 0))) << Context;
    }
    EXPECT_FALSE(E.ExecuteCommand()) << Context;
  }
}

// The limit is a number of hits, as its message says: a text of exactly
// MaxHits hits of one term passes, with detail or without, and one more
// fails with the message naming the limit. The default's message names the
// default.
TEST(ExecuterTest, MaxHitsHitsPassAndOneMoreFails) {
  TPostfix Code("A");
  for (const int64_t Limit : {1, 5, 1000}) {
    for (const bool DecideOnly : {false, true}) {
      const std::string Context = std::to_string(Limit) + " decide only " + std::to_string(DecideOnly);
      TQVXRefineExecuter E;
      E.DecideOnly = DecideOnly;
      E.MaxHits = Limit;
      EXPECT_TRUE(E.ExecuteCode(Code, std::string(static_cast<size_t>(Limit), 'A'))) << Context;
      if (!DecideOnly) {
        ASSERT_EQ(E.Detail.size(), 1u) << Context;
        EXPECT_EQ(E.Detail[0].Positions.size(), static_cast<size_t>(Limit)) << Context;
        TQVXRefineExecuter Over;
        Over.MaxHits = Limit;
        try {
          Over.ExecuteCode(Code, std::string(static_cast<size_t>(Limit) + 1, 'A'));
          ADD_FAILURE() << Context << ": no error";
        } catch (const EHitLimitError& Error) {
          EXPECT_EQ(Error.what(), HitLimitMessage(Limit)) << Context;
        }
      }
    }
  }
  EXPECT_EQ(QVXKTDefaultMaxHits, int64_t(1) << 26);
  EXPECT_STREQ(EHitLimitError(QVXKTDefaultMaxHits).what(),
               "The search holds more than 67108864 hits (the limit of MaxHits)");
}

// A NEAR holds only the offsets its pairs name, never the pairs: over a
// million A's within 1000, the 2,000 million pairs of A A NEAR (more than
// any list can hold) name the million offsets, held with the terms' hits
// and refused one entry short of that. Asked only for the answer, the same
// NEAR over more text is decided at its first pair, holding nothing but
// that answer.
TEST(ExecuterTest, ANearOfManyPairsHoldsOnlyTheOffsetsTheyName) {
  TPostfix Code("A A NEAR");
  const std::string Text(1'000'000, 'A');
  TQVXRefineExecuter Full;
  Full.NearestLength = 1000;
  Full.MaxHits = 3'000'000;
  EXPECT_TRUE(Full.ExecuteCode(Code, Text));
  Full.MaxHits = 2'999'999;
  EXPECT_THROW(Full.ExecuteCode(Code, Text), EHitLimitError);

  TQVXRefineExecuter Decide;
  Decide.DecideOnly = true;
  Decide.MaxHits = 1;
  EXPECT_TRUE(Decide.ExecuteCode(Code, std::string(11'000'000, 'A')));
}

// NEARs of NEARs over one letter repeated: each NEAR pairs every offset
// with the 31 about it, so that its pairs grow 31-fold at every level while
// the offsets they name stay the text's. Saved, they are segments of 63 and
// 108 bytes (the seeds slow_near_chain and slow_near_tree of the segment
// fuzz target), and they are run over 254 bytes within 16, as that target
// runs them. Each run holds and allocates in proportion to its terms times
// its text, where the pairs took more than a gigabyte and seconds.
TEST(ExecuterTest, NestedNearsHoldInProportionToTheirTermsAndText) {
  const std::string Text(254, 'a');
  for (const char* Code : {"a a NEAR a NEAR a NEAR a NEAR a NEAR a NEAR a NEAR a NEAR",
                           "aa a NEAR b OR a aa NEAR NEAR a NEAR a NEAR a NEAR a NEAR a NEAR a NEAR a NEAR "
                           "a a NEAR aa AND NEAR"}) {
    TPostfix Segment(Code);
    const uint64_t Terms = static_cast<uint64_t>(QVXKTCountedTerms(Segment).size());
    for (bool DecideOnly : {false, true}) {
      TQVXRefineExecuter E;
      E.NearestLength = 16;
      E.DecideOnly = DecideOnly;
      E.MaxHits = static_cast<int64_t>(4 * Terms * Text.size());
      gAllocated = 0;
      gCountAllocations = true;
      const bool Found = E.ExecuteCode(Segment, Text);
      gCountAllocations = false;
      EXPECT_TRUE(Found) << Code << " decide only " << DecideOnly;
      EXPECT_LT(gAllocated, 256 * Terms * Text.size()) << Code << " decide only " << DecideOnly;
    }
  }
}

// Counts the host's pump calls while it lives, and raises TStop at call
// number StopAt (0: never).
struct TStop {};
class TPumpCounter {
public:
  explicit TPumpCounter(uint64_t StopAt = 0)
      : FOld(Application().SetPumpHook([this, StopAt] {
          if (++Calls == StopAt) throw TStop{};
        })) {}
  ~TPumpCounter() { Application().SetPumpHook(FOld); }
  uint64_t Calls = 0;

private:
  std::function<void()> FOld;
};

uint64_t PumpsToRun(const std::string& Text) {
  TPostfix Code(Text);
  TQVXRefineExecuter E;
  E.NearestLength = Everywhere;
  TPumpCounter Counter;
  EXPECT_TRUE(E.ExecuteCode(Code, LongText));
  return Counter.Calls;
}

// A join or a combination of long lists pumps at least once for every
// 64 Ki entries it writes: the pumps beyond those of the same searches
// without that step.
TEST(ExecuterTest, LongJoinsAndCombinationsServiceThePump) {
  const uint64_t Near = PumpsToRun("A A NEAR");
  const uint64_t Or = PumpsToRun("A A OR");
  EXPECT_GE(Near - Or, LongListEntries / 65536) << "the join";
  // Two long lists and one run's start, against one long list combined
  // with another.
  const uint64_t TwoLists = 2 * Near - 1;
  EXPECT_GE(PumpsToRun("A A NEAR A A NEAR OR") - TwoLists, LongListEntries / 65536) << "OR";
  EXPECT_GE(PumpsToRun("A A NEAR A A NEAR AND") - TwoLists, LongListEntries / 65536) << "AND";
}

// A pump hook that raises (a cancelled search) ends the evaluation there,
// in the middle of the join, and leaves the executor reusable.
TEST(ExecuterTest, APumpHookThatRaisesEndsTheEvaluation) {
  const uint64_t All = PumpsToRun("A A NEAR");
  TPostfix Code("A A NEAR");
  TQVXRefineExecuter E;
  E.NearestLength = Everywhere;
  {
    TPumpCounter Counter(All - 3);
    EXPECT_THROW(E.ExecuteCode(Code, LongText), TStop);
    EXPECT_EQ(Counter.Calls, All - 3);
  }
  EXPECT_FALSE(E.ExecuteCommand());
  EXPECT_TRUE(E.ExecuteCode(Code, LongText));
}

}  // namespace
