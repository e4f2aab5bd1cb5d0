// The lines of a found file that hold its hits, as grep prints them.
//
// Which hits count: a term's hits count toward the answer unless the term
// stands under NOT (an odd number of them, read from the compiled code), so
// "a AND NOT b" shows the lines of a and never those of b. The detail of a
// search lists the terms in the order of the code, one item a term.
//
// LineWriter reads a stream once from its start, with the counted hits
// (sorted by offset), and hands out the output a line at a time: each line
// that holds a hit (or that a per-line evaluation selected) once ("PATH:LINE", "PATH:N:LINE" with line numbers),
// the context lines around them ("PATH-N-LINE", "--" between groups that
// do not touch), the count of such lines, or each hit's bytes alone. A line
// ends at a line feed (a carriage return before it is dropped). A line
// longer than MaxShownLine bytes is cut to that many around its first hit
// (or from its start, a context line), each cut end marked "[...]"; bytes
// below 0x20 other than tab, and 0x7f, are written as \xHH, so that no
// control byte reaches a terminal raw. With colour the path is magenta, the
// line numbers green, the separators cyan and the hits bold red, as grep
// colours them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <qvx/engine/LineVerdicts.h>
#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/platform/Stream.h>
#include <qvx/runtime/Segment.h>

namespace qvxgrep {

inline constexpr int64_t MaxShownLine = 4096;

struct Hit {
  int64_t Offset = 0;
  int64_t Length = 0;
  size_t Term = 0;  // its term's item in the detail
};

// The hits of the counted terms, sorted by offset (the longer first where
// two begin together): a plain term's hit is as long as the term, a
// wildcard term's as its match text. When Detail does not have one item a
// term, every hit counts.
std::vector<Hit> CountedHits(const qvx::TQVXRefineDetail& Detail, const std::vector<bool>& Counted);

struct LineSettings {
  bool WithFileName = true;
  bool LineNumbers = false;
  bool Count = false;         // the number of matching lines only
  bool OnlyMatching = false;  // each hit's bytes on a line of their own
  int64_t Before = 0, After = 0;
  bool Separators = false;  // "--" between groups: context was asked for (-A0 too)
  bool Color = false;
  bool Null = false;  // a NUL after the path instead of the separator
};

// Writes one file's output through Emit (whole lines, each ending in a line
// feed); Emit answers false to stop. Groups tells whether a context group
// was printed before (in this file or an earlier one), for the "--"
// between them; it is updated.
class LineWriter {
public:
  using EmitFn = std::function<bool(std::string_view)>;
  LineWriter(const LineSettings& Settings, const EmitFn& Emit) : FSettings(Settings), FEmit(Emit) {}

  // Reads Stream from its start; answers the number of lines holding a
  // hit, or with Selection, of the lines it holds (the hits then only mark
  // what is shown). Without Selection or context before, the lines between
  // hits are only counted, and the reading ends after the last hit's line
  // (and the context after it). Raises what the stream raises on a read
  // error.
  int64_t Write(qvx::TStream& Stream, const std::string& Path, const std::vector<Hit>& Hits, bool& Groups,
                const qvx::TQVXKTLineVerdicts* Selection = nullptr);

  // "PATH:" (or "PATH\0"), coloured as set; empty without the file name.
  std::string Prefix(const std::string& Path, int64_t LineNumber, char Separator) const;

private:
  const LineSettings& FSettings;
  const EmitFn& FEmit;
};

// Bytes as shown: control bytes escaped; Marks (sorted, relative to Bytes)
// highlighted when Color.
std::string ShownBytes(std::string_view Bytes, const std::vector<Hit>& Marks, bool Color);

}  // namespace qvxgrep
