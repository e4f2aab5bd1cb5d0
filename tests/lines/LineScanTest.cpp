#include <qvx/lines/LineScan.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/language/CountedTerms.h>
#include <qvx/language/PresenceAnswer.h>
#include <qvx/lines/LineQuery.h>
#include <qvx/lines/MatchingLines.h>
#include <qvx/platform/Stream.h>

#include "support/LineRecorder.h"

namespace qvx {
namespace {

struct TCase {
  std::string Expression;
  bool MatchCase = false, WholeWords = false;
  TQVXKTLineSettings Settings;
  int Limit = -1;
  bool WholeLines = false;
};

struct TCompiled {
  TQVXRefine Refine{nullptr};
  TCompiled(const std::string& Expression, bool MatchCase, bool WholeWords) {
    Refine.SetMatchCase(MatchCase);
    Refine.SetWholeWordsOnly(WholeWords);
    EXPECT_TRUE(Refine.ParseTemplate(Expression)) << Expression;
  }
  const TSegment& Code() const { return *Refine.Code(); }
};

// What the reference reports: the detail's counted hits, then the lines
// that hold them.
std::string Reference(const TCase& C, const std::string& Text, std::vector<bool>* Present = nullptr,
                      bool* Holds = nullptr) {
  const TCompiled Compiled(C.Expression, C.MatchCase, C.WholeWords);
  TQVXKTLineQueryOptions Options;
  Options.MatchCase = C.MatchCase;
  Options.WholeWordsOnly = C.WholeWords;
  Options.WholeLinesOnly = C.WholeLines;
  const TQVXKTLineQuery Query(Compiled.Code(), Compiled.Code(), false, Options);
  TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  TQVXKTTextHits Found = Query.Search(Stream);
  if (Holds != nullptr) {
    TQVXRefineExecuter Executer;
    TQVXKTLineSearch{Compiled.Code(),     C.MatchCase,          C.WholeWords, 50,
                     QVXKTDefaultMaxHits, TQVXKTTextKind::Utf8, C.WholeLines}
        .Configure(Executer);
    *Holds = Executer.ExecuteCodeByStream(Compiled.Code(), Stream);
  }
  if (Present != nullptr)
    for (const TQVXRefineDetailItem& Item : Found.Detail) Present->push_back(!Item.Positions.empty());
  TRecorder R;
  R.Limit = C.Limit;
  QVXKTMatchingLines(Text.data(), static_cast<int64_t>(Text.size()), Found.Hits, C.Settings, R);
  return R.Out;
}

// What the scan reports, fed in blocks that end at Cuts.
std::string Scanned(const TCase& C, const std::string& Text, const std::vector<size_t>& Cuts,
                    std::vector<bool>* Present = nullptr, int64_t LongLine = int64_t(4) << 20) {
  const TCompiled Compiled(C.Expression, C.MatchCase, C.WholeWords);
  TQVXKTLineScanOptions Options;
  Options.Terms = {C.MatchCase, C.WholeWords, TQVXKTTextKind::Utf8, C.WholeLines};
  Options.Presence = Present != nullptr;
  Options.LongLine = LongLine;
  TRecorder R;
  R.Limit = C.Limit;
  TQVXKTLineScan Scan(Compiled.Code(), QVXKTCountedTerms(Compiled.Code()), Options, C.Settings, R);
  size_t From = 0;
  for (size_t Cut : Cuts) {
    if (!Scan.Feed(Text.data() + From, static_cast<int64_t>(Cut - From))) break;
    From = Cut;
  }
  if (!Scan.Stopped()) Scan.Feed(Text.data() + From, static_cast<int64_t>(Text.size() - From));
  Scan.Finish();
  if (Present != nullptr) *Present = Scan.Present();
  return R.Out;
}

TQVXKTLineSettings Settings(int64_t Before, int64_t After, bool Breaks, bool Count = false, bool Only = false,
                            int64_t MaxShown = QVXKTMaxShownLine, bool Invert = false, int64_t MaxCount = -1) {
  TQVXKTLineSettings S;
  S.Invert = Invert;
  S.MaxCount = MaxCount;
  S.Before = Before;
  S.After = After;
  S.Breaks = Breaks;
  S.Count = Count;
  S.OnlyMatching = Only;
  S.MaxShown = MaxShown;
  return S;
}

// The scan reports what the detail and the line reading report, on every
// cut of the text into blocks: a table of the outputs' cases over texts
// whose lines end in line feeds or carriage returns or not at all, with
// the blocks cut at every offset.
TEST(LineScanTest, EveryCutReportsWhatTheDetailReports) {
  const std::vector<std::string> Texts = {"a hit\nb\nc\nd\ne hit hit\nf\n",
                                          "h?t *\nhit\n*h?t*",
                                          "hit\r\nno\r\nhit",
                                          "\n\nhit\n\n",
                                          "xhit hitx hit\nHIT\n",
                                          "no\nnothing\n",
                                          "",
                                          "hit"};
  const std::vector<TCase> Cases = {
      {"hit"},
      {"hit", true},
      {"hit", false, true},
      {"hit OR b", false, false, Settings(1, 1, true)},
      {"hit AND NOT d", false, false, Settings(2, 0, true)},
      {"hi*", false, false, Settings(0, 2, false)},
      {R"("h\?t" OR "\*")", false, false, Settings(1, 0, true)},
      // Whole lines: only a line that is the hit, its \r its own.
      {"hit", false, false, Settings(1, 0, true), -1, true},
      {"hit OR no OR \"hit hit\"", true, false, Settings(0, 0, false), -1, true},
      {"h* AND NOT nothing", false, false, Settings(0, 0, false, true), -1, true},
      {"hit", false, false, Settings(0, 0, false, true)},
      {"hit OR hit", false, false, Settings(0, 0, false, false, true)},
      {"hit", false, false, Settings(1, 1, true), 3},
      {"NOT nothing"},
      {"hit", false, false, Settings(0, 0, false, false, false, 3)},
      // The lines without a hit, and a bound on the lines selected.
      {"hit", false, false, Settings(1, 1, true, false, false, QVXKTMaxShownLine, true)},
      {"hit OR b", false, false, Settings(0, 0, false, true, false, QVXKTMaxShownLine, true)},
      {"hit", false, false, Settings(0, 0, false, false, true, QVXKTMaxShownLine, true)},
      {"hit", false, false, Settings(2, 0, true, false, false, 3, true, 2)},
      {"hit", false, false, Settings(0, 2, true, false, false, QVXKTMaxShownLine, false, 1)},
      {"hit", false, false, Settings(0, 0, false, true, false, QVXKTMaxShownLine, true, 1)},
      {"hit", false, false, Settings(1, 1, true, false, false, QVXKTMaxShownLine, false, 0)},
      {"hit", false, false, Settings(0, 0, false, true, false, QVXKTMaxShownLine, false, 1)},
      // Regular expressions, empty matches among them: ^$ on an empty line,
      // t$ and $ at a line's end, x* once in every line.
      {"/h.t/", false, false, Settings(1, 0, true)},
      {"/^$/ OR /t$/"},
      {"/$/", false, false, Settings(0, 0, false, false, true)},
      {"/x*/", false, false, Settings(0, 0, false, true)},
      {"/[a-z]+/", true, true, Settings(0, 0, false, false, true)},
      {"/hit( hit)?/", false, false, Settings(0, 1, true), -1, true},
  };
  for (const std::string& Text : Texts)
    for (const TCase& C : Cases) {
      const std::string Want = Reference(C, Text);
      for (size_t Cut = 0; Cut <= Text.size(); ++Cut)
        ASSERT_EQ(Scanned(C, Text, {Cut}), Want) << C.Expression << " over \"" << Text << "\" cut at " << Cut;
      std::vector<size_t> Bytes;
      for (size_t I = 1; I < Text.size(); ++I) Bytes.push_back(I);
      ASSERT_EQ(Scanned(C, Text, Bytes), Want) << C.Expression << " over \"" << Text << "\" a byte at a time";
      // Lines of more than 2 bytes searched in a temporary file.
      ASSERT_EQ(Scanned(C, Text, Bytes, nullptr, 2), Want) << C.Expression << " over \"" << Text << "\" spilled";
    }
}

// Random texts of few letters, many short lines and some long ones, cut
// into random blocks, under random expressions and settings: the scan
// agrees with the reference, and tells which terms occur as the detail does,
// so that an expression without NEAR is decided from that as the executor
// decides it.
TEST(LineScanTest, RandomTextsAgreeWithTheReference) {
  std::mt19937 Random(20270103);
  const std::vector<std::string> Expressions = {"ab",
                                                "a OR b",
                                                "ab AND NOT ba",
                                                "a* OR \"b a\"",
                                                "NOT b",
                                                "ba NEAR ab",
                                                "\xc3\xa9",
                                                "A OR AB OR ab",
                                                "b AND ab",
                                                "NOT (a OR b)",
                                                "/a+b/",
                                                "/^a|b$/",
                                                "/x*/ AND NOT a",
                                                "/b?/ OR ab",
                                                "/[^ ]+/",
                                                "/\\bab/ NEAR b"};
  const std::string Letters[] = {"a", "b", "A", " ", "\n", "\r", "\xc3\xa9", "\xc3", "\x9c"};
  for (int Round = 0; Round < 400; ++Round) {
    std::string Text;
    const int Length = static_cast<int>(Random() % 200);
    for (int I = 0; I < Length; ++I) Text += Letters[Random() % std::size(Letters)];
    TCase C;
    C.Expression = Expressions[Random() % Expressions.size()];
    C.MatchCase = Random() % 2 == 0;
    C.WholeWords = Random() % 3 == 0;
    C.Settings = Settings(Random() % 3, Random() % 3, Random() % 2 == 0, Random() % 5 == 0, Random() % 5 == 0,
                          Random() % 3 == 0 ? 4 : QVXKTMaxShownLine, Random() % 4 == 0,
                          Random() % 4 == 0 ? static_cast<int64_t>(Random() % 4) : -1);
    C.Limit = Random() % 4 == 0 ? static_cast<int>(Random() % 5 + 1) : -1;
    C.WholeLines = Random() % 4 == 0;
    std::vector<size_t> Cuts;
    for (size_t At = Random() % 16; At < Text.size(); At += Random() % 16 + 1) Cuts.push_back(At);
    std::vector<bool> Want, Got;
    bool Holds = false;
    const std::string Expected = Reference(C, Text, &Want, &Holds);
    const int64_t LongLine = Random() % 3 == 0 ? static_cast<int64_t>(Random() % 8) : int64_t(4) << 20;
    ASSERT_EQ(Scanned(C, Text, Cuts, &Got, LongLine), Expected)
        << C.Expression << " case " << C.MatchCase << " words " << C.WholeWords << " lines " << C.WholeLines
        << " long line " << LongLine << " over \"" << Text << "\"";
    // What occurs past a bound is not looked for.
    if (C.Limit >= 0 || C.Settings.MaxCount >= 0) continue;
    EXPECT_EQ(Got, Want) << C.Expression << " over \"" << Text << "\"";
    const TCompiled Compiled(C.Expression, C.MatchCase, C.WholeWords);
    if (QVXKTPresenceDecides(Compiled.Code()))
      EXPECT_EQ(QVXKTPresenceAnswer(Compiled.Code(), Got), Holds) << C.Expression << " over \"" << Text << "\"";
  }
}

// Terms that may match across a line feed, or match nothing at all (where
// a line's start would count as the text's), are not scanned; the rest are.
TEST(LineScanTest, ServesTermsThatStayInsideALine) {
  const struct {
    const char* Expression;
    bool Serves;
  } Cases[] = {{"hit", true},
               {"a* AND NOT \"b c\"", true},
               {"a?b", false},
               {"x OR NOT a?", false},
               {"x OR *", false},
               // A literal's ? and * are themselves: only a line feed keeps one out.
               {R"("a\?b")", true},
               {R"("\*")", true},
               {"\"a\\?\nb\"", false},
               // A regex stays in its line, but not where it asks for the text's edges or looks behind.
               {"/a.*b/ OR /^x*$/", true},
               {"/\\Aa/", false},
               {"/(?-m:^a)/", false},
               {"/(?i:a)/", true},
               {"/(?<=a)b/p", false}};
  for (const auto& C : Cases)
    EXPECT_EQ(TQVXKTLineScan::Serves(TCompiled(C.Expression, false, false).Code()), C.Serves) << C.Expression;
}

// Which expressions the terms' presence decides, and which their first hit.
TEST(LineScanTest, WhatPresenceDecides) {
  const struct {
    const char* Expression;
    bool Presence, FirstHit;
  } Cases[] = {{"a", true, true},           {"a OR b OR c", true, true}, {"a AND b", true, false},
               {"a OR NOT b", true, false}, {"a NEAR b", false, false},  {"a OR (b NEAR c)", false, false}};
  for (const auto& C : Cases) {
    const TCompiled Compiled(C.Expression, false, false);
    EXPECT_EQ(QVXKTPresenceDecides(Compiled.Code()), C.Presence) << C.Expression;
    EXPECT_EQ(QVXKTAnyTermDecides(Compiled.Code()), C.FirstHit) << C.Expression;
  }
  EXPECT_FALSE(QVXKTPresenceDecides(TSegment()));
}

// Without numbers and all hits the scan still finds the same lines, each
// with its first hit only, numbered 0; a line of a million hits costs one.
TEST(LineScanTest, FirstHitsOnlyWithoutNumbers) {
  const std::string Text = "no\nhit hit\n" + std::string(1000000, 'x') + "\nhit\n";
  const TCompiled Compiled("hit OR x", false, false);
  TQVXKTLineScanOptions Options;
  Options.Numbers = false;
  Options.AllHits = false;
  const TQVXKTLineSettings S = Settings(0, 0, false, false, false, 4);
  TRecorder R;
  TQVXKTLineScan Scan(Compiled.Code(), {true, true}, Options, S, R);
  Scan.Feed(Text.data(), static_cast<int64_t>(Text.size()));
  EXPECT_EQ(Scan.Finish(), 3);
  EXPECT_EQ(R.Out, "0:hit > [hits 0:1]\n0:xxxx> [hits 0:1]\n0:hit [hits 0:1]\n=3\n");
}

}  // namespace
}  // namespace qvx
