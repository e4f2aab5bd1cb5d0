#include <qvx/engine/QVXBaseRefine.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <qvx/engine/internal/NearJoin.h>
#include <qvx/engine/internal/QVXStreamScan.h>
#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/TermCursor.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Utf8.h>
#include <qvx/platform/WordChar.h>
#include <qvx/runtime/CodeFold.h>

namespace qvx {

namespace {}  // namespace

bool TQVXRefineDetailItem::Wildcard() const { return !Literal && !Regex && QVXKTIsWildcardTerm(Term); }

namespace {

// The offsets a stack value holds; nothing for an empty value.
std::vector<int64_t> TakeHits(TCodeValue Value) {
  if (auto* List = std::get_if<TPositionList>(&Value)) return std::move(List->Items());
  return {};
}

// No hits are an empty value, never an empty list.
TCodeValue HitsValue(std::vector<int64_t> Hits) {
  if (Hits.empty()) return TCodeValue();
  return TPositionList(std::move(Hits));
}

// The hits of both lists: the shorter is appended to the longer, which is
// moved, never copied, so that a chain of operators costs the sum of its
// operands. The appending goes in steps, each accounted to Meter.
std::vector<int64_t> Combine(std::vector<int64_t> A, std::vector<int64_t> B, scan::TPumpMeter& Meter) {
  if (A.size() < B.size()) std::swap(A, B);
  QVXKTCheckPositionCount(static_cast<uint64_t>(A.size()) + B.size());
  constexpr size_t Step = static_cast<size_t>(scan::TPumpMeter::kInterval);
  for (size_t From = 0; From < B.size(); From += Step) {
    const size_t To = std::min(B.size(), From + Step);
    A.insert(A.end(), B.begin() + static_cast<std::ptrdiff_t>(From), B.begin() + static_cast<std::ptrdiff_t>(To));
    Meter.Account(static_cast<int64_t>(To - From));
  }
  return A;
}

// What DecideOnly may cut short in Code, from one fold of it (which also
// refuses bad code before the run reads any of it). Each value carries the
// terms and NEARs whose hits it holds: AND and OR pass on the hits of both
// operands, NOT and NEAR make a value of their own (NOT's depends only on
// whether its operand has hits), and NEAR needs every hit of what reaches
// it. What no NEAR needs is decided by its first hit (a term) or its first
// pair (a NEAR).
//
// And which right operands need not be evaluated once the left one is
// known: at the code index where the right operand of an AND begins, the
// AND's index (an empty left operand makes the AND empty, whatever the
// right one holds); of an OR whose hits reach no NEAR, the OR's index (a
// left operand with hits makes the OR hold hits). Each value knows where
// its code begins and the ORs whose hits it carries.
struct TDecidePlan {
  std::vector<bool> FirstHitDecides;  // per code index: a term that may stop at its first hit
  std::vector<bool> NearDecides;      // per code index: a NEAR that may stop at its first pair
  std::vector<int32_t> NearOfTerms;   // per code index: where a term begins a deciding NEAR of two terms, the NEAR
  std::vector<int32_t> SkipTo;        // per code index: the AND or OR whose right operand begins there, or -1
  std::vector<uint8_t> IsOr;          // per operator index: 0 an AND, 1 an OR, 2 an OR whose hits a NEAR needs
};

TDecidePlan DecidePlan(const TSegment& Code) {
  const size_t Count = static_cast<size_t>(Code.Count());
  struct TValue {
    int32_t Start = 0;             // the code index where the value's code begins
    int32_t Term = -1;             // the value is that term's hits alone
    std::vector<int32_t> Carried;  // the terms and NEARs whose hits the value carries
    std::vector<int32_t> Ors;      // the ORs whose hits the value carries
  };
  // The shorter list goes into the longer, so that a long chain costs no
  // more than its length.
  auto Merge = [](std::vector<int32_t>& Into, std::vector<int32_t>& From) {
    if (Into.size() < From.size()) std::swap(Into, From);
    Into.insert(Into.end(), From.begin(), From.end());
  };
  struct TPlanner {
    TDecidePlan& Plan;
    decltype(Merge)& MergeInto;
    std::vector<int32_t> Full;      // what a NEAR needs every hit of
    std::vector<int32_t> NeedHits;  // ORs whose hits reach a NEAR

    TValue Term(int32_t At, const std::string&, TQVXKTTermKind) {
      Plan.FirstHitDecides[static_cast<size_t>(At)] = true;
      return {At, At, {At}, {}};
    }
    TValue Not(int32_t, TValue Operand) { return {Operand.Start, -1, {}, {}}; }
    TValue Binary(int32_t At, int32_t Opcode, TValue Left, TValue Right) {
      if (Opcode == QVX_OP_NEAR) {
        for (const TValue* V : {&Left, &Right}) {
          Full.insert(Full.end(), V->Carried.begin(), V->Carried.end());
          NeedHits.insert(NeedHits.end(), V->Ors.begin(), V->Ors.end());
        }
        Plan.NearDecides[static_cast<size_t>(At)] = true;
        // The two terms right before the NEAR, nothing in between.
        if (Left.Term >= 0 && Left.Term + 2 == Right.Term && Right.Term + 2 == At)
          Plan.NearOfTerms[static_cast<size_t>(Left.Term)] = At;
        return {Left.Start, -1, {At}, {}};
      }
      Plan.SkipTo[static_cast<size_t>(Right.Start)] = At;
      if (Opcode == QVX_OP_OR) {
        Plan.IsOr[static_cast<size_t>(At)] = 1;
        Left.Ors.push_back(At);
      }
      MergeInto(Left.Carried, Right.Carried);
      MergeInto(Left.Ors, Right.Ors);
      Left.Term = -1;
      return Left;
    }
  };
  TDecidePlan Plan;
  Plan.FirstHitDecides.assign(Count, false);
  Plan.NearDecides.assign(Count, false);
  Plan.NearOfTerms.assign(Count, -1);
  Plan.SkipTo.assign(Count, -1);
  Plan.IsOr.assign(Count, 0);
  TPlanner Planner{Plan, Merge, {}, {}};
  QVXKTFoldCode(Code, Planner);
  for (int32_t P : Planner.Full) {
    Plan.FirstHitDecides[static_cast<size_t>(P)] = false;
    Plan.NearDecides[static_cast<size_t>(P)] = false;
  }
  for (int32_t& Near : Plan.NearOfTerms)
    if (Near >= 0 && !Plan.NearDecides[static_cast<size_t>(Near)]) Near = -1;
  // An OR whose positions a NEAR joins must hold them all.
  for (int32_t Or : Planner.NeedHits) Plan.IsOr[static_cast<size_t>(Or)] = 2;
  return Plan;
}

}  // namespace

EHitLimitError::EHitLimitError(int64_t Limit)
    : Exception("The search holds more than " + std::to_string(std::max<int64_t>(Limit, 0)) +
                " hits (the limit of MaxHits)") {}

bool TQVXRefineExecuter::ExecuteCode(const TSegment& Code, const std::string& Text) {
  Detail.clear();
  // The searches only read, so the text itself serves as the memory stream
  // instead of a copy of it.
  TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  return Run(Code, Stream);
}

bool TQVXRefineExecuter::ExecuteCodeByStream(const TSegment& Code, TStream& Stream) {
  Detail.clear();
  return Run(Code, Stream);
}

bool TQVXRefineExecuter::Run(const TSegment& Code, TStream& Stream) {
  // Bad code is refused before the run takes anything in hand; the loop
  // below then reads only well-formed code. The plan's fold checks it.
  TDecidePlan Plan;
  if (DecideOnly)
    Plan = DecidePlan(Code);
  else
    QVXKTCheckCode(Code);
  FStream = &Stream;
  FStack.Clear();
  FCode = &Code;
  FCodeIndex = 0;
  FHeld = 0;
  FFirstHitDecides.clear();
  FNearDecides.clear();
  FNearOfTerms.clear();
  FSkipTo.clear();
  if (DecideOnly) {
    FFirstHitDecides = std::move(Plan.FirstHitDecides);
    FNearDecides = std::move(Plan.NearDecides);
    FNearOfTerms = std::move(Plan.NearOfTerms);
    FSkipTo = std::move(Plan.SkipTo);
    FSkipIsOr = std::move(Plan.IsOr);
  }
  // Neither the code nor the stream outlives the run for certain, so an
  // ExecuteCommand afterwards must find nothing to execute.
  struct TRunEnd {
    TQVXRefineExecuter* E;
    ~TRunEnd() {
      E->FStream = nullptr;
      E->FCode = nullptr;
      E->FMeter = nullptr;
    }
  } RunEnd{this};
  scan::TPumpMeter Meter;
  FMeter = &Meter;

  while (ExecuteCommand()) {
  }
  const TCodeValue* Top = FStack.CodeAt(FStack.Count() - 1);
  const TPositionList* List = Top != nullptr ? std::get_if<TPositionList>(Top) : nullptr;
  return List != nullptr && List->Count() > 0;
}

void TQVXRefineExecuter::Hold(uint64_t Count) {
  const uint64_t Limit = static_cast<uint64_t>(std::max<int64_t>(MaxHits, 0));
  if (Count > Limit || FHeld > Limit - Count) throw EHitLimitError(MaxHits);
  FHeld += Count;
}

bool TQVXRefineExecuter::ExecuteCommand() {
  if (FCode == nullptr || FStream == nullptr || FCodeIndex >= FCode->Count()) return false;
  if (const size_t At = static_cast<size_t>(FCodeIndex); At < FSkipTo.size() && FSkipTo[At] >= 0) {
    // The right operand of an AND or OR begins here, and its left operand
    // (the value on top) may decide the answer without it.
    const int32_t Operator = FSkipTo[At];
    const TCodeValue* Left = FStack.CodeAt(FStack.Count() - 1);
    const TPositionList* Hits = Left != nullptr ? std::get_if<TPositionList>(Left) : nullptr;
    const bool LeftHasHits = Hits != nullptr && Hits->Count() > 0;
    const uint8_t Or = FSkipIsOr[static_cast<size_t>(Operator)];
    if ((Or == 0 && !LeftHasHits) || (Or == 1 && LeftHasHits)) {
      // The operator then gives what the left operand decides: nothing for
      // an AND, hits for an OR.
      if (Or == 1) Hold(1);
      FStack.AddCode(Or == 0 ? TCodeValue() : TCodeValue(TPositionList{0}));
      FCodeIndex = Operator;
    }
  }
  switch (std::get<int32_t>(*FCode->CodeAt(FCodeIndex))) {
    case QVX_OP_TERM:
    case QVX_OP_LITERAL:
    case QVX_OP_REGEX:
    case QVX_OP_PERL_REGEX: {
      const size_t At = static_cast<size_t>(FCodeIndex);
      const TQVXKTTermKind Kind = QVXKTTermKindOf(std::get<int32_t>(*FCode->CodeAt(FCodeIndex)));
      if (At < FNearOfTerms.size() && FNearOfTerms[At] >= 0) {
        // A NEAR of this term and the next whose only question is whether
        // one pair qualifies.
        const int32_t Near = FNearOfTerms[At];
        const std::string& Left = std::get<std::string>(*FCode->CodeAt(FCodeIndex + 1));
        const std::string& Right = std::get<std::string>(*FCode->CodeAt(Near - 1));
        const TQVXKTTermKind RightKind = QVXKTTermKindOf(std::get<int32_t>(*FCode->CodeAt(Near - 2)));
        const bool Qualifies = NearOfTermsQualifies({Left, Kind}, {Right, RightKind});
        if (Qualifies) Hold(1);
        FStack.AddCode(Qualifies ? TCodeValue(TPositionList{0}) : TCodeValue());
        FCodeIndex = Near;
        break;
      }
      const bool StopAtFirstHit = At < FFirstHitDecides.size() && FFirstHitDecides[At];
      ++FCodeIndex;
      FStack.AddCode(EvaluateTerm(std::get<std::string>(*FCode->CodeAt(FCodeIndex)), Kind, StopAtFirstHit));
      break;
    }
    case QVX_OP_AND: {
      std::vector<int64_t> A = TakeHits(FStack.Pop()), B = TakeHits(FStack.Pop());
      if (A.empty() || B.empty()) {
        Release(A.size() + B.size());
        FStack.AddCode(TCodeValue());
      } else {
        FStack.AddCode(HitsValue(Combine(std::move(A), std::move(B), *FMeter)));
      }
      break;
    }
    case QVX_OP_OR: {
      std::vector<int64_t> A = TakeHits(FStack.Pop()), B = TakeHits(FStack.Pop());
      FStack.AddCode(HitsValue(Combine(std::move(A), std::move(B), *FMeter)));
      break;
    }
    case QVX_OP_NEAR: {
      std::vector<int64_t> A = TakeHits(FStack.Pop()), B = TakeHits(FStack.Pop());
      const size_t At = static_cast<size_t>(FCodeIndex);
      if (At < FNearDecides.size() && FNearDecides[At]) {
        // No other NEAR needs this one's pairs: whether there is one decides.
        const bool Qualifies = QVXKTNearAny(A, B, NearestLength);
        Release(A.size() + B.size());
        if (Qualifies) Hold(1);
        FStack.AddCode(Qualifies ? TCodeValue(TPositionList{0}) : TCodeValue());
        break;
      }
      // Only the offsets the pairs name matter to what follows, and there
      // are no more of them than of the operands' offsets; the pairs
      // themselves could be the product of the two.
      std::vector<int64_t> Near = QVXKTNearSet(A, B, NearestLength, [this](uint64_t Entries) { Hold(Entries); });
      Release(A.size() + B.size());
      FStack.AddCode(HitsValue(std::move(Near)));
      break;
    }
    case QVX_OP_NOT: {
      std::vector<int64_t> A = TakeHits(FStack.Pop());
      Release(A.size());
      if (A.empty()) Hold(1);
      FStack.AddCode(A.empty() ? TCodeValue(TPositionList{0}) : TCodeValue());
      break;
    }
    default: break;  // checked code holds none
  }
  ++FCodeIndex;
  return true;
}

TCodeValue TQVXRefineExecuter::EvaluateTerm(const std::string& Term, TQVXKTTermKind Kind, bool StopAtFirstHit) {
  // Hits and matched texts are gathered apart and joined into detail items
  // once their number is known: a common term has hits by the hundred
  // thousand, and growing the items one by one costs more than finding them.
  // A hit counts once, though it is held in the list and, with detail, in
  // the detail too: the limit is what its message says, a number of hits,
  // the same whether or not the detail is made.
  std::vector<int64_t> Hits;
  std::vector<int64_t> Lengths;
  std::vector<std::string> Texts;
  TQVXKTTermCursor Cursor(*FStream, Term, CursorOptions(), Kind);
  for (int64_t R = Cursor.Next(); R >= 0; R = Cursor.Next()) {
    Hold(1);
    Hits.push_back(R);
    if (!DecideOnly) Lengths.push_back(Cursor.Length());
    if (Cursor.Wildcard()) Texts.push_back(std::move(Cursor.Found));
    if (StopAtFirstHit) break;
  }

  if (DecideOnly) return HitsValue(std::move(Hits));
  TQVXRefineDetailItem& Item = Detail.emplace_back();
  Item.Term = Term;
  Item.Literal = Kind == TQVXKTTermKind::Literal;
  Item.Regex = QVXKTIsRegexKind(Kind);
  Item.Positions.resize(Hits.size());
  for (size_t I = 0; I < Hits.size(); ++I) {
    Item.Positions[I].Position = Hits[I];
    Item.Positions[I].Length = Lengths[I];
    if (Cursor.Wildcard()) Item.Positions[I].MatchText = std::move(Texts[I]);
  }
  return HitsValue(std::move(Hits));
}

// Walks the hits of both terms side by side, always moving the one behind:
// two ascending lists hold a pair closer than the limit exactly when some
// such step finds its two current hits that close. A hit that lies more than
// the limit before the other term's current one pairs with nothing left, so
// the term behind jumps to the first hit that could.
bool TQVXRefineExecuter::NearOfTermsQualifies(const TNearTerm& Left, const TNearTerm& Right) {
  if (NearestLength <= 0) return false;
  const int64_t Radius = static_cast<int64_t>(NearestLength) - 1;
  TQVXKTTermCursor L(*FStream, Left.Text, CursorOptions(), Left.Kind),
      R(*FStream, Right.Text, CursorOptions(), Right.Kind);
  int64_t a = L.Next();
  if (a < 0) return false;
  int64_t b = R.Next();
  while (a >= 0 && b >= 0) {
    if (a - b <= Radius && b - a <= Radius) return true;
    if (a < b)
      a = L.SkipTo(b - Radius);
    else
      b = R.SkipTo(a - Radius);
  }
  return false;
}

}  // namespace qvx
