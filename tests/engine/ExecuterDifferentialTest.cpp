// The same code over the same bytes in a memory stream and in a stream the
// term searches must read through its Read calls: the answers, detail lists
// and final stream positions must agree. And DecideOnly against the full
// evaluation, on one thread and on two at once: the answers must agree.
#include <qvx/engine/QVXBaseRefine.h>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"

using namespace qvx;
using qvx::testing::TByteStream;
using qvx::testing::TPostfix;

namespace {

struct TOutcome {
  std::optional<bool> Result;  // none when the run raised
  TQVXRefineDetail Detail;
  int64_t FinalPosition = -1;
  bool operator==(const TOutcome&) const = default;
};

std::string Describe(const TOutcome& O) {
  std::ostringstream S;
  S << "result " << (O.Result ? (*O.Result ? "true" : "false") : "raised") << ", position " << O.FinalPosition
    << ", detail";
  for (const auto& Item : O.Detail) {
    S << " [" << Item.Term << ":";
    for (const auto& P : Item.Positions) S << " " << P.Position << "'" << P.MatchText << "'";
    S << "]";
  }
  return S.str();
}

struct TScenario {
  std::string Text;
  TSegment Code;
  std::string Expression;  // readable form, for failure messages
  bool WholeWords = false;
  bool MatchCase = true;
  int32_t Near = 50;
  int64_t StartPosition = 0;
};

TOutcome RunOn(const TScenario& S, TStream& Stream, bool DecideOnly = false) {
  TQVXRefineExecuter E;
  E.DecideOnly = DecideOnly;
  E.WholeWordsOnly = S.WholeWords;
  E.MatchCase = S.MatchCase;
  E.NearestLength = S.Near;
  Stream.SetPosition(S.StartPosition);
  TOutcome O;
  try {
    O.Result = E.ExecuteCodeByStream(S.Code, Stream);
  } catch (const std::exception&) {
  }
  O.Detail = E.Detail;
  O.FinalPosition = Stream.Position();
  return O;
}

TOutcome RunOnText(const TScenario& S) {
  TQVXRefineExecuter E;
  E.WholeWordsOnly = S.WholeWords;
  E.MatchCase = S.MatchCase;
  E.NearestLength = S.Near;
  TOutcome O;
  try {
    O.Result = E.ExecuteCode(S.Code, S.Text);
  } catch (const std::exception&) {
  }
  O.Detail = E.Detail;
  return O;
}

class TGenerator {
public:
  explicit TGenerator(uint32_t Seed) : FRng(Seed) {}

  void Next(TScenario& S, int Depth = 3) {
    S.Text = Text();
    S.WholeWords = Chance(2);
    S.MatchCase = Chance(2);
    static const int32_t Nears[] = {0, 1, 3, 10, 50};
    S.Near = Nears[Pick(std::size(Nears))];
    S.StartPosition = static_cast<int64_t>(Pick(S.Text.size() + 1));
    Expression(S, Depth);
  }

  // Code no compiler would give: opcodes out of range or of the wrong type,
  // operators short of operands, a term cut off after its opcode.
  void Malformed(TScenario& S) {
    S.Text = Text();
    S.WholeWords = Chance(2);
    S.MatchCase = Chance(2);
    const size_t N = 1 + Pick(9);
    for (size_t I = 0; I < N; ++I) {
      switch (Pick(9)) {
        case 0:
          S.Code.AddCode(QVX_OP_TERM);
          S.Expression += "TERM ";
          break;
        case 1:
          S.Code.AddCode(Term(false));
          S.Expression += "'...' ";
          break;
        case 2:
          S.Code.AddCode(7);
          S.Expression += "7 ";
          break;
        case 3:
          S.Code.AddCode(2.0);
          S.Expression += "2.0 ";
          break;
        case 4:
          S.Code.AddCode(TCodeValue());
          S.Expression += "null ";
          break;
        default: {
          const int32_t Op = QVX_OP_AND + static_cast<int32_t>(Pick(4));
          S.Code.AddCode(Op);
          S.Expression += std::to_string(Op) + " ";
        }
      }
    }
  }

private:
  size_t Pick(size_t N) { return std::uniform_int_distribution<size_t>(0, N - 1)(FRng); }
  bool Chance(size_t N) { return Pick(N) == 0; }

  // Mostly a few letters in both cases and separators of several kinds, so
  // that terms hit often, overlap, and meet word edges of every sort.
  // Now and then a text longer than two blocks of 64 KiB, so that hits and
  // words straddle the blocks in which streams are read.
  std::string Text() {
    static const std::string Pieces[] = {"A", "B", "A",  "B",    "AB", "a", "b",    " ",   ".",
                                         "_", "9", "\n", "\xA6", "*",  "?", "\x01", "\xE9"};
    static const std::string Filler(997, 'x');
    const bool Long = Chance(300);
    std::string T;
    size_t N = Long ? 140000 : Pick(60);
    while (T.size() < N) T += Long && Chance(4) ? Filler : Pieces[Pick(std::size(Pieces))];
    return T;
  }

  std::string Term(bool Upper) {
    static const std::string Plain[] = {"A", "B", "AB", "BA", "AA", "ABA", "a", "ab", "A B", "A.", "\x01", ""};
    static const std::string Wild[] = {"A*", "AB*", "*B", "A?", "?", "*", "A*B", "A?B", "*?", "A**", "?A*", "a*"};
    std::string T = Chance(2) ? Plain[Pick(std::size(Plain))] : Wild[Pick(std::size(Wild))];
    if (Upper)
      for (char& C : T)
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    return T;
  }

  void Expression(TScenario& S, int Depth) {
    size_t Kind = Depth == 0 ? 0 : Pick(6);
    if (Kind <= 1) {
      // The compiler hands over upper-cased terms when case is ignored;
      // now and then give the raw term anyway.
      std::string T = Term(!S.MatchCase && !Chance(5));
      S.Code.AddCodes({QVX_OP_TERM, T});
      S.Expression += "'" + T + "' ";
    } else if (Kind == 2) {
      Expression(S, Depth - 1);
      S.Code.AddCode(QVX_OP_NOT);
      S.Expression += "NOT ";
    } else {
      Expression(S, Depth - 1);
      Expression(S, Depth - 1);
      static const char* Names[] = {"AND", "OR", "NEAR"};
      int32_t Op = static_cast<int32_t>(Kind - 3) + QVX_OP_AND;
      S.Code.AddCode(Op);
      S.Expression += std::string(Names[Op - QVX_OP_AND]) + " ";
    }
  }

  std::mt19937 FRng;
};

TEST(ExecuterDifferential, MemoryStreamsAgreeWithByteByByteReading) {
  for (uint32_t Seed : {7u, 8u, 9u, 424242u}) {
    TGenerator Gen(Seed);
    for (int I = 0; I < 1500; ++I) {
      TScenario S;
      Gen.Next(S);
      TByteStream Reference(S.Text);
      TOutcome Expected = RunOn(S, Reference);
      TMemoryStream Memory(S.Text);
      TOutcome Fast = RunOn(S, Memory);
      TReadOnlyMemoryStream Borrowed(S.Text.data(), static_cast<int64_t>(S.Text.size()));
      TOutcome FastBorrowed = RunOn(S, Borrowed);
      TOutcome FromText = RunOnText(S);
      FromText.FinalPosition = Expected.FinalPosition;  // its stream is gone

      auto Context = [&] {
        std::ostringstream C;
        C << "seed " << Seed << " case " << I << ": code " << S.Expression << "text '" << S.Text << "' whole words "
          << S.WholeWords << " match case " << S.MatchCase << " near " << S.Near << " start " << S.StartPosition
          << "\n  reference: " << Describe(Expected);
        return C.str();
      };
      ASSERT_TRUE(Expected.Result.has_value()) << Context();
      ASSERT_EQ(Fast, Expected) << Context() << "\n  memory: " << Describe(Fast);
      ASSERT_EQ(FastBorrowed, Expected) << Context() << "\n  read-only memory: " << Describe(FastBorrowed);
      ASSERT_EQ(FromText, Expected) << Context() << "\n  text: " << Describe(FromText);
    }
  }
}

// DecideOnly stops the terms outside any NEAR at their first hit and keeps
// no detail; its answer (or its failure) must be the full evaluation's,
// over nested expressions and over malformed code.
TEST(ExecuterDifferential, DecideOnlyGivesTheFullAnswer) {
  for (uint32_t Seed : {11u, 12u, 13u, 20240901u}) {
    TGenerator Gen(Seed);
    for (int I = 0; I < 2500; ++I) {
      TScenario S;
      if (I % 5 == 4)
        Gen.Malformed(S);
      else
        Gen.Next(S, 4);
      TByteStream FullStream(S.Text), DecideStream(S.Text);
      const TOutcome Full = RunOn(S, FullStream);
      const TOutcome Decided = RunOn(S, DecideStream, true);
      TMemoryStream Memory(S.Text);
      const TOutcome DecidedInMemory = RunOn(S, Memory, true);
      const std::string Context = "seed " + std::to_string(Seed) + " case " + std::to_string(I) + ": code " +
                                  S.Expression + "text '" + S.Text + "'\n  full: " + Describe(Full);
      ASSERT_EQ(Decided.Result, Full.Result) << Context;
      ASSERT_EQ(DecidedInMemory.Result, Full.Result) << Context;
      ASSERT_TRUE(Decided.Detail.empty()) << Context;
    }
  }
}

// A stream that counts the bytes read from it.
class TCountingStream : public TByteStream {
public:
  using TByteStream::TByteStream;
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t N = TByteStream::Read(Buffer, Count);
    BytesRead += N;
    return N;
  }
  int64_t BytesRead = 0;
};

// The early stop is real: a term decided by its first hit reads little of
// a long text, and so does a NEAR of two terms decided by its first pair;
// a term under a NEAR that needs its hits (through AND and OR, or because
// another NEAR joins the pairs) reads all of it, while one under NOT inside
// a NEAR needs no more than its first hit.
TEST(ExecuterDifferential, DecideOnlyStopsWhereTheFirstHitDecides) {
  const std::string Text = "A B " + std::string(1 << 20, 'x') + " A B";
  struct {
    const char* Code;
    bool Expected;
    bool ReadsAll;
  } Cases[] = {
      {"A", true, false},
      {"A B AND", true, false},
      {"A NOT B OR", true, false},
      {"A B NEAR", true, false},
      {"A B NEAR NOT", false, false},
      {"A B NEAR A B NEAR AND", true, false},
      {"A B NEAR A NEAR", true, true},
      {"A B OR A NEAR", true, true},
      {"A NOT B NOT OR B NEAR", false, true},  // B is under NEAR itself
      {"A NOT B NEAR", false, true},
  };
  for (const auto& C : Cases) {
    TCountingStream Stream(Text);
    TQVXRefineExecuter E;
    E.DecideOnly = true;
    TPostfix Code(C.Code);
    EXPECT_EQ(E.ExecuteCodeByStream(Code, Stream), C.Expected) << C.Code;
    EXPECT_TRUE(E.Detail.empty()) << C.Code;
    if (C.ReadsAll)
      EXPECT_GT(Stream.BytesRead, int64_t(1) << 20) << C.Code;
    else
      EXPECT_LT(Stream.BytesRead, int64_t(64) << 10) << C.Code;
  }
  // A term only under NOT, inside a NEAR, is decided by its first hit.
  TCountingStream Stream(Text);
  TQVXRefineExecuter E;
  E.DecideOnly = true;
  TPostfix Code("A NOT NOT");
  EXPECT_TRUE(E.ExecuteCodeByStream(Code, Stream));
  EXPECT_LT(Stream.BytesRead, int64_t(64) << 10);
}

// A NEAR of two terms decided by its first pair walks both terms' hits side
// by side and jumps over those too far from the other term's next hit: a
// term with a hit every other byte, its one partner at the very end, costs
// about one reading of the text, not a search for every hit.
TEST(ExecuterDifferential, DecideOnlyNearJumpsOverHitsTooFarAway) {
  std::string Text;
  for (int I = 0; I < (1 << 19); ++I) Text += "A ";
  Text += "B";
  const int64_t Once = static_cast<int64_t>(Text.size());
  struct {
    const char* Code;
    bool Expected;
  } Cases[] = {
      {"A B NEAR", true},
      {"B A NEAR", true},
      {"A Z NEAR", false},  // Z is read for once, and A no further than its first hit
  };
  for (const auto& C : Cases) {
    TCountingStream Stream(Text);
    TQVXRefineExecuter E;
    E.DecideOnly = true;
    TPostfix Code(C.Code);
    EXPECT_EQ(E.ExecuteCodeByStream(Code, Stream), C.Expected) << C.Code;
    EXPECT_LT(Stream.BytesRead, 2 * Once) << C.Code;
  }
}

// DecideOnly skips the right operand that the left one decides: a term
// found nowhere is read through once, not once more for the operand it
// makes pointless; an OR whose hits a NEAR joins skips nothing.
TEST(ExecuterDifferential, DecideOnlySkipsTheOperandTheLeftOneDecides) {
  const std::string Text = std::string(1 << 20, 'x') + " A B";
  const int64_t Once = int64_t(1) << 20;
  struct {
    const char* Code;
    bool Expected;
    int Passes;  // full reads of the text
  } Cases[] = {
      {"Z A AND", false, 1},       // Z absent: A is not searched
      {"A Z AND", false, 2},       // A is found at the end, then Z is searched
      {"B Z OR", true, 1},         // B found (at the end): Z is not searched
      {"Z A AND B OR", true, 2},   // Z read, A skipped, B read
      {"B Z OR A NEAR", true, 3},  // the OR's hits are joined: nothing skipped
  };
  for (const auto& C : Cases) {
    TCountingStream Stream(Text);
    TQVXRefineExecuter E;
    E.DecideOnly = true;
    TPostfix Code(C.Code);
    EXPECT_EQ(E.ExecuteCodeByStream(Code, Stream), C.Expected) << C.Code;
    EXPECT_GE(Stream.BytesRead, C.Passes * Once) << C.Code;
    EXPECT_LT(Stream.BytesRead, (C.Passes + 1) * Once) << C.Code;
  }
}

// Executors on two threads run one const code segment at once, each with
// its own stream, and give what a single thread gives.
TEST(ExecuterDifferential, TwoThreadsRunOneCode) {
  TGenerator Gen(5150);
  std::vector<TScenario> Scenarios(200);
  for (TScenario& S : Scenarios) Gen.Next(S, 4);
  for (const TScenario& S : Scenarios) {
    TByteStream Alone(S.Text);
    const TOutcome Expected = RunOn(S, Alone);
    TOutcome Outcomes[2];
    std::thread Threads[2];
    for (int T = 0; T < 2; ++T) {
      Threads[T] = std::thread([&S, &Outcomes, T] {
        for (int Repeat = 0; Repeat < 3; ++Repeat) {
          TByteStream Stream(S.Text);
          Outcomes[T] = RunOn(S, Stream, T == 1);
        }
      });
    }
    for (auto& Th : Threads) Th.join();
    ASSERT_EQ(Outcomes[0], Expected) << S.Expression << " on '" << S.Text << "'";
    ASSERT_EQ(Outcomes[1].Result, Expected.Result) << S.Expression << " on '" << S.Text << "'";
  }
}

}  // namespace
