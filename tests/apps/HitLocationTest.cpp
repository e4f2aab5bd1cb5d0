#include "HitLocation.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/platform/Stream.h>

namespace qvxgrep {

void PrintTo(const EntryHit& H, std::ostream* Out) {
  *Out << H.Term << "@" << H.Offset << " " << H.Line << ":" << H.Column << " '" << H.Text << "'";
}

namespace {

// The counted hits of a detail, placed in the text: in file order, with
// their terms, lines, byte columns and bytes as the text holds them.
TEST(HitLocationTest, CountedHitsPlacedInTheFile) {
  struct Case {
    const char* Name;
    std::string Text;
    qvx::TQVXRefineDetail Detail;
    std::vector<bool> Counted;
    std::vector<EntryHit> Want;
  };
  const std::string Long = std::string(65530, 'x') + "\nxxxHIT\n";  // the hit spans the reading's first block
  const Case Cases[] = {
      {"lines, case and bytes of the file",
       "Hello\nsay HELLO\r\nwor\xe9ld",
       {{"HELLO", {{"", 10}, {"", 0}}}, {"W*", {{"WOR\xc9LD", 17}}}},
       {true, true},
       {{"HELLO", 0, 1, 1, "Hello"}, {"HELLO", 10, 2, 5, "HELLO"}, {"W*", 17, 3, 1, "wor\xe9ld"}}},
      {"a term under NOT has no hits",
       "a b a",
       {{"A", {{"", 0}, {"", 4}}}, {"B", {{"", 2}}}},
       {true, false},
       {{"A", 0, 1, 1, "a"}, {"A", 4, 1, 5, "a"}}},
      {"two hits at one offset, the longer first",
       "\nabc",
       {{"A*", {{"A", 1}}}, {"ABC", {{"", 1}}}},
       {true, true},
       {{"ABC", 1, 2, 1, "abc"}, {"A*", 1, 2, 1, "a"}}},
      {"across reading blocks", Long, {{"HIT", {{"", 65534}}}}, {true}, {{"HIT", 65534, 2, 4, "HIT"}}},
      {"a hit past the end keeps what there is", "xab", {{"ABC", {{"", 1}}}}, {true}, {{"ABC", 1, 1, 2, "ab"}}},
      {"no hits", "text", {{"A", {}}}, {true}, {}},
  };
  for (const Case& C : Cases) {
    qvx::TReadOnlyMemoryStream Stream(C.Text.data(), static_cast<int64_t>(C.Text.size()));
    Stream.SetPosition(static_cast<int64_t>(C.Text.size()));  // read from the start all the same
    EXPECT_EQ(LocateHits(Stream, CountedHits(C.Detail, C.Counted), C.Detail), C.Want) << C.Name;
  }
}

}  // namespace
}  // namespace qvxgrep
