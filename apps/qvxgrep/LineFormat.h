// How qvxgrep prints the lines of a found file that the library's line
// search reports (qvx/lines/MatchingLines.h), as grep prints them.
//
// Each matching line once ("PATH:LINE", "PATH:N:LINE" with line numbers),
// the context lines around them ("PATH-N-LINE", "--" between groups that
// do not touch), the count of such lines ("PATH:N"), or each hit's bytes
// alone on a line of its own. The prefix holds, in grep's and rg's order,
// the path, the line number, the first hit's column and the byte offset,
// each as asked for. A line the search cut to its bound is marked
// "[...]" at each cut end; bytes below 0x20 other than tab, and 0x7f, are
// written as \xHH, so that no control byte reaches a terminal raw, and so
// is, in UTF-8 text, a byte that is no character (invalid UTF-8: a Latin-1
// file read without --encoding, say); the text itself is written as it
// stands. Paths are written as they stand, so that -l and -0 output can be
// handed on as the names they are. With colour the path is magenta, the
// line numbers green, the separators cyan and the hits bold red, as grep
// colours them; in UTF-8 text a highlight holds whole characters, so that
// no colour code lands inside one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <qvx/engine/LineVerdicts.h>
#include <qvx/lines/LineHits.h>
#include <qvx/lines/LineQuery.h>
#include <qvx/lines/LineSink.h>
#include <qvx/lines/MatchingLines.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/TextModel.h>

namespace qvxgrep {

struct LineSettings {
  bool WithFileName = true;
  bool LineNumbers = false;
  bool Count = false;         // the number of matching lines only
  bool OnlyMatching = false;  // each hit's bytes on a line of their own
  int64_t Before = 0, After = 0;
  bool Separators = false;  // "--" between groups: context was asked for (-A0 too)
  bool Color = false;
  bool Null = false;  // a NUL after the path instead of the separator
  // -b: each line's offset in the text, from 0 (each hit's with -o), after
  // the line number; --column: a matching line's first hit's byte column
  // (each hit's with -o), between the two.
  bool ByteOffset = false;
  bool Column = false;
  bool Invert = false;    // -v: the lines without a hit are selected (MatchingLines.h)
  int64_t MaxCount = -1;  // -m: the most lines selected in one file
  // --stats: every hit of a selected line is reported, so that Hits counts
  // them all, also where only the count is printed.
  bool Stats = false;
  qvx::TQVXKTTextKind Text = qvx::TQVXKTTextKind::Utf8;  // what makes a character, for cuts and highlights
};

// Bytes of a shown line to highlight, relative to its first shown byte.
struct Mark {
  int64_t Offset = 0;
  int64_t Length = 0;
};

// Writes one file's output through Emit (whole lines, each ending in a line
// feed); Emit answers false to stop. Groups tells whether a context group
// was printed before (in this file or an earlier one), for the "--"
// between them; it is updated.
class LineFormat : public qvx::TQVXKTLineSink {
public:
  using EmitFn = std::function<bool(std::string_view)>;
  LineFormat(const LineSettings& Settings, const EmitFn& Emit, const std::string& Path, bool& Groups)
      : FSettings(Settings), FEmit(Emit), FPath(Path), FGroups(Groups) {}

  bool Matched(const qvx::TQVXKTLine& Line) override;
  bool Context(const qvx::TQVXKTLine& Line, bool After) override;
  bool Break() override;
  void End(int64_t Matching) override;

  // "PATH:" (or "PATH\0"), coloured as set; empty without the file name.
  std::string Prefix(int64_t LineNumber, char Separator) const;
  // The offsets -b prints are the text's; where the text is decoded from
  // the file's bytes, Map takes them back to the file's (LineQuery.h).
  void MapOffsets(std::function<int64_t(int64_t)> Map) { FMap = std::move(Map); }
  // The hits of the selected lines reported so far.
  int64_t Hits() const { return FHits; }

private:
  bool Print(const qvx::TQVXKTLine& Line, char Separator);
  // Column and Offset below 0 are not shown.
  void AppendPrefix(std::string& Out, int64_t LineNumber, char Separator, int64_t Column = -1,
                    int64_t Offset = -1) const;

  const LineSettings& FSettings;
  const EmitFn& FEmit;
  const std::string& FPath;
  bool& FGroups;
  // Reused from line to line.
  std::string FText;
  std::vector<Mark> FMarks;
  std::function<int64_t(int64_t)> FMap;
  int64_t FHits = 0;
};

// The line search's settings for these (with Stats, a count is made from
// the lines reported, which the format does not print).
qvx::TQVXKTLineSettings SearchSettings(const LineSettings& Settings);

// Stream's matching lines (the library's line search) as this format
// prints them, -b's offsets taken back to the file's bytes by Map where
// given; answers the number of matching lines. Raises what the
// stream raises on a read error.
int64_t WriteLines(qvx::TStream& Stream, const std::string& Path, std::vector<qvx::TQVXKTLineHit>& Hits,
                   const LineSettings& Settings, const LineFormat::EmitFn& Emit, bool& Groups,
                   const qvx::TQVXKTLineVerdicts* Selection = nullptr, const qvx::TQVXKTFileContent* Map = nullptr,
                   int64_t* HitsSeen = nullptr);

// Bytes as shown: control bytes escaped; Marks (sorted, relative to Bytes)
// highlighted when Color, in UTF-8 text widened to whole characters.
std::string ShownBytes(std::string_view Bytes, const std::vector<Mark>& Marks, bool Color,
                       qvx::TQVXKTTextKind Text = qvx::TQVXKTTextKind::Utf8);
// The same, appended to Out.
void AppendShown(std::string& Out, std::string_view Bytes, const std::vector<Mark>& Marks, bool Color,
                 qvx::TQVXKTTextKind Text = qvx::TQVXKTTextKind::Utf8);

}  // namespace qvxgrep
