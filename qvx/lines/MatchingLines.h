// The lines of a text that hold its hits, found in one reading and handed
// to a sink (LineSink.h): each line that holds a counted hit (LineHits.h),
// or with per-line verdicts (qvx/engine/LineVerdicts.h) each line that
// holds, the hits then only marking what is shown; Before and After lines
// of context around them; breaks between groups that do not touch; and
// the count of such lines.
//
// A line longer than MaxShown bytes is shown as MaxShown bytes around its
// first hit (from its start, a line without one), so that one long line of
// a minified file costs no more than a screenful. In UTF-8 text a cut never
// falls inside a character: a character the bound would split is left out
// (so a little less may be shown), while an invalid byte is a character of
// its own; in single-byte text the cut is at the bound exactly. Without per-line
// verdicts or context before, the lines between hits are only counted, not
// copied, and the reading ends after the last hit's line and the context
// after it: a hit near the start of a large file is the cost of the start
// alone.
//
// The stream is read from its start; a read error raises what the stream
// raises, the lines reported before it stay reported.
#pragma once

#include <cstdint>
#include <vector>

#include <qvx/engine/LineVerdicts.h>
#include <qvx/lines/LineHits.h>
#include <qvx/lines/LineSink.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/TextModel.h>

namespace qvx {

inline constexpr int64_t QVXKTMaxShownLine = 4096;

struct TQVXKTLineSettings {
  int64_t Before = 0, After = 0;  // lines of context
  bool Breaks = false;            // report breaks between groups (context was asked for, 0 lines too)
  bool Count = false;             // count the matching lines, report none
  bool OnlyMatching = false;      // report each matching line's hits' bytes, no context
  // Select the lines that would not be selected (those without a counted
  // hit, or with verdicts those that do not hold); with OnlyMatching such
  // a line has no hit to report and is only counted.
  bool Invert = false;
  // Stop after this many selected lines (-1: no bound): the context after
  // the last one is still reported, each line of it as context whatever it
  // holds, and the text is read no further; End then tells at most this.
  int64_t MaxCount = -1;
  int64_t MaxShown = QVXKTMaxShownLine;
  TQVXKTTextKind Text = TQVXKTTextKind::Utf8;  // where a cut may fall
};

// Hits sorted by offset (QVXKTCountedHits); those in the lines reported are
// placed (Line, Column) as the reading passes them. Answers the number of
// matching lines, as End tells the sink.
int64_t QVXKTMatchingLines(TStream& Stream, std::vector<TQVXKTLineHit>& Hits, const TQVXKTLineSettings& Settings,
                           TQVXKTLineSink& Sink, const TQVXKTLineVerdicts* Verdicts = nullptr);

// The same over Size bytes in memory.
int64_t QVXKTMatchingLines(const char* Bytes, int64_t Size, std::vector<TQVXKTLineHit>& Hits,
                           const TQVXKTLineSettings& Settings, TQVXKTLineSink& Sink,
                           const TQVXKTLineVerdicts* Verdicts = nullptr);

}  // namespace qvx
