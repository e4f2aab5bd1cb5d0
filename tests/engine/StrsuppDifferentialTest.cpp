// QVXKTFindInStream's memory fast path against the byte-by-byte definition
// over generated texts and terms: the result and the final stream position
// must agree in every case.
//
// The alphabets are small and hold separators, the separator marker's own
// byte and both letter cases, so that hits, overlapping candidates, near
// misses and scans that end at a separator are all frequent.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/engine/StreamSearchReference.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"

using namespace qvx;
using qvx::testing::RandomText;
using qvx::testing::TByteStream;

namespace {

struct TFindRun {
  int64_t Result;
  int64_t Position;
};

TFindRun RunFast(const std::string& Text, int64_t From, const std::string& Term, bool MatchCase, bool Across) {
  TMemoryStream Stream(Text);
  Stream.SetPosition(From);
  const int64_t R = QVXKTFindInStream(Stream, Term, MatchCase, Across);
  return {R, Stream.Position()};
}

TFindRun RunReference(const std::string& Text, int64_t From, const std::string& Term, bool MatchCase,
                      bool Across) {
  TByteStream Stream(Text);
  Stream.SetPosition(From);
  const int64_t R = QVXKTFindInStreamReference(Stream, Term, MatchCase, Across);
  return {R, Stream.Position()};
}

void Compare(const std::string& Text, int64_t From, const std::string& Term, bool MatchCase, bool Across) {
  const TFindRun Fast = RunFast(Text, From, Term, MatchCase, Across);
  const TFindRun Ref = RunReference(Text, From, Term, MatchCase, Across);
  ASSERT_EQ(Fast.Result, Ref.Result) << "term '" << Term << "' text '" << Text << "' from " << From
                                     << " case " << MatchCase << " across " << Across;
  ASSERT_EQ(Fast.Position, Ref.Position) << "term '" << Term << "' text '" << Text << "' from " << From
                                         << " case " << MatchCase << " across " << Across;
}

TEST(StrsuppDifferentialTest, ShortTextsAndTerms) {
  std::mt19937 Rng(20240611);
  const std::string TextAlphabet = "aAbB .\x01";
  const std::string TermAlphabet = "aAbB.";
  for (int Round = 0; Round < 20000; ++Round) {
    const std::string Text = RandomText(Rng, TextAlphabet, Rng() % 40);
    std::string Term = Rng() % 8 == 0 ? QVXKT_SEPARATOR_MARKER : RandomText(Rng, TermAlphabet, 1 + Rng() % 4);
    const int64_t From = static_cast<int64_t>(Rng() % (Text.size() + 2));
    for (bool MatchCase : {true, false})
      for (bool Across : {true, false}) ASSERT_NO_FATAL_FAILURE(Compare(Text, From, Term, MatchCase, Across));
  }
}

// Longer texts with long words, so that the block-wise search runs over
// many blocks, and terms long enough to span them.
TEST(StrsuppDifferentialTest, LongWordsAndLongTerms) {
  std::mt19937 Rng(7);
  for (int Round = 0; Round < 2000; ++Round) {
    const std::string Alphabet = Round % 2 ? "aAb" : "aAbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb ";
    const std::string Text = RandomText(Rng, Alphabet, 50 + Rng() % 400);
    std::string Term;
    if (Rng() % 2) {
      const size_t At = Rng() % Text.size();
      Term = Text.substr(At, 1 + Rng() % 40);  // a term that occurs, in the text's own case
    } else {
      Term = RandomText(Rng, "aAb", 1 + Rng() % 20);
    }
    if (Rng() % 3 == 0) Term = QVXKTUpperChar(Term[0]) + Term.substr(1);
    const int64_t From = static_cast<int64_t>(Rng() % Text.size());
    for (bool MatchCase : {true, false})
      for (bool Across : {true, false}) ASSERT_NO_FATAL_FAILURE(Compare(Text, From, Term, MatchCase, Across));
  }
}

}  // namespace
