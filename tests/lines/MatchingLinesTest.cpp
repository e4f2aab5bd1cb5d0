#include <qvx/lines/MatchingLines.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/platform/Stream.h>
#include <qvx/platform/Utf8.h>

#include "support/LineRecorder.h"

namespace qvx {
namespace {

std::vector<TQVXKTLineHit> HitsOf(const std::string& Text, const std::string& Term) {
  std::vector<TQVXKTLineHit> Hits;
  for (size_t At = Text.find(Term); At != std::string::npos; At = Text.find(Term, At + 1))
    Hits.push_back({int64_t(At), int64_t(Term.size()), 0});
  return Hits;
}

std::string Report(const std::string& Text, std::vector<TQVXKTLineHit> Hits, const TQVXKTLineSettings& S,
                   const TQVXKTLineVerdicts* Verdicts = nullptr, int Limit = -1) {
  TRecorder R;
  R.Limit = Limit;
  QVXKTMatchingLines(Text.data(), static_cast<int64_t>(Text.size()), Hits, S, R, Verdicts);
  return R.Out;
}

// What a sink is told: the lines with their hits placed, context before
// and after, breaks before each group that does not follow the last line
// shown (the first one too), cut ends, captures, verdicts that choose the
// lines, and the stop a sink asks for.
TEST(MatchingLinesTest, WhatTheSinkIsTold) {
  const std::string Text = "a hit\nb\nc\nd\ne hit hit\nf\n";
  TQVXKTLineSettings Context;
  Context.Before = 1;
  Context.After = 1;
  Context.Breaks = true;
  TQVXKTLineSettings Plain;
  TQVXKTLineSettings Only;
  Only.OnlyMatching = true;
  Only.Breaks = true;  // no breaks without context lines
  TQVXKTLineSettings Count;
  Count.Count = true;
  TQVXKTLineVerdicts SecondAndFifth{6, false, {2, 5}};
  struct Case {
    const char* Name;
    std::string Text;
    TQVXKTLineSettings Settings;
    const TQVXKTLineVerdicts* Verdicts;
    int Limit;
    std::string Want;
  };
  const std::string Long = std::string(3000, 'x') + "hit" + std::string(3000, 'y');
  const Case Cases[] = {
      {"plain", Text, Plain, nullptr, -1, "1:a hit [hits 1:3]\n5:e hit hit [hits 5:3 5:7]\n=2\n"},
      {"context and breaks", Text, Context, nullptr, -1,
       "--\n1:a hit [hits 1:3]\n2-b\n--\n4+d\n5:e hit hit [hits 5:3 5:7]\n6-f\n=2\n"},
      {"only matching", Text, Only, nullptr, -1, "1:hit\n5:hit\n5:hit\n=2\n"},
      {"count", Text, Count, nullptr, -1, "=2\n"},
      {"verdicts choose the lines, hits only mark", Text, Plain, &SecondAndFifth, -1,
       "2:b\n5:e hit hit [hits 5:3 5:7]\n=2\n"},
      {"a stop ends the search, and End is not told", Text, Plain, nullptr, 1, "1:a hit [hits 1:3]\n"},
      {"a long line cut around its hit", Long, Plain, nullptr, -1,
       "1:<" + std::string(2048, 'x') + "hit" + std::string(2045, 'y') + "> [hits 1:3001]\n=1\n"},
      {"a carriage return is no part of a line", "hit\r\nno\r\n", Plain, nullptr, -1, "1:hit [hits 1:1]\n=1\n"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Report(C.Text, HitsOf(C.Text, "hit"), C.Settings, C.Verdicts, C.Limit), C.Want) << C.Name;
}

// Inverted, the lines without a hit (or whose verdict fails) are selected
// and shown without marks, the others serving as their context; a bound on
// the selected lines ends the reading after the last one's context after,
// which shows whatever its lines hold.
TEST(MatchingLinesTest, InvertedAndBoundedSelections) {
  const std::string Text = "a hit\nb\nc\nd\ne hit hit\nf\n";
  auto With = [](int64_t Before, int64_t After, bool Invert, int64_t Max, bool Count = false, bool Only = false) {
    TQVXKTLineSettings S;
    S.Before = Before;
    S.After = After;
    S.Breaks = Before > 0 || After > 0;
    S.Invert = Invert;
    S.MaxCount = Max;
    S.Count = Count;
    S.OnlyMatching = Only;
    return S;
  };
  const TQVXKTLineVerdicts SecondAndFifth{6, false, {2, 5}};
  const struct {
    const char* Name;
    TQVXKTLineSettings Settings;
    const TQVXKTLineVerdicts* Verdicts;
    std::string Want;
  } Cases[] = {
      {"inverted", With(0, 0, true, -1), nullptr, "2:b\n3:c\n4:d\n6:f\n=4\n"},
      {"inverted with context", With(1, 1, true, -1), nullptr, "--\n1+a hit\n2:b\n3:c\n4:d\n5-e hit hit\n6:f\n=4\n"},
      {"inverted count", With(0, 0, true, -1, true), nullptr, "=4\n"},
      {"inverted only matching: nothing to show", With(0, 0, true, -1, false, true), nullptr, "=4\n"},
      {"inverted verdicts", With(0, 0, true, -1), &SecondAndFifth, "1:a hit\n3:c\n4:d\n6:f\n=4\n"},
      {"bounded", With(0, 0, false, 1), nullptr, "1:a hit [hits 1:3]\n=1\n"},
      {"bounded, its context after shows a matching line as context", With(0, 4, false, 1), nullptr,
       "--\n1:a hit [hits 1:3]\n2-b\n3-c\n4-d\n5-e hit hit\n=1\n"},
      {"bounded count", With(0, 0, false, 1, true), nullptr, "=1\n"},
      {"a bound of 0", With(1, 1, false, 0), nullptr, "=0\n"},
      {"inverted and bounded", With(0, 1, true, 2), nullptr, "--\n2:b\n3:c\n4-d\n=2\n"},
      {"a bound past the lines", With(0, 0, false, 5), nullptr, "1:a hit [hits 1:3]\n5:e hit hit [hits 5:3 5:7]\n=2\n"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Report(Text, HitsOf(Text, "hit"), C.Settings, C.Verdicts), C.Want) << C.Name;
  // A last line without a line feed, and a text of matching lines only.
  EXPECT_EQ(Report("hit\nlast", HitsOf("hit\nlast", "hit"), With(0, 0, true, -1)), "2:last\n=1\n");
  EXPECT_EQ(Report("hit\nhit\n", HitsOf("hit\nhit\n", "hit"), With(0, 0, true, -1)), "=0\n");
  EXPECT_EQ(Report("", {}, With(0, 0, true, -1)), "=0\n");
}

// The 4 KiB bound on a shown line never splits a UTF-8 character: one the
// cut would split is left out at either end, an invalid byte is a
// character of its own, and in single-byte text the cut is at the bound.
TEST(MatchingLinesTest, CutsFallBetweenCharacters) {
  const std::string Euro = "\xe2\x82\xac";
  const int64_t Max = QVXKTMaxShownLine;
  // "hit" at the start, Euro or an invalid byte at offset At, more after.
  auto Head = [&](int64_t At, const std::string& Mid) { return "hit" + std::string(At - 3, 'x') + Mid + "yyyy"; };
  // The hit at 5000, its window from 2952: a Euro sign across the window's
  // start and one across its end.
  const std::string Window =
      std::string(2951, 'x') + Euro + std::string(2046, 'x') + "hit" + std::string(2044, 'y') + Euro + "yy";
  struct Case {
    const char* Name;
    std::string Text;
    TQVXKTTextKind Kind;
    std::string Shown;  // between the cut marks
  };
  const Case Cases[] = {
      {"a character from the last byte on", Head(Max - 1, Euro), TQVXKTTextKind::Utf8,
       "hit" + std::string(Max - 4, 'x')},
      {"a character across the bound", Head(Max - 2, Euro), TQVXKTTextKind::Utf8, "hit" + std::string(Max - 5, 'x')},
      {"a character that ends at the bound", Head(Max - 3, Euro), TQVXKTTextKind::Utf8,
       "hit" + std::string(Max - 6, 'x') + Euro},
      {"an invalid byte at the bound is shown", Head(Max - 1, "\xe2"), TQVXKTTextKind::Utf8,
       "hit" + std::string(Max - 4, 'x') + "\xe2"},
      {"single bytes are cut at the bound", Head(Max - 2, Euro), TQVXKTTextKind::SingleByte,
       "hit" + std::string(Max - 5, 'x') + "\xe2\x82"},
      {"a window begins and ends between characters", Window, TQVXKTTextKind::Utf8,
       std::string(2046, 'x') + "hit" + std::string(2044, 'y')},
      {"a single-byte window at its bounds", Window, TQVXKTTextKind::SingleByte, Window.substr(2952, Max)},
  };
  for (const Case& C : Cases) {
    TQVXKTLineSettings S;
    S.Text = C.Kind;
    const size_t Hit = C.Text.find("hit");
    const std::string Column = std::to_string(Hit + 1);
    const std::string Before = Hit > 0 ? "<" : "";
    EXPECT_EQ(Report(C.Text, HitsOf(C.Text, "hit"), S), "1:" + Before + C.Shown + "> [hits 1:" + Column + "]\n=1\n")
        << C.Name;
  }
}

// Over random lines of one- to four-byte characters, invalid bytes and
// carriage returns, with a small bound: what is shown of a line is the
// line's own bytes, no more than the bound, begins and ends between
// characters, and leaves out no more than a character's worth at each cut.
TEST(MatchingLinesTest, CutsAreBetweenCharactersWhereverTheyFall) {
  const std::string Pieces[] = {"a", "\xc3\xa4", "\xe2\x80\x94", "\xf0\x9f\x98\x80", "\xe2", "\x80", "\r", " "};
  std::mt19937 Random(11);
  for (int Round = 0; Round < 400; ++Round) {
    std::string Text;
    std::vector<TQVXKTLineHit> Hits;
    for (int Line = 0; Line < 4; ++Line) {
      const size_t End = Text.size() + Random() % 60;
      while (Text.size() < End) {
        if (Random() % 9 == 0) Hits.push_back({int64_t(Text.size()), 1, 0});
        Text += Pieces[Random() % std::size(Pieces)];
      }
      Text += '\n';
    }
    TQVXKTLineSettings S;
    S.MaxShown = 8 + Random() % 16;
    S.After = 1;
    class TChecker : public TQVXKTLineSink {
    public:
      const std::string* Text;
      int64_t Max;
      bool Matched(const TQVXKTLine& Line) override { return Check(Line); }
      bool Context(const TQVXKTLine& Line, bool) override { return Check(Line); }
      bool Break() override { return true; }
      void End(int64_t) override {}

    private:
      bool Check(const TQVXKTLine& Line) {
        const std::string Own = Text->substr(size_t(Line.Start), size_t(Line.Length));
        const size_t From = size_t(Line.From - Line.Start), Size = Line.Bytes.size();
        EXPECT_EQ(std::string(Line.Bytes), Own.substr(From, Size));
        EXPECT_LE(int64_t(Size), Max);
        EXPECT_EQ(QVXKTUtf8CharStart(Own, From), From);
        EXPECT_EQ(QVXKTUtf8CharStart(Own, From + Size), From + Size);
        if (Line.CutAfter) EXPECT_GE(int64_t(Size) + 3 * (Line.CutBefore ? 2 : 1), Max) << Line.Number;
        EXPECT_EQ(Line.CutBefore, From > 0);
        EXPECT_EQ(Line.CutAfter, From + Size < Own.size());
        return true;
      }
    } Checker;
    Checker.Text = &Text;
    Checker.Max = S.MaxShown;
    SCOPED_TRACE("round " + std::to_string(Round));
    QVXKTMatchingLines(Text.data(), int64_t(Text.size()), Hits, S, Checker);
  }
}

// A read error raises from the search; the lines before it stay reported.
TEST(MatchingLinesTest, AReadErrorRaises) {
  class TFailing : public TReadOnlyMemoryStream {
  public:
    using TReadOnlyMemoryStream::TReadOnlyMemoryStream;
    int64_t Read(void* Buffer, int64_t Count) override {
      if (FReads++ > 0) throw std::runtime_error("read failed");
      return TReadOnlyMemoryStream::Read(Buffer, std::min<int64_t>(Count, 4));
    }

  private:
    int FReads = 0;
  };
  const std::string Text = "hit\nab hit\n";
  TFailing Stream(Text.data(), static_cast<int64_t>(Text.size()));
  std::vector<TQVXKTLineHit> Hits = HitsOf(Text, "hit");
  TRecorder R;
  EXPECT_THROW(QVXKTMatchingLines(Stream, Hits, TQVXKTLineSettings{}, R), std::runtime_error);
  EXPECT_EQ(R.Out, "1:hit [hits 1:1]\n");
}

// The lines that hold hits, their numbers, the lines after them and the
// count, worked out plainly line by line: the search passes over the lines
// in between and stops after the last hit, which must change nothing, also
// where lines cross the blocks it reads.
std::string PlainLines(const std::string& Text, const std::vector<TQVXKTLineHit>& Hits, const TQVXKTLineSettings& S) {
  std::string Out;
  int64_t Count = 0, Number = 0, AfterLeft = 0, LastPrinted = -1;
  for (size_t Start = 0; Start < Text.size();) {
    size_t Feed = Text.find('\n', Start);
    const size_t End = Feed == std::string::npos ? Text.size() : Feed;
    ++Number;
    std::string Marks;
    for (const TQVXKTLineHit& H : Hits)
      if (H.Offset >= int64_t(Start) && H.Offset < int64_t(End))
        Marks += " " + std::to_string(Number) + ":" + std::to_string(H.Offset - int64_t(Start) + 1);
    std::string Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    auto Print = [&](char Separator) {
      if (S.Breaks && (LastPrinted < 0 || Number > LastPrinted + 1)) Out += "--\n";
      Out += std::to_string(Number) + Separator + Line + (Marks.empty() ? "" : " [hits" + Marks + "]") + "\n";
      LastPrinted = Number;
    };
    if (!Marks.empty()) {
      ++Count;
      if (!S.Count) Print(':');
      AfterLeft = S.After;
    } else if (AfterLeft > 0) {
      if (!S.Count) Print('-');
      --AfterLeft;
    }
    Start = End + 1;
  }
  return Out + "=" + std::to_string(Count) + "\n";
}

TEST(MatchingLinesTest, PassingOverLinesWithoutHits) {
  std::mt19937 Random(7);
  for (int Round = 0; Round < 300; ++Round) {
    // Short lines, now and then a long run without a line feed, and texts
    // long enough to cross the search's 64 KiB blocks.
    const size_t Size = Round % 10 == 0 ? 200000 + Random() % 100000 : Random() % 400;
    std::string Text;
    while (Text.size() < Size) {
      const unsigned Pick = Random() % 40;
      Text += Pick < 4   ? "\n"
              : Pick < 5 ? "\r\n"
              : Pick < 6 ? "hit"
              : Pick < 7 ? std::string(Random() % 400, 'y')
                         : "ab ";
    }
    std::vector<TQVXKTLineHit> Hits;
    const unsigned Keep = 1 + Random() % 20;  // one in Keep of the occurrences
    for (const TQVXKTLineHit& H : HitsOf(Text, "hit"))
      if (Random() % Keep == 0) Hits.push_back(H);
    TQVXKTLineSettings S;
    S.After = Random() % 3;
    S.Breaks = S.After > 0;
    S.Count = Random() % 4 == 0;
    S.MaxShown = int64_t(1) << 40;  // whole lines, as the plain form shows them
    SCOPED_TRACE("round " + std::to_string(Round));
    ASSERT_EQ(Report(Text, Hits, S), PlainLines(Text, Hits, S));
  }
}

}  // namespace
}  // namespace qvx
