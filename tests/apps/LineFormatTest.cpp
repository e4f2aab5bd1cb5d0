#include "LineFormat.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/Stream.h>

namespace qvxgrep {
namespace {

std::string Lines(const std::string& Text, std::vector<qvx::TQVXKTLineHit> Hits, const LineSettings& Settings,
                  bool Groups = false) {
  std::string Out;
  const LineFormat::EmitFn Emit = [&](std::string_view Piece) {
    Out += Piece;
    return true;
  };
  qvx::TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  WriteLines(Stream, "f", Hits, Settings, Emit, Groups);
  return Out;
}

// Long lines are cut to qvx::QVXKTMaxShownLine bytes around their first hit, or from
// their start where the hit is near it; a last line without a line feed
// and a carriage return before one are handled as grep handles them.
TEST(LineFormatTest, LongLinesAndLineEnds) {
  LineSettings S;
  S.WithFileName = false;
  const std::string Far = std::string(5000, 'x') + "hit" + std::string(5000, 'y');
  EXPECT_EQ(Lines(Far, {{5000, 3}}, S),
            "[...]" + std::string(2048, 'x') + "hit" + std::string(qvx::QVXKTMaxShownLine - 2051, 'y') + "[...]\n");
  const std::string Near = "hit" + std::string(5000, 'y');
  EXPECT_EQ(Lines(Near, {{0, 3}}, S), "hit" + std::string(qvx::QVXKTMaxShownLine - 3, 'y') + "[...]\n");
  EXPECT_EQ(Lines("a\r\nb hit", {{5, 3}}, S), "b hit\n");
  EXPECT_EQ(Lines("hit\r\n", {{0, 3}}, S), "hit\n");
  EXPECT_EQ(Lines(Far + "\r\n", {{5000, 3}}, S),
            "[...]" + std::string(2048, 'x') + "hit" + std::string(qvx::QVXKTMaxShownLine - 2051, 'y') + "[...]\n");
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

// The prefixes of each kind of line, the "--" between groups that do not
// touch (before a file's first group too, once a group was printed in an
// earlier one), the count line and the NUL after the path.
TEST(LineFormatTest, PrefixesAndSeparators) {
  const std::string Text = "a hit\nb\nc\nd hit\n";
  const std::vector<qvx::TQVXKTLineHit> Hits = {{2, 3}, {12, 3}};
  LineSettings Context;
  Context.LineNumbers = true;
  Context.After = 1;
  Context.Separators = true;
  LineSettings Only;
  Only.OnlyMatching = true;
  Only.LineNumbers = true;
  Only.Separators = true;
  LineSettings Count;
  Count.Count = true;
  LineSettings Null;
  Null.Null = true;
  // -b and --column, in grep's and rg's order after the line number: the
  // line's offset (the hit's with -o), the first hit's column on a
  // matching line only.
  LineSettings Offsets = Context;
  Offsets.ByteOffset = true;
  LineSettings Columns = Context;
  Columns.Column = true;
  LineSettings Both = Columns;
  Both.ByteOffset = true;
  LineSettings OnlyPlaced = Only;
  OnlyPlaced.ByteOffset = true;
  OnlyPlaced.Column = true;
  struct Case {
    const char* Name;
    LineSettings Settings;
    bool Groups;
    std::string Want;
  };
  const Case Cases[] = {
      {"context", Context, false, "f:1:a hit\nf-2-b\n--\nf:4:d hit\n"},
      {"after a group in an earlier file", Context, true, "--\nf:1:a hit\nf-2-b\n--\nf:4:d hit\n"},
      {"only matching, no separators", Only, true, "f:1:hit\nf:4:hit\n"},
      {"count", Count, false, "f:2\n"},
      {"a NUL after the path", Null, false, std::string("f\0a hit\nf\0d hit\n", 16)},
      {"byte offsets", Offsets, false, "f:1:0:a hit\nf-2-6-b\n--\nf:4:10:d hit\n"},
      {"columns", Columns, false, "f:1:3:a hit\nf-2-b\n--\nf:4:3:d hit\n"},
      {"columns, then byte offsets", Both, false, "f:1:3:0:a hit\nf-2-6-b\n--\nf:4:3:10:d hit\n"},
      {"each hit's own with -o", OnlyPlaced, false, "f:1:3:2:hit\nf:4:3:12:hit\n"},
  };
  for (const Case& C : Cases) EXPECT_EQ(Lines(Text, Hits, C.Settings, C.Groups), C.Want) << C.Name;
}

TEST(LineFormatTest, ShownBytes) {
  // Control bytes are shown by their value, and so, in UTF-8 text, is a
  // byte that is no character; a single-byte text keeps its bytes.
  EXPECT_EQ(ShownBytes("a\tb\x01\x7f\xe9", {}, false), "a\tb\\x01\\x7f\\xe9");
  EXPECT_EQ(ShownBytes("caf\xe9 \xc3\xa9", {}, false, qvx::TQVXKTTextKind::SingleByte), "caf\xe9 \xc3\xa9");
  EXPECT_EQ(ShownBytes("caf\xe9 \xc3\xa9 \xe2\x80", {}, false), "caf\\xe9 \xc3\xa9 \\xe2\\x80");
  // Overlapping hits make one highlight.
  EXPECT_EQ(ShownBytes("abcdef", {{1, 2}, {2, 2}}, true), "a\033[1;31mbcd\033[0mef");
  EXPECT_EQ(ShownBytes("ab", {{1, 1}}, true), "a\033[1;31mb\033[0m");
}

// UTF-8 text is shown as it stands, control bytes escaped around it; a
// highlight holds whole characters (a mark on part of one colours all of
// it in UTF-8 text, only its bytes in single-byte text); -o prints a hit
// as long as the detail says, the three bytes of the Kelvin sign that "k"
// found.
TEST(LineFormatTest, CharactersInUtf8Text) {
  using qvx::TQVXKTTextKind;
  const std::string Red = "\033[1;31m", End = "\033[0m";
  const std::string Kelvin = "\xe2\x84\xaa";
  struct Case {
    const char* Name;
    std::string Text;
    std::vector<Mark> Marks;
    TQVXKTTextKind Kind;
    std::string Want;
  };
  const Case Cases[] = {
      {"a multi-byte hit",
       "\xc2\xbb\xc3\x84rger\xc2\xab",
       {{2, 6}},
       TQVXKTTextKind::Utf8,
       "\xc2\xbb" + Red + "\xc3\x84rger" + End + "\xc2\xab"},
      {"a mark ending inside a character",
       "a" + Kelvin + "b",
       {{0, 2}},
       TQVXKTTextKind::Utf8,
       Red + "a" + Kelvin + End + "b"},
      {"a mark beginning inside a character",
       "a" + Kelvin + "b",
       {{2, 3}},
       TQVXKTTextKind::Utf8,
       "a" + Red + Kelvin + "b" + End},
      {"single bytes are marked as they are",
       "a" + Kelvin + "b",
       {{2, 3}},
       TQVXKTTextKind::SingleByte,
       "a\xe2" + Red + "\x84\xaa" + "b" + End},
      {"an invalid byte is a character of its own, shown by its value",
       "\xe2x\x84",
       {{0, 1}},
       TQVXKTTextKind::Utf8,
       Red + "\\xe2" + End + "x\\x84"},
      {"control bytes escaped beside characters",
       "\xc3\xa9\x01\xd0\x96\x1b",
       {{2, 1}},
       TQVXKTTextKind::Utf8,
       "\xc3\xa9" + Red + "\\x01" + End + "\xd0\x96\\x1b"},
  };
  for (const Case& C : Cases) EXPECT_EQ(ShownBytes(C.Text, C.Marks, true, C.Kind), C.Want) << C.Name;

  LineSettings Only;
  Only.WithFileName = false;
  Only.OnlyMatching = true;
  EXPECT_EQ(Lines("5 " + Kelvin + " hot\n", {{2, 3}}, Only), Kelvin + "\n");
  Only.Color = true;
  EXPECT_EQ(Lines("\xd0\x9c\xd0\x98\xd0\xa0!\n", {{0, 6}}, Only), Red + "\xd0\x9c\xd0\x98\xd0\xa0" + End + "\n");
  // Colour on a whole line: the hit is the Kelvin sign, whole.
  LineSettings Colour;
  Colour.WithFileName = false;
  Colour.Color = true;
  EXPECT_EQ(Lines("5 " + Kelvin + "\n", {{2, 3}}, Colour), "5 " + Red + Kelvin + End + "\n");
}

}  // namespace
}  // namespace qvxgrep
