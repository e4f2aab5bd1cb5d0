// The lines of a text that hold hits of a search's counted terms, found in
// one pass as the text comes, block by block, and handed to a sink
// (LineSink.h) with their context and breaks, as MatchingLines.h reports
// them, without a list of hits ever being made: a term's hits are asked
// for one at a time (qvx/engine/TermCursor.h), from the end of one
// matching line straight to the next hit, so that neither the time nor the
// memory of a search of lines grows with the hits it passes over, and no
// hit limit applies.
//
// What is held, whatever the text: the block being fed (the caller's), the
// line the last block ended inside (copied, so that it can be searched
// whole once its end comes; beyond LongLine bytes it goes to a temporary
// file, qvx/platform/InputCopy.h, and is searched there, block by block),
// the lines kept for context before (at most Before, each at most MaxShown
// bytes and a few more), and one line's hits (with AllHits or
// only-matching, every hit of the line at hand; else one).
//
// The answers are MatchingLines' for the counted hits of the code's detail
// (LineHits.h), on any cut of the text into blocks, where no hit can run
// across a line feed: Serves says whether the code's terms allow that (a
// term holding a line feed, or a wildcard term holding "?", which may
// stand for one, does not, nor one of stars alone, which matches the empty
// text where a text begins; a literal term's "?" and "*" are themselves,
// so only a line feed keeps one out; an RE2 regex never matches one, and
// is served unless it asks for the text's own edges, \A, \z or a flag
// turned off; a Perl one may look behind into the line before, and is
// not). A regex's empty hit at a line's end (^$ on an empty line) is that
// line's. Each line is searched on its own, which for
// such terms finds what a search of the whole text finds, since a line
// feed is a separator before and after a word.
//
// With Invert (MatchingLines.h) the lines between two matching lines are
// the selected ones, taken one by one from the gap the cursors leave, and
// the matching lines serve as their context; a count of them counts the
// gap's line feeds. With MaxCount the scan ends at the bound's line and
// the context after it: Feed then answers false (Done, not Stopped) and
// Finish still reports End.
//
// With Presence the scan also tells, per term of the code, whether it
// occurs at all, so that a caller may decide an expression whose answer
// depends on nothing else (qvx/language/PresenceAnswer.h) in the same one
// pass, a pipe say.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <qvx/engine/TermCursor.h>
#include <qvx/lines/LineHits.h>
#include <qvx/lines/LineSink.h>
#include <qvx/lines/MatchingLines.h>
#include <qvx/platform/Stream.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

struct TQVXKTLineScanOptions {
  TQVXKTTermOptions Terms;
  // Number the lines (TQVXKTLine::Number, the hits' Line); without it
  // Number is 0 and lines are not counted, except where context or breaks
  // need their numbers.
  bool Numbers = true;
  // Every counted hit of a matching line in its Hits, for a sink that marks
  // them; without it only the line's first hit, which is all a sink that
  // prints the line as it stands needs (only-matching asks for all).
  bool AllHits = true;
  // Whether each term occurs at all (Present).
  bool Presence = false;
  // The most of one line held in memory.
  int64_t LongLine = int64_t(4) << 20;
};

class TQVXKTLineScan {
public:
  // Whether no term of Code can match across a line feed. Code that is not
  // well formed raises ECodeError.
  static bool Serves(const TSegment& Code);

  // Counted: one flag per term of Code (QVXKTCountedTerms). Code, Settings
  // and Sink must outlive the scan.
  TQVXKTLineScan(const TSegment& Code, std::vector<bool> Counted, const TQVXKTLineScanOptions& Options,
                 const TQVXKTLineSettings& Settings, TQVXKTLineSink& Sink);
  ~TQVXKTLineScan();

  // The next Size bytes of the text. Answers false once the sink has
  // stopped the scan (nothing more is reported). What the search raises
  // (a pump hook giving it up) leaves the scan stopped as well.
  bool Feed(const char* Bytes, int64_t Size);
  // The text has ended: its last line, if it has no line feed, then End.
  // Answers the number of matching lines.
  int64_t Finish();

  bool Stopped() const { return FStop; }
  // The bound on selected lines (MaxCount) was reached and its context
  // after shown: Feed takes nothing more, Finish still ends the text.
  bool Done() const { return FDone; }
  const TQVXKTLineSettings& Settings() const { return FSettings; }
  // The number of the line the scan is at (0 without numbers).
  int64_t LineNumber() const { return FNumbers ? FLine : 0; }
  int64_t Matching() const { return FMatches; }
  // With Presence: per term of the code, whether it occurred in what was fed.
  const std::vector<bool>& Present() const { return FPresent; }

private:
  struct TKept {
    TQVXKTLine Line;
    std::string Bytes;
  };
  class TRegion;
  class TLongLine;
  friend class TRegion;
  friend class TLongLine;

  void Search(const char* Bytes, int64_t Size, bool Last);
  void Spill(const char* Bytes, int64_t Size);
  void SearchSpilled();
  // Lines kept for context before, at most Before of them.
  void Keep(TQVXKTLine Line);
  void ShowKept();
  void Show(const TQVXKTLine& Line, bool IsMatched, bool After);
  // After a line is selected: whether that reached the bound.
  void Selected();

  std::vector<std::string> FTerms;
  std::vector<TQVXKTTermKind> FKinds;  // per term: plain, literal (whatever its text holds) or a regex
  std::vector<bool> FCounted;
  TQVXKTLineScanOptions FOptions;
  const TQVXKTLineSettings& FSettings;
  TQVXKTLineSink& FSink;
  bool FBreaks = false;
  bool FNumbers = false;
  std::string FCarry;  // the bytes of the line the last block ended inside
  int FSpill = -1;     // where that line went once longer than LongLine
  int64_t FSpilled = 0;
  int64_t FOffset = 0;  // the text offset of the next byte searched (FCarry's first)
  int64_t FLine = 1;    // the number of the line that begins there (with FNumbers)
  int64_t FMatches = 0;
  int64_t FLastShown = -1;
  int64_t FAfterLeft = 0;
  std::deque<TKept> FKept;  // lines before FOffset after the last shown, for context before
  std::vector<bool> FPresent;
  std::vector<TQVXKTLineHit> FHits;    // one line's
  std::vector<std::string> FCaptures;  // one line's, only matching
  bool FStop = false;
  bool FFinished = false;
  bool FLimited = false;  // MaxCount lines were selected: only their context after is left
  bool FDone = false;     // nothing is left to report
};

// The whole of Stream from its start: its memory block at once where it
// is a memory stream, else read in blocks of 256 KiB into a buffer the
// calling thread keeps for the next. Raises what
// the stream raises on a read error; answers the number of matching lines.
int64_t QVXKTScanLines(TStream& Stream, TQVXKTLineScan& Scan);

}  // namespace qvx
