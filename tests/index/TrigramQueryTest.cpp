// The trigram prefilter: its trees for known expressions under either
// folding, the postings' answer against the plain evaluation, the fast
// builder's grams against the plain trigram sets, and, over generated
// expressions and texts, never ruling out a text the engine's content test
// finds.
#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/index/internal/Postings.h>
#include <qvx/index/internal/TrigramQuery.h>
#include <qvx/platform/Stream.h>

#include <gtest/gtest.h>
#include <roaring/roaring.h>

#include <map>
#include <random>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

#include "support/BadCode.h"

namespace qvx {
namespace {

using TKind = TQVXKTTrigramQuery::TKind;
constexpr TQVXKTIndexFolding kAscii = TQVXKTIndexFolding::Ascii;
constexpr TQVXKTIndexFolding kSimple = TQVXKTIndexFolding::Simple;

TQVXKTTrigramQuery QueryOf(const std::string& Expression, bool MatchCase = false,
                           TQVXKTIndexFolding Folding = kSimple) {
  TQVXRefine Refine(nullptr);
  Refine.SetMatchCase(MatchCase);
  EXPECT_TRUE(Refine.ParseTemplate(Expression)) << Expression;
  return QVXKTTrigramQueryOf(*Refine.Code(), Folding);
}

// The lists of the table below are in byte order with no trigram twice, as in " CA", "CAT", "E C",
// "HE ", "THE" for the phrase "the cat".
TQVXKTTrigramQuery Grams(std::vector<std::string> T) {
  TQVXKTTrigramQuery Q;
  Q.Kind = TKind::Trigrams;
  Q.Trigrams = std::move(T);
  return Q;
}

TQVXKTTrigramQuery Node(TKind Kind, std::vector<TQVXKTTrigramQuery> Children) {
  TQVXKTTrigramQuery Q;
  Q.Kind = Kind;
  Q.Children = std::move(Children);
  return Q;
}

TEST(TrigramQuery, TreesOfKnownExpressions) {
  const TQVXKTTrigramQuery True;
  const struct {
    const char* Expression;
    TQVXKTTrigramQuery Want;
  } Cases[] = {
      {"cat", Grams({"CAT"})},
      {"cats", Grams({"ATS", "CAT"})},
      {"ab", True},
      {"\"the cat\"", Grams({" CA", "CAT", "E C", "HE ", "THE"})},
      {"c*t", True},
      {"cats*dogs", Grams({"ATS", "CAT", "DOG", "OGS"})},
      {"ca?ts", True},
      // A literal term's * and ? are bytes it must find.
      {R"("c\*t")", Grams({"C*T"})},
      {R"("ca\?ts")", Grams({"?TS", "A?T", "CA?"})},
      {R"("\*/")", True},
      {"cat AND dog", Grams({"CAT", "DOG"})},
      {"cat NEAR dog", Grams({"CAT", "DOG"})},
      {"cat OR dog", Node(TKind::Or, {Grams({"CAT"}), Grams({"DOG"})})},
      {"cat OR ab", True},
      {"NOT cat", True},
      {"cat AND NOT dog", Grams({"CAT"})},
      {"(cat | fish) AND bird",
       Node(TKind::And, {Node(TKind::Or, {Grams({"CAT"}), Grams({"FIS", "ISH"})}), Grams({"BIR", "IRD"})})},
      {"(cat OR dog) AND (cow OR pig)", Node(TKind::And, {Node(TKind::Or, {Grams({"CAT"}), Grams({"DOG"})}),
                                                          Node(TKind::Or, {Grams({"COW"}), Grams({"PIG"})})})},
      // A regular expression needs what its every match holds; a Perl one
      // (another syntax) and one that can match nothing needs nothing.
      {"/cats?/", Grams({"CAT"})},
      {"bird AND /cats?/", Grams({"BIR", "CAT", "IRD"})},
      {"/x*/", True},
      {"/cats/p", True},
  };
  // ASCII folds alike either way.
  for (const TQVXKTIndexFolding Folding : {kAscii, kSimple})
    for (const auto& C : Cases)
      EXPECT_EQ(QueryOf(C.Expression, false, Folding), C.Want) << C.Expression << " " << int(Folding);
  // Match case changes nothing: the index holds folded bytes.
  EXPECT_EQ(QueryOf("Cat", true), Grams({"CAT"}));
}

// Beyond ASCII, Simple folds each character (to one of another length,
// too), Ascii no byte.
TEST(TrigramQuery, TreesBeyondAsciiFoldByCharacterOrNotAtAll) {
  const struct {
    const char* Term;
    TQVXKTIndexFolding Folding;
    TQVXKTTrigramQuery Want;
  } Cases[] = {
      {"\u00C4rger", kSimple, Grams({"GER", "RGE", "\xA4RG", "\xC3\xA4R"})},
      {"\u00C4rger", kAscii, Grams({"GER", "RGE", "\x84RG", "\xC3\x84R"})},
      {"\u00E4rger", kSimple, Grams({"GER", "RGE", "\xA4RG", "\xC3\xA4R"})},
      // KELVIN SIGN folds to k: three bytes become one.
      {"\u212Aat", kSimple, Grams({"KAT"})},
      {"\u212Aat", kAscii, Grams({"\x84\xAA\x41", "\xAA\x41T", "\xE2\x84\xAA"})},
      // Cyrillic capitals fold to small letters; invalid bytes stay.
      {"\u041C\u0418\u0420", kSimple, Grams({"\xB8\xD1\x80", "\xBC\xD0\xB8", "\xD0\xB8\xD1", "\xD0\xBC\xD0"})},
      {"\xFFx\xC3", kSimple, Grams({"\xFFX\xC3"})},
      // The runs of a wildcard term fold as terms do.
      {"\u00C4r*GER", kSimple, Grams({"GER", "\xC3\xA4R"})},
  };
  // As a phrase: a bare word takes no byte from 128 to 191 in every text
  // model.
  for (const auto& C : Cases)
    EXPECT_EQ(QueryOf("\"" + std::string(C.Term) + "\"", false, C.Folding), C.Want) << C.Term << " " << int(C.Folding);
}

// Bad code bounds nothing it could be trusted for: it is refused with the
// fold's error instead of read as "any file".
TEST(TrigramQuery, BadCodeIsRefusedWithTheFoldsError) {
  for (const qvx::testing::TBadCode& Case : qvx::testing::BadCodes()) {
    const qvx::testing::TBadSegment Code(Case);
    EXPECT_EQ(qvx::testing::RefusalOf([&] { QVXKTTrigramQueryOf(Code); }), Case.Message) << Case.Name;
  }
  EXPECT_EQ(QVXKTTrigramQueryOf(TSegment()), TQVXKTTrigramQuery());
}

TEST(TrigramQuery, AGramIsItsThreeFoldedBytesFirstHighest) {
  EXPECT_EQ(QVXKTGramOf("CAT"), 0x434154U);
  EXPECT_EQ(QVXKTGramOf(std::string("A\xE9\0", 3)), 0x41E900U);
  EXPECT_EQ(QVXKTGramOf("\xFF\xFF\xFF"), 0xFFFFFFU);
  EXPECT_GT(QVXKTAnyQueryGram, 0xFFFFFFU);
}

// ---------------------------------------------------------------------------
// Generated expressions and texts.

// What the generated words and texts are made of, for one folding: for
// Ascii, ASCII and single bytes beyond it; for Simple, whole characters
// with other cases (KELVIN SIGN among them), cut sequences and bytes no
// sequence begins with, and the other cases to swap in.
struct TAlphabet {
  TQVXKTIndexFolding Folding;
  std::vector<std::string> Letters;
  std::vector<std::string> Fill;
  std::vector<std::pair<std::string, std::string>> OtherCase;
};

const TAlphabet kAlphabets[] = {
    {kAscii, {"a", "b", "c", "A", "B", "\xE9", "\xC9"}, {" ", "\n", "a", "B", "\xE9", "."}, {}},
    {kSimple,
     {"a", "b", "k", "A", "B", "\xC3\xA4", "\xC3\x84", "\xD0\xBA", "\xD0\x9A", "\xE2\x84\xAA", "\xFF"},
     {" ", "\n", "a", "K", "\xC3\xA4", ".", "\xE2\x84", "\xC0", "\xE2\x80\x94"},
     {{"\xC3\xA4", "\xC3\x84"},
      {"\xC3\x84", "\xC3\xA4"},
      {"\xD0\xBA", "\xD0\x9A"},
      {"\xD0\x9A", "\xD0\xBA"},
      {"k", "\xE2\x84\xAA"},
      {"K", "\xE2\x84\xAA"},
      {"\xE2\x84\xAA", "k"}}},
};

std::string Word(std::mt19937& Rng, const TAlphabet& A, bool Wildcards) {
  std::string W;
  const int N = 1 + static_cast<int>(Rng() % 5);
  for (int I = 0; I < N; ++I) {
    if (Wildcards && Rng() % 6 == 0)
      W += Rng() % 2 ? '*' : '?';
    else
      W += A.Letters[Rng() % A.Letters.size()];
  }
  return W;
}

std::string Expression(std::mt19937& Rng, const TAlphabet& A, int Depth) {
  if (Depth == 0 || Rng() % 3 == 0) {
    if (Rng() % 5 == 0) return "\"" + Word(Rng, A, false) + " " + Word(Rng, A, false) + "\"";
    // A bare word takes no byte from 128 to 191 in every text model; a
    // phrase of one word is the same term.
    return A.Folding == kSimple ? "\"" + Word(Rng, A, true) + "\"" : Word(Rng, A, true);
  }
  const char* const Ops[] = {" AND ", " OR ", " NEAR ", " | ", " -"};
  switch (Rng() % 7) {
    case 0: return "NOT " + Expression(Rng, A, Depth - 1);
    case 1: return "(" + Expression(Rng, A, Depth - 1) + ")";
    default: return Expression(Rng, A, Depth - 1) + Ops[Rng() % std::size(Ops)] + Expression(Rng, A, Depth - 1);
  }
}

// A piece with some of its letters in another case.
std::string OtherCases(std::mt19937& Rng, const TAlphabet& A, std::string P) {
  for (char& C : P)
    if (Rng() % 3 == 0 && C >= 'A' && C <= 'z' && (C <= 'Z' || C >= 'a')) C ^= 0x20;
  for (const auto& [From, To] : A.OtherCase)
    for (size_t At = P.find(From); At != std::string::npos; At = P.find(From, At + 1))
      if (Rng() % 2 == 0) P.replace(At, From.size(), To);
  return P;
}

std::string Text(std::mt19937& Rng, const TAlphabet& A, const std::vector<std::string>& Pieces) {
  std::string T;
  const int N = static_cast<int>(Rng() % 8);
  for (int I = 0; I < N; ++I) {
    if (!Pieces.empty() && Rng() % 2)
      T += OtherCases(Rng, A, Pieces[Rng() % Pieces.size()]);
    else
      T += Rng() % 7 == 6 ? std::string(1, '\0') : A.Fill[Rng() % A.Fill.size()];
  }
  return T;
}

// A new executor for each text, so nothing carries over from one run to the next. DecideOnly will
// do because only the yes or no is used.
bool EngineFinds(const TSegment& Code, const std::string& Text, bool MatchCase, bool WholeWords) {
  TQVXRefineExecuter E;
  E.DecideOnly = true;
  E.MatchCase = MatchCase;
  E.WholeWordsOnly = WholeWords;
  E.NearestLength = 6;
  TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  return E.ExecuteCodeByStream(Code, Stream);
}

// One segment's postings, as the index builds and stores them, in memory:
// the files spread over three shards, as over three reading threads.
struct TPostingsTable {
  TQVXKTPostingsBuilder Postings;
  TQVXKTPostingsBuilder::TShard* Shards[3] = {&Postings.NewShard(), &Postings.NewShard(), &Postings.NewShard()};
  TQVXKTTrigramDocumentBuilder Builder;
  std::vector<uint32_t> Grams;
  uint32_t Last = 0;
  void Add(uint32_t Id, const std::string& Text, TQVXKTIndexFolding Folding) {
    Builder.Build(Text, Grams, Folding);
    Shards[Id % 3]->Add(Id, Grams);
    Last = std::max(Last, Id);
  }
  // Once: the builder is empty after.
  std::set<int64_t> Match(const TQVXKTTrigramQuery& Query) {
    std::map<uint32_t, TQVXKTIdSet> Read;
    std::vector<TQVXKTPostingView> Views;
    for (const TQVXKTPostingBucket& Bucket : Postings.Finish(3)) {
      EXPECT_TRUE(QVXKTReadBucket(Bucket.Blob, Bucket.Number, Views));
      for (const TQVXKTPostingView& P : Views) {
        roaring_bitmap_s* B = QVXKTReadPostingBlob(P.Ids);
        EXPECT_NE(B, nullptr);
        Read.emplace(P.Gram, TQVXKTIdSet(B));
      }
    }
    const TQVXKTIdSet All(roaring_bitmap_from_range(1, uint64_t(Last) + 1, 1));
    const TQVXKTIdSet Ids = QVXKTEvaluatePostings(
        Query,
        [&](uint32_t Gram) -> const roaring_bitmap_s* {
          const auto It = Read.find(Gram);
          return It != Read.end() ? It->second.Bitmap() : nullptr;
        },
        All.Bitmap());
    std::set<int64_t> Out;
    Ids.ForEach([&](int64_t Id) { return Out.insert(Id), true; });
    EXPECT_EQ(static_cast<int64_t>(Out.size()), Ids.Count());
    for (const int64_t Id : Out) EXPECT_TRUE(Ids.Contains(Id));
    return Out;
  }
};

// A file's grams hold each trigram of its text once: the fast builder
// against the plain set.
TEST(TrigramQuery, GramsHoldEachTrigramOfTheTextOnce) {
  std::mt19937 Rng(7);
  TQVXKTTrigramDocumentBuilder Builder;
  auto Check = [&](const std::string& Text, TQVXKTIndexFolding Folding) {
    std::vector<uint32_t> Grams{1, 2, 3};  // cleared by the builder
    Builder.Build(Text, Grams, Folding);
    std::unordered_multiset<uint32_t> Got(Grams.begin(), Grams.end());
    std::unordered_set<uint32_t> Want;
    for (const std::string& T : QVXKTTextTrigrams(Text, Folding)) Want.insert(QVXKTGramOf(T));
    EXPECT_EQ(Got.size(), Want.size()) << Text;
    EXPECT_EQ(std::unordered_set<uint32_t>(Got.begin(), Got.end()), Want) << Text;
  };
  // Characters that fold to others of the same length, a longer or a
  // shorter one, or to ASCII; cut sequences; random bytes.
  const char* const Pieces[] = {"a",
                                "A",
                                "b",
                                "B",
                                "\"",
                                "" /* NUL */,
                                " ",
                                "\xC3\x84",
                                "\xC3\xA4",
                                "\xE2\x84\xAA",
                                "\xC8\xBA",
                                "\xD0\x9C",
                                "\xF0\x90\x90\x80",
                                "\xE2\x84"};
  for (int Round = 0; Round < 600; ++Round) {
    const TQVXKTIndexFolding Folding = Round % 2 ? kAscii : kSimple;
    std::string Text;
    const int N = static_cast<int>(Rng() % 200);
    for (int I = 0; I < N; ++I) {
      if (Rng() % 4 == 0) {
        Text += static_cast<char>(Rng() % 256);
      } else {
        const char* P = Pieces[Rng() % std::size(Pieces)];
        Text += *P == '\0' ? std::string(1, '\0') : std::string(P);
      }
    }
    Check(Text, Folding);
  }
  // The builder takes eight ASCII bytes at a time: a character beyond
  // ASCII (one that folds, one that does not, a cut one) at each place of
  // such a block, after a window of one or two bytes, and a gram repeated
  // inside one block.
  const std::string Ascii = "xYzAbCdEfGhIjKlMnOpQrStUvWxYz0123456789";
  for (const char* Odd : {"\xC3\x84", "\xE2\x82\xAC", "\xE2\x84", "\xFF"})
    for (size_t At = 0; At <= 18; ++At)
      for (const TQVXKTIndexFolding Folding : {kSimple, kAscii}) {
        Check(Ascii.substr(0, At) + Odd + Ascii.substr(At), Folding);
        Check(Odd + Ascii.substr(0, At), Folding);
      }
  Check(std::string(40, 'a') + "aAaA" + std::string(9, 'b'), kSimple);
}

// The engine is the judge: a text it finds must never be ruled out; and
// the postings answer each tree exactly as the plain evaluation does.
TEST(TrigramQuery, NeverRulesOutWhatTheEngineFinds) {
  for (const TAlphabet& A : kAlphabets) {
    SCOPED_TRACE("folding " + std::to_string(int(A.Folding)));
    std::mt19937 Rng(20241223);
    int Found = 0, RuledOut = 0;
    for (int Round = 0; Round < 400; ++Round) {
      const std::string Expr = Expression(Rng, A, 3);
      const bool MatchCase = Rng() % 2;
      TQVXRefine Refine(nullptr);
      Refine.SetMatchCase(MatchCase);
      if (!Refine.ParseTemplate(Expr)) continue;
      const TSegment& Code = *Refine.Code();
      const TQVXKTTrigramQuery Query = QVXKTTrigramQueryOf(Code, A.Folding);
      // Pieces of the expression's own terms make hits likely.
      std::vector<std::string> Pieces;
      for (int32_t I = 0; I < Code.Count(); ++I) {
        if (const auto* T = std::get_if<std::string>(Code.CodeAt(I))) Pieces.push_back(*T);
      }
      TPostingsTable Table;
      std::set<int64_t> Want;
      for (int K = 0; K < 12; ++K) {
        const std::string T = Text(Rng, A, Pieces);
        const bool Holds = QVXKTTrigramQueryHolds(Query, QVXKTTextTrigrams(T, A.Folding));
        const bool WholeWords = Rng() % 3 == 0;
        if (EngineFinds(Code, T, MatchCase, WholeWords)) {
          ++Found;
          ASSERT_TRUE(Holds) << "expression '" << Expr << "' match case " << MatchCase << " text '" << T << "'";
        } else if (!Holds) {
          ++RuledOut;
        }
        Table.Add(static_cast<uint32_t>(K + 1), T, A.Folding);
        if (Holds) Want.insert(K + 1);
      }
      if (Query.Kind != TKind::True) {
        EXPECT_EQ(Table.Match(Query), Want) << Expr;
      }
    }
    // The generator reaches both sides.
    EXPECT_GT(Found, 200);
    EXPECT_GT(RuledOut, 200);
  }
}

}  // namespace
}  // namespace qvx
