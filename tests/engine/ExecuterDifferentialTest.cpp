// The same code over the same bytes in a memory stream (where the term
// searches take their fast path) and in a stream they must read byte by
// byte: the answers, detail lists and final stream positions must agree.
#include <qvx/engine/QVXBaseRefine.h>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>

#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"

using namespace qvx;
using qvx::testing::TByteStream;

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

TOutcome RunOn(const TScenario& S, TStream& Stream) {
  TQVXRefineExecuter E;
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

  void Next(TScenario& S) {
    S.Text = Text();
    S.WholeWords = Chance(2);
    S.MatchCase = Chance(2);
    static const int32_t Nears[] = {0, 1, 3, 10, 50};
    S.Near = Nears[Pick(std::size(Nears))];
    S.StartPosition = static_cast<int64_t>(Pick(S.Text.size() + 1));
    Expression(S, 3);
  }

private:
  size_t Pick(size_t N) { return std::uniform_int_distribution<size_t>(0, N - 1)(FRng); }
  bool Chance(size_t N) { return Pick(N) == 0; }

  // Mostly a few letters in both cases and separators of several kinds, so
  // that terms hit often, overlap, and meet word edges of every sort.
  // Now and then a text longer than two blocks of 64 KiB, so that hits and
  // words straddle the blocks in which streams are read.
  std::string Text() {
    static const std::string Pieces[] = {"A", "B", "A", "B", "AB", "a", "b", " ", ".", "_", "9", "\n", "\xA6", "*",
                                         "?", "\x01", "\xE9"};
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
        C << "seed " << Seed << " case " << I << ": code " << S.Expression << "text '" << S.Text
          << "' whole words " << S.WholeWords << " match case " << S.MatchCase << " near " << S.Near
          << " start " << S.StartPosition << "\n  reference: " << Describe(Expected);
        return C.str();
      };
      ASSERT_TRUE(Expected.Result.has_value()) << Context();
      ASSERT_EQ(Fast, Expected) << Context() << "\n  memory: " << Describe(Fast);
      ASSERT_EQ(FastBorrowed, Expected) << Context() << "\n  read-only memory: " << Describe(FastBorrowed);
      ASSERT_EQ(FromText, Expected) << Context() << "\n  text: " << Describe(FromText);
    }
  }
}

}  // namespace
