// What one compilation of a search's content test searches with: the key
// the content test (internal/ContentTester.h) evaluates on each file, and
// what a prefilter (ContentPrefilter.h) is given to work out its
// candidates from.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/platform/TextModel.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

class TQVXKTContentCandidates;

// What one compilation of a search's content test searches with.
struct TQVXKTContentKey {
  std::string Template;
  // How Template and the files' text are read as characters.
  TQVXKTTextKind TextKind = TQVXKTTextKind::Utf8;
  bool MatchCase = false;
  bool WholeWordsOnly = false;
  bool WholeLinesOnly = false;
  int32_t NearestLength = 0;
  int64_t MaxHits = QVXKTDefaultMaxHits;  // a file whose test would hold more fails with the reason
  bool ExpressionCompiles = false;        // the search's expression X
  std::string Encoding;                   // what files are read as (qvx/platform/TextEncoding.h)
  TSegment Code;                          // Template compiled with MatchCase
  // What a prefilter (ContentPrefilter.h) made of Code: the files that may
  // pass; nullptr: every file may.
  std::shared_ptr<const TQVXKTContentCandidates> Candidates;

  // The two keys make every file answer alike.
  bool SameTest(const TQVXKTContentKey& Other) const {
    return Template == Other.Template && MatchCase == Other.MatchCase && WholeWordsOnly == Other.WholeWordsOnly &&
           WholeLinesOnly == Other.WholeLinesOnly && NearestLength == Other.NearestLength && MaxHits == Other.MaxHits &&
           ExpressionCompiles == Other.ExpressionCompiles && Encoding == Other.Encoding && TextKind == Other.TextKind;
  }
};

}  // namespace qvx
