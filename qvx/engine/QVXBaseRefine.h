// TQVXRefineExecuter: runs compiled search code against a text or a stream,
// and the detail records it hands out.
//
// A stack machine: each term pushes the list of its hit offsets, AND, OR,
// NEAR and NOT combine lists. The answer is whether the final list is
// non-empty. The detail list gives, per evaluated term in expression order,
// every accepted hit.
//
// An executor holds all its state itself and only reads the code, so
// executors on several threads may run one const code segment at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/platform/Object.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

class TStream;

struct TQVXRefineDetailPositionItem {
  std::string MatchText;  // what a wildcard term matched; empty for a plain term
  int64_t Position = 0;   // 0-based offset of the hit's first byte
  bool operator==(const TQVXRefineDetailPositionItem&) const = default;
};

struct TQVXRefineDetailItem {
  std::string Term;  // as it stands in the code
  std::vector<TQVXRefineDetailPositionItem> Positions;
  bool operator==(const TQVXRefineDetailItem&) const = default;
};

using TQVXRefineDetail = std::vector<TQVXRefineDetailItem>;

class TQVXRefineExecuter : public TObject {
public:
  std::string ClassName() const override { return "TQVXRefineExecuter"; }

  TQVXRefineDetail Detail;
  int32_t NearestLength = 50;
  bool WholeWordsOnly = false;
  bool MatchCase = true;
  // Only the answer is wanted: no detail list is made, a term whose first
  // hit already decides its value (every term whose hits do not reach a
  // NEAR, whose join needs all of them) stops scanning at that hit, and
  // the right operand of an AND whose left one has no hits (of an OR whose
  // left one has hits and whose hits reach no NEAR) is not evaluated. The
  // answer is the full evaluation's; where the stream is left afterwards is
  // not.
  bool DecideOnly = false;

  bool ExecuteCode(const TSegment& Code, const std::string& Text);
  // Every term search starts at offset 0 of Stream; afterwards the stream is
  // wherever the last search left it.
  bool ExecuteCodeByStream(const TSegment& Code, TStream& Stream);
  // Executes the value at the code index; false when the code has ended.
  bool ExecuteCommand();

private:
  bool Run(const TSegment& Code, TStream& Stream);
  TCodeValue EvaluateTerm(const std::string& Term, bool StopAtFirstHit);
  bool StandsAsWord(int64_t HitOffset, int64_t HitLength);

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
};

}  // namespace qvx
