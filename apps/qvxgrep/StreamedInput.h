// Standard input searched as it comes: in one pass, in bounded memory,
// with matching lines written as their line feeds arrive, so that
// `tail -f log | qvxgrep ERR` prints as the log grows and `yes | qvxgrep -c
// hello` never fills a disk. The library's line scan (qvx/lines/LineScan.h)
// reads the input as blocks come and tells which terms occurred; the
// expression is decided from that at the end (qvx/language/PresenceAnswer.h).
//
// Which searches go this way (Plan), and why the rest is copied first:
// - matching lines (with context, -o, colour) of an expression whose first
//   hit decides it, one term or an OR of terms: a line shown is a line
//   that makes the input found. Under AND or NOT a line cannot be shown
//   before the end says whether the input is found at all, so the input
//   is copied and searched in the copy, as a file is.
// - counts (-c), -l and -q of any expression without NEAR: the answer and
//   the count come at the end of the one pass, with nothing held. -l and
//   -q stop reading at the first hit where that hit decides.
// - never: NEAR (it asks where hits lie), --per-line, --json, --fields,
//   -L, an --encoding other than none, a term that can match across a line
//   feed or one of stars alone (LineScan.h); nor input whose first bytes are a UTF-16 byte-order mark, which
//   is decoded whole: what was read is then handed back (Outcome::Head)
//   to be copied with the rest. A UTF-8 mark is passed over, as decoding
//   would.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qvx/runtime/Segment.h>

#include "FoundFileOutput.h"
#include "LineFormat.h"

namespace qvxgrep {

struct StreamedPlan {
  enum class Output { Lines, Count, Answer };
  Output What = Output::Answer;
  qvx::TSegment Code;
  std::vector<bool> Counted;
  bool FirstHitDecides = false;  // one term, or an OR of terms
};

// The plan for a search of standard input with these settings (Lines: as
// this run decided them), or nullptr: the input is to be copied.
std::unique_ptr<StreamedPlan> PlanStreamedInput(const FoundFileSettings& Settings, const LineSettings& Lines);

struct StreamedOutcome {
  bool Searched = false;  // false: given up before anything was shown, Head to be copied first
  std::string Head;
  bool Found = false;
  int64_t Matching = 0;  // matching lines, for a count
  int64_t Hits = 0;      // the hits of the lines reported (all of them with --stats)
  bool Stopped = false;  // Stop or the output ended the reading early
};

// Reads Fd to its end, or until Stop answers true (polled between reads,
// at least every 100 ms), the output refuses more, or with Answer a first
// hit that decides. Lines go out through Emit as found, named Name, with
// Groups as LineFormat has it. Raises EInOutError when Fd cannot be read.
StreamedOutcome SearchStreamedInput(int Fd, const StreamedPlan& Plan, const FoundFileSettings& Settings,
                                    const LineSettings& Lines, const std::string& Name, const LineFormat::EmitFn& Emit,
                                    bool& Groups, const std::function<bool()>& Stop);

}  // namespace qvxgrep
