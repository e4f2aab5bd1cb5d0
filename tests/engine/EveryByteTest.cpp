// Every byte value 0-255 is searchable as itself, and only as itself, on
// every path a term takes: the stream search over memory and over a stream
// read through its Read calls, the wildcard matcher with the byte inside a
// literal, whole words where the byte is a word byte, and the component's
// string and stream searches. No byte is a mark the machinery keeps for
// itself (a separator marker is a token kind, never a byte of a term).
//
// Each byte is looked for in a text that holds it and in one that holds
// every other byte value: a byte that stood for more than itself would be
// found in the second.
#include <gtest/gtest.h>

#include <string>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"

using namespace qvx;
using qvx::testing::TByteStream;

namespace {

std::string Byte(int B) { return std::string(1, static_cast<char>(B)); }

// A word byte other than B, to stand around it.
std::string Filler(int B) { return B == 'q' ? "z" : "q"; }

// Every byte value but B (and, when Fold, B's other letter case), each
// after Lead; the zero byte, which ends an upper-cased text, comes last.
std::string AllBut(int B, bool Fold, const std::string& Lead) {
  std::string Text;
  for (int C = 255; C >= 0; --C) {
    if (C == B) continue;
    if (Fold && QVXKTUpperChar(static_cast<char>(C)) == QVXKTUpperChar(static_cast<char>(B))) continue;
    Text += Lead + Byte(C);
  }
  return Text;
}

TEST(EveryByteTest, TheStreamSearchFindsEachByteAsItselfOnly) {
  for (int B = 0; B < 256; ++B) {
    SCOPED_TRACE("byte " + std::to_string(B));
    const std::string With = Filler(B) + Filler(B) + Filler(B) + Byte(B) + Filler(B), Without = AllBut(B, false, "");
    for (bool Memory : {true, false}) {
      TMemoryStream M1(With), M2(Without);
      TByteStream B1(With), B2(Without);
      TStream& S1 = Memory ? static_cast<TStream&>(M1) : B1;
      TStream& S2 = Memory ? static_cast<TStream&>(M2) : B2;
      EXPECT_EQ(QVXKTFindInStream(S1, Byte(B), true, true), 3) << (Memory ? "memory" : "bytes");
      EXPECT_EQ(QVXKTFindInStream(S2, Byte(B), true, true), -1) << (Memory ? "memory" : "bytes");
    }
  }
}

// The byte inside a literal ("a<B>*"), and, where it is a word byte, as a
// whole word of its own ("<B>").
TEST(EveryByteTest, TheWildcardMatcherFindsEachByteAsItselfOnly) {
  for (int B = 0; B < 256; ++B) {
    if (B == QVXKT_WILDCARD_ANY || B == QVXKT_WILDCARD_ONE) continue;
    SCOPED_TRACE("byte " + std::to_string(B));
    struct TForm {
      std::string Template, With, Without;
      bool WholeWords;
      int64_t Want;
    };
    std::vector<TForm> Forms = {{"a" + Byte(B) + "*", ". a" + Byte(B) + Filler(B), AllBut(B, false, " a"), false, 2}};
    if (!QVXKTIsSpace(static_cast<char>(B)))
      Forms.push_back({Byte(B), ". " + Byte(B) + " ", AllBut(B, false, " ") + " ", true, 2});
    for (const TForm& F : Forms)
      for (bool Memory : {true, false}) {
        const std::string How = "'" + F.Template + "'" + (Memory ? " in memory" : " read by bytes");
        TMemoryStream M1(F.With), M2(F.Without);
        TByteStream B1(F.With), B2(F.Without);
        TStream& S1 = Memory ? static_cast<TStream&>(M1) : B1;
        TStream& S2 = Memory ? static_cast<TStream&>(M2) : B2;
        TQVXWildcardProcessor P;
        P.SetMatchCase(true);
        std::string Found;
        EXPECT_EQ(P.FindWildcard(F.Template, S1, Found, F.WholeWords), F.Want) << How;
        EXPECT_EQ(P.FindWildcard(F.Template, S2, Found, F.WholeWords), -1) << How << " found '" << Found << "'";
      }
  }
}

// Through the component, the term written as the expression language reads
// it back (a zero byte ends an expression, so it has no term to test here):
// its string search and its stream search, either case, and whole words
// where the byte is a word byte.
TEST(EveryByteTest, TheComponentFindsEachByteAsItselfOnly) {
  for (int B = 1; B < 256; ++B) {
    // A term holding * or ? is a wildcard term however it is written.
    if (B == QVXKT_WILDCARD_ANY || B == QVXKT_WILDCARD_ONE) continue;
    const TQVXKTQuotedTerm Term = QVXKTQuoteTerm(Byte(B));
    ASSERT_FALSE(Term.Failed()) << B << ": " << Term.Error;
    for (bool MatchCase : {true, false})
      for (bool WholeWords : {false, true}) {
        if (WholeWords && QVXKTIsSpace(static_cast<char>(B))) continue;
        SCOPED_TRACE("byte " + std::to_string(B) + ", expression " + Term.Text + ", match case " +
                     std::to_string(MatchCase) + ", whole words " + std::to_string(WholeWords));
        TQVXRefine Refine(nullptr);
        Refine.SetTemplate(Term.Text);
        Refine.SetMatchCase(MatchCase);
        Refine.SetWholeWordsOnly(WholeWords);
        const std::string With = "x, " + Byte(B) + " y",
                          Without = B == ' ' ? AllBut(B, !MatchCase, Filler(B)) : AllBut(B, !MatchCase, " ") + " ";
        EXPECT_TRUE(Refine.SearchTemplate(With));
        EXPECT_FALSE(Refine.SearchTemplate(Without));
        TMemoryStream M1(With), M2(Without);
        TByteStream B1(With), B2(Without);
        EXPECT_TRUE(Refine.SearchTemplateInStream(M1));
        EXPECT_FALSE(Refine.SearchTemplateInStream(M2));
        EXPECT_TRUE(Refine.SearchTemplateInStream(B1));
        EXPECT_FALSE(Refine.SearchTemplateInStream(B2));
        EXPECT_EQ(Refine.LastSearchError(), "");
      }
  }
}

}  // namespace
