#include "MatchingLines.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/Stream.h>

namespace qvxgrep {
namespace {

std::string Lines(const std::string& Text, const std::vector<Hit>& Hits, const LineSettings& Settings) {
  std::string Out;
  const LineWriter::EmitFn Emit = [&](std::string_view Piece) {
    Out += Piece;
    return true;
  };
  qvx::TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  bool Groups = false;
  LineWriter(Settings, Emit).Write(Stream, "f", Hits, Groups);
  return Out;
}

// Long lines are cut to MaxShownLine bytes around their first hit, or from
// their start where the hit is near it; a last line without a line feed
// and a carriage return before one are handled as grep handles them.
TEST(MatchingLinesTest, LongLinesAndLineEnds) {
  LineSettings S;
  S.WithFileName = false;
  const std::string Far = std::string(5000, 'x') + "hit" + std::string(5000, 'y');
  EXPECT_EQ(Lines(Far, {{5000, 3}}, S),
            "[...]" + std::string(2048, 'x') + "hit" + std::string(MaxShownLine - 2051, 'y') + "[...]\n");
  const std::string Near = "hit" + std::string(5000, 'y');
  EXPECT_EQ(Lines(Near, {{0, 3}}, S), "hit" + std::string(MaxShownLine - 3, 'y') + "[...]\n");
  EXPECT_EQ(Lines("a\r\nb hit", {{5, 3}}, S), "b hit\n");
  EXPECT_EQ(Lines("hit\r\n", {{0, 3}}, S), "hit\n");
  EXPECT_EQ(Lines(Far + "\r\n", {{5000, 3}}, S),
            "[...]" + std::string(2048, 'x') + "hit" + std::string(MaxShownLine - 2051, 'y') + "[...]\n");
  // Cut before the hit only: the line ends inside what is shown.
  const std::string Ends = std::string(5000, 'x') + "hit" + std::string(10, 'y');
  EXPECT_EQ(Lines(Ends + "\r\n", {{5000, 3}}, S), "[...]" + Ends.substr(5000 - 2048) + "\n");
  // A context line that ends in a carriage return, with the next hit more
  // than half a shown line further on.
  LineSettings After = S;
  After.After = 1;
  EXPECT_EQ(Lines("hit\r\nctx\r\n" + std::string(3000, 'y') + " hit\n", {{0, 3}, {3011, 3}}, After),
            "hit\nctx\n" + std::string(3000, 'y') + " hit\n");
  // Two hits on one line print it once; -c counts it once.
  EXPECT_EQ(Lines("hit hit\nno\n", {{0, 3}, {4, 3}}, S), "hit hit\n");
  S.Count = true;
  S.WithFileName = true;
  EXPECT_EQ(Lines("hit hit\nno\nhit\n", {{0, 3}, {4, 3}, {11, 3}}, S), "f:2\n");
}

// The lines that hold hits, their numbers, the lines after them (-A) and the
// count, worked out plainly line by line: the writer passes over the lines
// in between and stops after the last hit, which must change nothing, also
// where lines cross the blocks it reads.
std::string PlainLines(const std::string& Text, const std::vector<Hit>& Hits, const LineSettings& S) {
  std::string Out;
  int64_t Count = 0, Number = 0, AfterLeft = 0, LastPrinted = -1;
  for (size_t Start = 0; Start < Text.size();) {
    size_t Feed = Text.find('\n', Start);
    const size_t End = Feed == std::string::npos ? Text.size() : Feed;
    ++Number;
    bool HasHit = false;
    for (const Hit& H : Hits) HasHit |= H.Offset >= int64_t(Start) && H.Offset < int64_t(End);
    std::string Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    auto Print = [&](char Separator) {
      if (S.Separators && LastPrinted >= 0 && Number > LastPrinted + 1) Out += "--\n";
      Out += "f" + std::string(1, Separator) + std::to_string(Number) + Separator + Line + "\n";
      LastPrinted = Number;
    };
    if (HasHit) {
      ++Count;
      Print(':');
      AfterLeft = S.After;
    } else if (AfterLeft > 0) {
      Print('-');
      --AfterLeft;
    }
    Start = End + 1;
  }
  return S.Count ? "f:" + std::to_string(Count) + "\n" : Out;
}

TEST(MatchingLinesTest, PassingOverLinesWithoutHits) {
  std::mt19937 Random(7);
  for (int Round = 0; Round < 300; ++Round) {
    // Short lines, now and then a long run without a line feed, and texts
    // long enough to cross the writer's 64 KiB blocks.
    const size_t Size = Round % 10 == 0 ? 200000 + Random() % 100000 : Random() % 400;
    std::string Text;
    while (Text.size() < Size) {
      const unsigned Pick = Random() % 40;
      Text += Pick < 4 ? "\n" : Pick < 5 ? "\r\n" : Pick < 6 ? "hit" : Pick < 7 ? std::string(Random() % 400, 'y') : "ab ";
    }
    std::vector<Hit> Hits;
    const unsigned Keep = 1 + Random() % 20;  // one in Keep of the occurrences
    for (size_t At = Text.find("hit"); At != std::string::npos; At = Text.find("hit", At + 1))
      if (Random() % Keep == 0) Hits.push_back({int64_t(At), 3, 0});
    LineSettings S;
    S.LineNumbers = true;
    S.After = Random() % 3;
    S.Separators = S.After > 0;
    S.Count = Random() % 4 == 0;
    SCOPED_TRACE("round " + std::to_string(Round));
    ASSERT_EQ(Lines(Text, Hits, S), PlainLines(Text, Hits, S));
  }
}

TEST(MatchingLinesTest, ShownBytes) {
  EXPECT_EQ(ShownBytes("a\tb\x01\x7f\xe9", {}, false), "a\tb\\x01\\x7f\xe9");
  // Overlapping hits make one highlight.
  EXPECT_EQ(ShownBytes("abcdef", {{1, 2}, {2, 2}}, true), "a\033[1;31mbcd\033[0mef");
  EXPECT_EQ(ShownBytes("ab", {{1, 1}}, true), "a\033[1;31mb\033[0m");
}

}  // namespace
}  // namespace qvxgrep
