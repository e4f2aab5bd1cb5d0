#include <qvx/lines/LineHits.h>
#include <qvx/lines/MatchingLines.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/platform/Stream.h>

namespace qvx {
namespace {

struct TPlaced {
  std::string Term;
  int64_t Offset = 0, Line = 0, Column = 0;
  std::string Text;
  bool operator==(const TPlaced&) const = default;
};

void PrintTo(const TPlaced& H, std::ostream* Out) {
  *Out << H.Term << "@" << H.Offset << " " << H.Line << ":" << H.Column << " '" << H.Text << "'";
}

// The counted hits of a detail, placed in the text: in file order, with
// their terms, lines, byte columns and bytes as the text holds them.
TEST(LineHitsTest, CountedHitsPlacedInTheText) {
  struct Case {
    const char* Name;
    std::string Text;
    TQVXRefineDetail Detail;
    std::vector<bool> Counted;
    std::vector<TPlaced> Want;
  };
  const std::string Long = std::string(65530, 'x') + "\nxxxHIT\n";  // the hit spans the reading's first block
  const Case Cases[] = {
      {"lines, case and bytes of the text",
       "Hello\nsay HELLO\r\nwor\xe9ld",
       {{"HELLO", {{"", 10}, {"", 0}}}, {"W*", {{"WOR\xc9LD", 17}}}},
       {true, true},
       {{"HELLO", 0, 1, 1, "Hello"}, {"HELLO", 10, 2, 5, "HELLO"}, {"W*", 17, 3, 1, "wor\xe9ld"}}},
      {"a term under NOT has no hits",
       "a b a",
       {{"A", {{"", 0}, {"", 4}}}, {"B", {{"", 2}}}},
       {true, false},
       {{"A", 0, 1, 1, "a"}, {"A", 4, 1, 5, "a"}}},
      {"every term counts where Counted does not fit the detail",
       "a b",
       {{"A", {{"", 0}}}, {"B", {{"", 2}}}},
       {},
       {{"A", 0, 1, 1, "a"}, {"B", 2, 1, 3, "b"}}},
      {"two hits at one offset, the longer first",
       "\nabc",
       {{"A*", {{"A", 1}}}, {"ABC", {{"", 1}}}},
       {true, true},
       {{"ABC", 1, 2, 1, "abc"}, {"A*", 1, 2, 1, "a"}}},
      {"across reading blocks", Long, {{"HIT", {{"", 65534}}}}, {true}, {{"HIT", 65534, 2, 4, "HIT"}}},
      {"a hit past the end keeps what there is", "xab", {{"ABC", {{"", 1}}}}, {true}, {{"ABC", 1, 1, 2, "ab"}}},
      {"no hits", "text", {{"A", {}}}, {true}, {}},
      // Under case folding the detail's length, not the term's, says what
      // a hit covers: the Kelvin sign is three bytes, "k" one; the capital
      // sharp s three, the small one two.
      {"a folded hit longer than its term",
       "1 \xe2\x84\xaa.",
       {{"K", {{"", 2, 3}}}},
       {true},
       {{"K", 2, 1, 3, "\xe2\x84\xaa"}}},
      {"a folded hit shorter than its term",
       "Fu\xc3\x9f!",
       {{"\xe1\xba\x9e", {{"", 2, 2}}}},
       {true},
       {{"\xe1\xba\x9e", 2, 1, 3, "\xc3\x9f"}}},
  };
  for (const Case& C : Cases) {
    TReadOnlyMemoryStream Stream(C.Text.data(), static_cast<int64_t>(C.Text.size()));
    Stream.SetPosition(static_cast<int64_t>(C.Text.size()));  // read from the start all the same
    std::vector<TPlaced> Got;
    for (const TQVXKTLocatedHit& H : QVXKTLocateHits(Stream, QVXKTCountedHits(C.Detail, C.Counted)))
      Got.push_back({C.Detail[H.Hit.Term].Term, H.Hit.Offset, H.Hit.Line, H.Hit.Column, H.Text});
    EXPECT_EQ(Got, C.Want) << C.Name;
  }
}

// With the lines asked for, each hit carries its line as a line is shown:
// whole without its line feed and carriage return, or cut to the bound
// around the hit in a longer one, from the column given; two hits of one
// whole line share it.
TEST(LineHitsTest, LocatedHitsCarryTheirLines) {
  const int64_t Max = QVXKTMaxShownLine;
  const std::string Long = std::string(3000, 'x') + "hit" + std::string(3000, 'y');
  const std::string Text = "a hit\r\nno\nhit and hit\n" + Long + "\nhit";
  const int64_t LongStart = static_cast<int64_t>(Text.find(Long));
  std::vector<TQVXKTLineHit> Hits;
  for (size_t At = Text.find("hit"); At != std::string::npos; At = Text.find("hit", At + 1))
    Hits.push_back({static_cast<int64_t>(At), 3, 0});
  TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  const std::vector<TQVXKTLocatedHit> Located = QVXKTLocateHits(Stream, Hits, true);
  ASSERT_EQ(Located.size(), 5u);
  EXPECT_EQ(Located[0].Line, "a hit");
  EXPECT_EQ(Located[1].Line, "hit and hit");
  EXPECT_EQ(Located[2].Line, "hit and hit");
  EXPECT_EQ(Located[3].Line, Long.substr(3000 - Max / 2, Max));
  EXPECT_EQ(Located[3].LineColumn, 3000 - Max / 2 + 1);
  EXPECT_EQ(Located[3].Hit.Offset, LongStart + 3000);
  EXPECT_EQ(Located[4].Line, "hit");
  for (const TQVXKTLocatedHit& H : Located)
    EXPECT_EQ(H.Line.substr(static_cast<size_t>(H.Hit.Column - H.LineColumn), 3), "hit") << H.Hit.Offset;
  // Without them, none is read.
  EXPECT_TRUE(QVXKTLocateHits(Stream, Hits)[0].Line.empty());
}

}  // namespace
}  // namespace qvx
