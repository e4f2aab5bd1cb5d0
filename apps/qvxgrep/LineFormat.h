// How qvxgrep prints the lines of a found file that the library's line
// search reports (qvx/lines/MatchingLines.h), as grep prints them.
//
// Each matching line once ("PATH:LINE", "PATH:N:LINE" with line numbers),
// the context lines around them ("PATH-N-LINE", "--" between groups that
// do not touch), the count of such lines ("PATH:N"), or each hit's bytes
// alone on a line of its own. A line the search cut to its bound is marked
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
  bool Null = false;                                     // a NUL after the path instead of the separator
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

private:
  bool Print(const qvx::TQVXKTLine& Line, char Separator);
  void AppendPrefix(std::string& Out, int64_t LineNumber, char Separator) const;

  const LineSettings& FSettings;
  const EmitFn& FEmit;
  const std::string& FPath;
  bool& FGroups;
  // Reused from line to line.
  std::string FText;
  std::vector<Mark> FMarks;
};

// The line search's settings for these.
qvx::TQVXKTLineSettings SearchSettings(const LineSettings& Settings);

// Stream's matching lines (the library's line search) as this format
// prints them; answers the number of matching lines. Raises what the
// stream raises on a read error.
int64_t WriteLines(qvx::TStream& Stream, const std::string& Path, std::vector<qvx::TQVXKTLineHit>& Hits,
                   const LineSettings& Settings, const LineFormat::EmitFn& Emit, bool& Groups,
                   const qvx::TQVXKTLineVerdicts* Selection = nullptr);

// Bytes as shown: control bytes escaped; Marks (sorted, relative to Bytes)
// highlighted when Color, in UTF-8 text widened to whole characters.
std::string ShownBytes(std::string_view Bytes, const std::vector<Mark>& Marks, bool Color,
                       qvx::TQVXKTTextKind Text = qvx::TQVXKTTextKind::Utf8);
// The same, appended to Out.
void AppendShown(std::string& Out, std::string_view Bytes, const std::vector<Mark>& Marks, bool Color,
                 qvx::TQVXKTTextKind Text = qvx::TQVXKTTextKind::Utf8);

}  // namespace qvxgrep
