// TQVXRefineExecuter: runs compiled search code against a text or a stream,
// and the detail records it hands out.
//
// A stack machine: each term pushes the list of its hit offsets, AND, OR,
// NEAR and NOT combine lists. The answer is whether the final list is
// non-empty. The detail list gives, per evaluated term in expression order,
// every accepted hit.
//
// AND and OR move the longer operand's list and append the other to it, so
// a chain of n operators costs the sum of its operands' hits, not n times
// that; the order of the offsets in a list and their repeats carry no
// meaning: only which offsets a list holds decides anything (NEAR, the only
// reader, asks which of them lie near each other). So NEAR keeps of its
// pairs only the offsets they name, each once (engine/internal/NearJoin.h):
// a NEAR's list holds no more offsets than the text has bytes, and any
// list no more than that many for each term and NOT of its code, however
// deeply the code nests its NEARs, where the pairs could be the product of
// all of them. The hits an evaluation may hold at once are bounded
// (MaxHits), and every long step (a term's scan, combining two lists, a
// NEAR join) services the host's message pump at bounded intervals
// (engine/QVXStreamScan.h, TPumpMeter), so that a pump hook that raises
// gives up the evaluation promptly.
//
// Code that is not well formed (runtime/CodeFold.h) is refused with
// ECodeError before the run reads any of it; the empty code answers false.
//
// An executor holds all its state itself and only reads the code, so
// executors on several threads may run one const code segment at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/engine/TermCursor.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Object.h>
#include <qvx/platform/TextModel.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

class TStream;
namespace scan {
class TPumpMeter;
}

// The default of MaxHits: 64 Mi hits, 512 MiB as offsets (a detail
// position takes 40 bytes more).
constexpr int64_t QVXKTDefaultMaxHits = int64_t(64) << 20;

// An evaluation that would hold more than MaxHits entries. The message
// names the limit: "The search holds more than 67108864 hits (the limit of
// MaxHits)".
class EHitLimitError : public Exception {
public:
  explicit EHitLimitError(int64_t Limit);
};

struct TQVXRefineDetailPositionItem {
  std::string MatchText;  // what a wildcard term matched; empty for a plain term
  int64_t Position = 0;   // 0-based offset of the hit's first byte
  // The bytes the hit covers in the text: a wildcard term's match text, a
  // plain term's occurrence, which under case folding may be longer or
  // shorter than the term ("K" U+212A found by "k").
  int64_t Length = 0;
  bool operator==(const TQVXRefineDetailPositionItem&) const = default;
};

struct TQVXRefineDetailItem {
  std::string Term;  // as it stands in the code
  std::vector<TQVXRefineDetailPositionItem> Positions;
  // A literal term (QVX_OP_LITERAL): its * and ? were searched as
  // themselves, so its hits are a plain term's, without match texts.
  bool Literal = false;
  // A regular-expression term (QVX_OP_REGEX, QVX_OP_PERL_REGEX): its hits are its matches,
  // whose lengths say what they cover, without match texts.
  bool Regex = false;
  // Whether the term was searched as a wildcard term.
  bool Wildcard() const;
  bool operator==(const TQVXRefineDetailItem&) const = default;
};

using TQVXRefineDetail = std::vector<TQVXRefineDetailItem>;

class TQVXRefineExecuter : public TObject {
public:
  std::string ClassName() const override { return "TQVXRefineExecuter"; }

  TQVXRefineDetail Detail;
  int32_t NearestLength = 50;
  bool WholeWordsOnly = false;
  // Every term's hit is a whole line (TQVXKTTermOptions::WholeLinesOnly).
  bool WholeLinesOnly = false;
  bool MatchCase = true;
  // How the text's bytes are read (platform/TextModel.h). Under UTF-8 the
  // plain terms compare as characters (under simple case folding with
  // MatchCase off, both sides folded, so code compiled with upper-cased
  // terms finds the text in any case), and a whole word is bounded by
  // characters that are not word characters. Under a single-byte model the
  // terms compare byte by byte (the text's a..z folded with MatchCase off)
  // and words are bounded by the separator table (QVXKTIsSpace).
  TQVXKTTextKind TextKind = TQVXKTTextKind::Utf8;
  // Only the answer is wanted: no detail list is made, a term whose first
  // hit already decides its value (every term whose hits do not reach a
  // NEAR, whose join needs all of them) stops scanning at that hit, and
  // the right operand of an AND whose left one has no hits (of an OR whose
  // left one has hits and whose hits reach no NEAR) is not evaluated. A
  // NEAR whose result reaches no other NEAR only asks whether one pair
  // qualifies and stops at the first: of two terms it walks their hits side
  // by side, holding none of them and jumping over the hits that lie too
  // far from the other term's next one; of other operands it joins nothing.
  // A NEAR whose result another NEAR joins gives all its pairs, exactly. The
  // answer is the full evaluation's (which may instead have stopped at
  // MaxHits, where DecideOnly holds fewer); where the stream is left
  // afterwards is not.
  bool DecideOnly = false;
  // The most entries the evaluation may hold at once: the offsets in its
  // lists (a term's hits, what AND, OR and NEAR make of them). A term's hit
  // is one entry whether or not its detail position is kept as well, so
  // that a text of MaxHits hits passes and one of MaxHits + 1 fails, with
  // detail or without. A run that would hold more stops with
  // EHitLimitError, before it allocates them. Below 0 it counts as 0, which
  // allows no hits at all.
  int64_t MaxHits = QVXKTDefaultMaxHits;

  bool ExecuteCode(const TSegment& Code, const std::string& Text);
  // Every term search starts at offset 0 of Stream; afterwards the stream is
  // wherever the last search left it.
  bool ExecuteCodeByStream(const TSegment& Code, TStream& Stream);
  // Executes the value at the code index; false when the code has ended.
  bool ExecuteCommand();

private:
  bool Run(const TSegment& Code, TStream& Stream);
  TQVXKTTermOptions CursorOptions() const { return {MatchCase, WholeWordsOnly, TextKind, WholeLinesOnly}; }
  TCodeValue EvaluateTerm(const std::string& Term, TQVXKTTermKind Kind, bool StopAtFirstHit);
  struct TNearTerm {
    const std::string& Text;
    TQVXKTTermKind Kind;
  };
  bool NearOfTermsQualifies(const TNearTerm& Left, const TNearTerm& Right);
  // The entries the run holds: Hold counts Count more, raising
  // EHitLimitError instead where that would pass MaxHits; Release gives
  // them back.
  void Hold(uint64_t Count);
  void Release(uint64_t Count) { FHeld -= Count; }

  TSegment FStack;
  const TSegment* FCode = nullptr;
  TStream* FStream = nullptr;
  int32_t FCodeIndex = 0;
  // With DecideOnly, per code index: the term there may stop at its first hit.
  std::vector<bool> FFirstHitDecides;
  // With DecideOnly, per code index: the AND or OR whose right operand
  // begins there and may be skipped (-1: none), and per operator index: 0
  // an AND, 1 an OR, 2 an OR whose hits a NEAR needs (never skipped).
  std::vector<int32_t> FSkipTo;
  std::vector<uint8_t> FSkipIsOr;
  // With DecideOnly, per code index: the NEAR index when the code there
  // begins a NEAR of two terms whose result reaches no other NEAR, else -1;
  // per NEAR index: whether its result reaches no other NEAR.
  std::vector<int32_t> FNearOfTerms;
  std::vector<bool> FNearDecides;
  // The entries the run holds (its lists and its detail), and the meter
  // that the run's combining accounts to.
  uint64_t FHeld = 0;
  scan::TPumpMeter* FMeter = nullptr;
};

}  // namespace qvx
