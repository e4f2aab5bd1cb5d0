// Regular-expression terms (QVX_OP_REGEX under RE2, QVX_OP_PERL_REGEX
// under PCRE2): what their hits are in memory and in a stream, under the
// engine's whole-word, whole-line and case rules; how the language writes
// and reads them; what a bad pattern and a runaway one give; and that code
// holding them saves and loads as its bytes.
#include <qvx/engine/QVXBaseRefine.h>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/engine/RegexTerm.h>
#include <qvx/engine/internal/RegexMatcher.h>
#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/SomeLineExpression.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"

using namespace qvx;
using qvx::testing::TByteStream;

namespace {

using THits = std::vector<std::pair<int64_t, int64_t>>;  // offset, length

THits HitsOf(const TQVXRefineDetail& Detail) {
  THits Hits;
  if (Detail.empty()) return Hits;
  for (const TQVXRefineDetailPositionItem& P : Detail[0].Positions) Hits.push_back({P.Position, P.Length});
  return Hits;
}

struct TRegexCase {
  const char* Name;
  int32_t Opcode;
  std::string Pattern;
  std::string Text;
  THits Expected;
  bool MatchCase = true;
  bool WholeWords = false;
  bool WholeLines = false;
};

TEST(RegexTerm, HitsAreTheMatchesInMemoryAndInAStream) {
  const TRegexCase Cases[] = {
      {"class", QVX_OP_REGEX, "k[mz]alloc", "kmalloc kzalloc kcalloc", {{0, 7}, {8, 7}}},
      {"RE2 is leftmost-longest, as grep -E", QVX_OP_REGEX, "a|ab", "ab", {{0, 2}}},
      {"PCRE2 is leftmost-first, as grep -P", QVX_OP_PERL_REGEX, "a|ab", "ab", {{0, 1}}},
      {"no match holds a line feed", QVX_OP_REGEX, "a\\sb", "a\nb a b", {{4, 3}}},
      {"a negated class stops at the line's end", QVX_OP_REGEX, "[^x]+", "ab\ncd", {{0, 2}, {3, 2}}},
      {"nor under PCRE2", QVX_OP_PERL_REGEX, "a\\s+b", "a\n\nb a  b", {{5, 4}}},
      {"PCRE2 seeks again inside the line", QVX_OP_PERL_REGEX, "a[\\s\\S]*", "xa\nb", {{1, 1}}},
      {"^ at every line's start", QVX_OP_REGEX, "^b", "ab\nba", {{3, 1}}},
      {"$ at every line's end", QVX_OP_PERL_REGEX, "a$", "ba\nab", {{1, 1}}},
      // A pattern with a literal prefix is searched from the prefix's
      // places, which keep the text before them as context.
      {"a prefix's place after ^", QVX_OP_REGEX, "^#incl[a-z]+", "x#include\n#include", {{10, 8}}},
      {"a prefix's place after \\b", QVX_OP_REGEX, "\\bfoo\\w*", "xfoobar foobaz", {{8, 6}}},
      {"a prefix in a line where the rest fails",
       QVX_OP_REGEX,
       "kmalloc.*GFP",
       "kmalloc x\nGFP kmalloc GFP",
       {{14, 11}}},
      {"matches do not overlap", QVX_OP_REGEX, "aa", "aaaaa", {{0, 2}, {2, 2}}},
      {"an empty match is a hit once a line",
       QVX_OP_REGEX,
       "x*",
       "ab\nxx\n\nax",
       {{0, 0}, {3, 2}, {6, 0}, {7, 0}, {8, 1}}},
      {"a line of stray bytes has its own", QVX_OP_REGEX, "x*", "xx\n\x9c\x90", {{0, 2}, {3, 0}}},
      {"none after the last line feed", QVX_OP_REGEX, "x*", "a\n", {{0, 0}}},
      {"none in the empty text", QVX_OP_PERL_REGEX, "", "", {}},
      {"whole words by the engine's rule",
       QVX_OP_REGEX,
       "foo\\w*",
       "foobar xfoo foo_ foo-x",
       {{0, 6}, {12, 4}, {17, 3}},
       true,
       true},
      {"a word character beyond ASCII bounds a word", QVX_OP_REGEX, "na", "naïve na", {{7, 2}}, true, true},
      // RE2's \\b and \\w know ASCII alone, PCRE2's (with UCP) Unicode's;
      // -w is the engine's rule under both.
      {"RE2's \\b is ASCII's", QVX_OP_REGEX, "\\bu8", "\u4E2Du8", {{3, 2}}},
      {"PCRE2's \\b is Unicode's", QVX_OP_PERL_REGEX, "\\bu8", "\u4E2Du8", {}},
      {"-w is the engine's rule", QVX_OP_REGEX, "u8", "\u4E2Du8 u8", {{6, 2}}, true, true},
      {"whole lines", QVX_OP_REGEX, "fo+", "foo\nfoox\nfo", {{0, 3}, {9, 2}}, true, false, true},
      {"whole lines under PCRE2, as grep -P -x",
       QVX_OP_PERL_REGEX,
       "a|ab",
       "ab\na",
       {{0, 2}, {3, 1}},
       true,
       false,
       true},
      {"case folded", QVX_OP_REGEX, "ABC", "abc ABC", {{0, 3}, {4, 3}}, false},
      {"case kept", QVX_OP_REGEX, "ABC", "abc ABC", {{4, 3}}, true},
      {"look-around under PCRE2", QVX_OP_PERL_REGEX, "(?<=x)y", "y xy", {{3, 1}}},
      {"back-references under PCRE2", QVX_OP_PERL_REGEX, "(a)\\1", "a aa", {{2, 2}}},
  };
  for (const TRegexCase& C : Cases) {
    TSegment Code;
    Code.AddCodes({C.Opcode, C.Pattern});
    auto Configure = [&C](TQVXRefineExecuter& E) {
      E.MatchCase = C.MatchCase;
      E.WholeWordsOnly = C.WholeWords;
      E.WholeLinesOnly = C.WholeLines;
    };
    TQVXRefineExecuter Memory;
    Configure(Memory);
    EXPECT_EQ(Memory.ExecuteCode(Code, C.Text), !C.Expected.empty()) << C.Name;
    EXPECT_EQ(HitsOf(Memory.Detail), C.Expected) << C.Name;
    ASSERT_EQ(Memory.Detail.size(), 1u) << C.Name;
    EXPECT_TRUE(Memory.Detail[0].Regex && !Memory.Detail[0].Wildcard()) << C.Name;

    TByteStream Bytes(C.Text);
    TQVXRefineExecuter Streamed;
    Configure(Streamed);
    EXPECT_EQ(Streamed.ExecuteCodeByStream(Code, Bytes), !C.Expected.empty()) << C.Name;
    EXPECT_EQ(HitsOf(Streamed.Detail), C.Expected) << C.Name;

    // NEAR's paths, with and without the detail.
    TSegment Near;
    Near.AddCodes({C.Opcode, C.Pattern, C.Opcode, C.Pattern, QVX_OP_NEAR});
    TQVXRefineExecuter Decide;
    Configure(Decide);
    Decide.DecideOnly = true;
    EXPECT_EQ(Decide.ExecuteCode(Near, C.Text), !C.Expected.empty()) << C.Name;
  }
}

// A stream not in memory is searched a window of lines at a time: over a
// text of many windows, with lines long and short and a line that spans
// windows, the hits are those found in memory.
// A pattern whose every match holds some string, but begins with none, is
// searched where that string stands (in either ASCII case) and run only on
// its lines: over random texts it finds, line by line, what RE2 finds on
// each line by itself.
TEST(RegexTerm, AStringEveryMatchHoldsIsSearchedFirstAndNothingIsMissed) {
  static const std::string Pieces[] = {"_ops", "_OPS", "_Ops", "abc", "ABC", "zz", "x", "y", "9", " ", "\n", "\n"};
  const char* Patterns[] = {"[a-z]+_ops", "[0-9]*abc[0-9]*", "(x|y)+zz", "[xy]_ops|[0-9]_ops", "^[a-z]*abc"};
  std::mt19937 Random(20270103);
  int Found = 0;
  for (int Round = 0; Round < 3000; ++Round) {
    std::string Text;
    for (size_t I = Random() % 40; I > 0; --I) Text += Pieces[Random() % std::size(Pieces)];
    const std::string Pattern = Patterns[Random() % std::size(Patterns)];
    TQVXKTRegexOptions Options;
    Options.MatchCase = Random() % 2 == 0;
    const TQVXKTRegexMatcher Matcher(Pattern, Options);
    THits Got;
    for (size_t From = 0, Start = 0, Length = 0; Matcher.Find(Text, From, Start, Length);
         From = Start + std::max<size_t>(Length, 1))
      Got.push_back({static_cast<int64_t>(Start), static_cast<int64_t>(Length)});
    RE2::Options O;
    O.set_longest_match(true);
    O.set_case_sensitive(Options.MatchCase);
    const RE2 Re("(?m)" + Pattern, O);
    THits Want;
    for (size_t LineStart = 0; LineStart <= Text.size();) {
      size_t LineEnd = Text.find('\n', LineStart);
      if (LineEnd == std::string::npos) LineEnd = Text.size();
      const re2::StringPiece Whole(Text);
      re2::StringPiece M;
      for (size_t At = LineStart; At <= LineEnd && Re.Match(Whole, At, LineEnd, RE2::UNANCHORED, &M, 1);) {
        const size_t Start = static_cast<size_t>(M.data() - Text.data());
        Want.push_back({static_cast<int64_t>(Start), static_cast<int64_t>(M.size())});
        At = Start + std::max<size_t>(M.size(), 1);
      }
      LineStart = LineEnd + 1;
    }
    Found += !Want.empty();
    ASSERT_EQ(Got, Want) << Pattern << " case " << Options.MatchCase << " in " << ::testing::PrintToString(Text);
  }
  EXPECT_GT(Found, 1000);
}

TEST(RegexTerm, AStreamSearchedByWindowsFindsWhatMemoryFinds) {
  std::mt19937 Random(2027);
  const std::string Pieces[] = {"ab", "b", " ", "\n", "x", "\xc3\xa9", "\n\n"};
  std::string Text;
  while (Text.size() < 400000) Text += Pieces[Random() % std::size(Pieces)];
  Text += std::string(150000, 'a') + "b\nab";  // a line longer than a read
  struct Case {
    int32_t Opcode;
    const char* Pattern;
    bool WholeWords, WholeLines;
  } Cases[] = {{QVX_OP_REGEX, "^ab", false, false},          {QVX_OP_REGEX, "\\bb\\b", false, false},
               {QVX_OP_REGEX, "x*", false, false},           {QVX_OP_REGEX, "b$", false, false},
               {QVX_OP_REGEX, "a+b", true, false},           {QVX_OP_REGEX, "(ab)+", false, true},
               {QVX_OP_PERL_REGEX, "(?<=a)b", false, false}, {QVX_OP_PERL_REGEX, "^$", false, false}};
  for (const Case& C : Cases) {
    TSegment Code;
    Code.AddCodes({C.Opcode, std::string(C.Pattern)});
    TQVXRefineExecuter Memory, Streamed;
    Memory.WholeWordsOnly = Streamed.WholeWordsOnly = C.WholeWords;
    Memory.WholeLinesOnly = Streamed.WholeLinesOnly = C.WholeLines;
    const bool Found = Memory.ExecuteCode(Code, Text);
    TByteStream Bytes(Text);
    EXPECT_EQ(Streamed.ExecuteCodeByStream(Code, Bytes), Found) << C.Pattern;
    EXPECT_GT(HitsOf(Memory.Detail).size(), 10u) << C.Pattern;
    EXPECT_EQ(HitsOf(Streamed.Detail), HitsOf(Memory.Detail)) << C.Pattern;
  }
}

// With match case off a regex folds by its library, a plain term by the
// engine's simple case folding: both are Unicode's, so they agree on the
// characters whose folding is not ASCII's.
TEST(RegexTerm, CaseFoldingAgreesWithThePlainTerms) {
  const std::pair<std::string, std::string> Pairs[] = {
      {"k", "\u212A"},             // KELVIN SIGN folds to k
      {"\u03C3", "\u03A3\u03C2"},  // σ finds Σ and final ς
      {"s", "\u017F"},             // LONG S folds to s
      {"\u00E9t\u00E9", "\u00C9T\u00C9"},
      {"stra\u00DFe", "STRASSE"},  // no simple folding makes ß two letters
      {"\u0131", "I"},             // dotless ı folds to nothing else
  };
  for (const auto& [Term, Text] : Pairs) {
    for (const int32_t Opcode : {QVX_OP_REGEX, QVX_OP_PERL_REGEX}) {
      TSegment Plain, Regex;
      Plain.AddCodes({QVX_OP_TERM, Term});
      Regex.AddCodes({Opcode, Term});
      TQVXRefineExecuter P, R;
      P.MatchCase = R.MatchCase = false;
      const bool PlainFound = P.ExecuteCode(Plain, Text);
      EXPECT_EQ(R.ExecuteCode(Regex, Text), PlainFound) << Term << " in " << Text << " opcode " << Opcode;
      if (PlainFound) EXPECT_EQ(HitsOf(R.Detail), HitsOf(P.Detail)) << Term << " in " << Text;
    }
  }
}

TEST(RegexTerm, TheLanguageReadsAndWritesSlashedTerms) {
  struct Case {
    const char* Expression;
    std::vector<TCodeValue> Code;  // empty: refused
  };
  const Case Cases[] = {
      {"/k[mz]alloc/", {QVX_OP_REGEX, std::string("k[mz]alloc")}},
      {"/a\\/b/", {QVX_OP_REGEX, std::string("a/b")}},
      {"/a\\\\/", {QVX_OP_REGEX, std::string("a\\\\")}},
      {"/\\d+/p", {QVX_OP_PERL_REGEX, std::string("\\d+")}},
      {"ERROR AND /timeout=[0-9]+ms/ AND NOT retry",
       {QVX_OP_TERM, std::string("ERROR"), QVX_OP_REGEX, std::string("timeout=[0-9]+ms"), QVX_OP_AND, QVX_OP_TERM,
        std::string("retry"), QVX_OP_NOT, QVX_OP_AND}},
      {"/k[mz]alloc/ NEAR GFP_ATOMIC",
       {QVX_OP_REGEX, std::string("k[mz]alloc"), QVX_OP_TERM, std::string("GFP_ATOMIC"), QVX_OP_NEAR}},
      {"(/a/|/b/p)", {QVX_OP_REGEX, std::string("a"), QVX_OP_PERL_REGEX, std::string("b"), QVX_OP_OR}},
      {"\"/usr/\"", {QVX_OP_TERM, std::string("/usr/")}},  // a phrase stays a phrase
      {"/x/pq", {}},                                       // the regex, then a word beside it
      {"/abc", {}},
      {"/a\nb/", {}},
      {"a/b", {}},
  };
  for (const Case& C : Cases) {
    TSegment Code;
    TStringList Messages;
    const bool Ok = CompileSearchExpression(C.Expression, Code, &Messages);
    EXPECT_EQ(Ok, !C.Code.empty()) << C.Expression;
    if (!Ok) continue;
    ASSERT_EQ(Code.Count(), static_cast<int32_t>(C.Code.size())) << C.Expression;
    for (int32_t I = 0; I < Code.Count(); ++I)
      EXPECT_EQ(Code.GetCode(I), C.Code[static_cast<size_t>(I)]) << C.Expression << " at " << I;
    // Written back, the code reads as itself (the writer leaves NOT out).
    if (std::find(C.Code.begin(), C.Code.end(), TCodeValue(QVX_OP_NOT)) != C.Code.end()) continue;
    const std::string Written = QVXKTSomeLineExpression(Code);
    TSegment Again;
    ASSERT_TRUE(CompileSearchExpression(Written, Again, nullptr)) << Written;
    ASSERT_EQ(Again.Count(), Code.Count()) << Written;
    for (int32_t I = 0; I < Code.Count(); ++I) EXPECT_EQ(Again.GetCode(I), Code.GetCode(I)) << Written;
  }
  TStringList Messages;
  TSegment Code;
  EXPECT_FALSE(CompileSearchExpression("a AND /abc", Code, &Messages));
  EXPECT_NE(Messages[0].find("needs its closing /"), std::string::npos) << Messages[0];
  EXPECT_EQ(QVXKTWriteTerm("a/b", TQVXKTTermKind::Regex).Text, "/a\\/b/");
  EXPECT_EQ(QVXKTWriteTerm("(?<=a)b", TQVXKTTermKind::Perl).Text, "/(?<=a)b/p");
  EXPECT_TRUE(QVXKTWriteTerm("a\\", TQVXKTTermKind::Regex).Failed());
  EXPECT_TRUE(QVXKTWriteTerm("a\nb", TQVXKTTermKind::Regex).Failed());
}

// A pattern that does not compile is refused as a syntax error is, with
// the library's message and the column; one that backtracks without end
// stops at PCRE2's match limit with an error, not a hang.
TEST(RegexTerm, BadAndRunawayPatternsAreErrors) {
  EXPECT_EQ(QVXKTRegexError("k[mz]alloc", {}), "");
  EXPECT_EQ(QVXKTRegexError("a(b", {}), "missing ): a(b at column 1");
  EXPECT_NE(QVXKTRegexError("(?<=a)b", {}).find("invalid perl operator: (?<"), std::string::npos);
  EXPECT_EQ(QVXKTRegexError("(?<=a)b", {true, TQVXKTTextKind::Utf8, TQVXKTRegexDialect::Pcre}), "");
  EXPECT_NE(QVXKTRegexError("a(b", {true, TQVXKTTextKind::Utf8, TQVXKTRegexDialect::Pcre}).find("at column 4"),
            std::string::npos);

  TQVXRefine Refine(nullptr);
  EXPECT_FALSE(Refine.ParseTemplate("x AND /a[b/"));
  ASSERT_EQ(Refine.Messages()->Count(), 1);
  EXPECT_EQ(Refine.Messages()->Get(0), "regular expression /a[b/: missing ]: [b at column 2");

  Refine.SetTemplate("/(a+)+$/p");
  EXPECT_TRUE(Refine.ParseTemplate(Refine.Template()));
  EXPECT_FALSE(Refine.SearchTemplate(std::string(40, 'a') + "b"));
  EXPECT_NE(Refine.LastSearchError().find("match limit"), std::string::npos) << Refine.LastSearchError();
}

// Under a single-byte model with match case off the plain terms are
// compiled upper-cased, the regex as written: \w upper-cased would be \W.
TEST(RegexTerm, ASingleByteSearchKeepsThePatternAsWritten) {
  TQVXRefine Refine(nullptr);
  Refine.SetTextModel("ISO-8859-1");
  Refine.SetMatchCase(false);
  Refine.SetTemplate("abc AND /\\w+x/");
  ASSERT_TRUE(Refine.ParseTemplate(Refine.Template()));
  EXPECT_EQ(Refine.Code()->GetCode(1), TCodeValue(std::string("ABC")));
  EXPECT_EQ(Refine.Code()->GetCode(3), TCodeValue(std::string("\\w+x")));
  EXPECT_TRUE(Refine.SearchTemplate("abc zzX"));
}

// A segment holding both kinds of regex, as the filer saves it: REGEX "a.b"
// PERL_REGEX "x+" OR. It loads as those values, runs, and saves as the
// same bytes; code saved before regexes existed holds neither opcode and
// runs as it did (LiteralTermTest holds such a segment).
TEST(RegexTerm, ASegmentWithRegexesSavesAndLoadsAsItsBytes) {
  const unsigned char Saved[] = {1, 2, 6, 6, 3, 'a', '.', 'b', 2, 7, 6, 2, 'x', '+', 2, 2, 0};
  TMemoryStream In;
  In.WriteBuffer(Saved, sizeof Saved);
  In.SetPosition(0);
  TReader Reader(In);
  TSegment Code;
  ASSERT_TRUE(Code.Load(Reader));
  const std::vector<TCodeValue> Expected = {QVX_OP_REGEX, std::string("a.b"), QVX_OP_PERL_REGEX, std::string("x+"),
                                            QVX_OP_OR};
  ASSERT_EQ(Code.Count(), static_cast<int32_t>(Expected.size()));
  for (int32_t I = 0; I < Code.Count(); ++I) EXPECT_EQ(Code.GetCode(I), Expected[static_cast<size_t>(I)]) << I;
  TQVXRefineExecuter E;
  EXPECT_TRUE(E.ExecuteCode(Code, "one axb"));
  EXPECT_FALSE(E.ExecuteCode(Code, "one ab"));
  TMemoryStream Out;
  TWriter Writer(Out);
  ASSERT_TRUE(Code.Save(Writer));
  EXPECT_EQ(Out.DataString(), std::string(reinterpret_cast<const char*>(Saved), sizeof Saved));
}

}  // namespace
