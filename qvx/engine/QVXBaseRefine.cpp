#include <qvx/engine/QVXBaseRefine.h>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include <qvx/engine/NearJoin.h>
#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/platform/Stream.h>

namespace qvx {

namespace {

// The offsets a stack value holds; nothing for an empty value (or anything
// else malformed code may have left there).
std::vector<int64_t> TakeHits(TCodeValue Value) {
  if (auto* List = std::get_if<TPositionList>(&Value)) return std::move(List->Items());
  return {};
}

// No hits are an empty value, never an empty list.
TCodeValue HitsValue(std::vector<int64_t> Hits) {
  if (Hits.empty()) return TCodeValue();
  return TPositionList(std::move(Hits));
}

std::vector<int64_t> Concatenate(std::vector<int64_t> A, const std::vector<int64_t>& B) {
  QVXKTCheckPositionCount(static_cast<uint64_t>(A.size()) + B.size());
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// The byte at Offset, or -1 where the stream has none.
int ByteAt(TStream& Stream, int64_t Offset) {
  Stream.SetPosition(Offset);
  unsigned char C = 0;
  return Stream.Read(&C, 1) == 1 ? C : -1;
}

// Which terms of Code may stop at their first hit: those whose hits never
// reach a NEAR. The code is walked as the executor runs it, with a stack of
// the terms whose hits each value carries: AND and OR pass on the hits of
// both operands, NOT and NEAR make a value of their own (NOT's depends only
// on whether its operand has hits), and NEAR needs every hit of the terms
// that reach it. Code that the executor would fail on gets no early stops;
// the run then fails as it would anyway.
std::vector<bool> TermsDecidedByFirstHit(const TSegment& Code) {
  std::vector<bool> Decides(static_cast<size_t>(Code.Count()), false);
  std::vector<std::vector<int32_t>> Stack;
  auto Pop = [&Stack] {
    std::vector<int32_t> Top;
    if (!Stack.empty()) {
      Top = std::move(Stack.back());
      Stack.pop_back();
    }
    return Top;
  };
  std::vector<int32_t> Full;
  try {
    for (int32_t I = 0; I < Code.Count(); ++I) {
      switch (CodeToInteger(*Code.CodeAt(I))) {
        case QVX_OP_TERM:
          Decides[static_cast<size_t>(I)] = true;
          Stack.push_back({I});
          ++I;
          break;
        case QVX_OP_AND:
        case QVX_OP_OR: {
          std::vector<int32_t> A = Pop(), B = Pop();
          if (A.size() < B.size()) std::swap(A, B);
          A.insert(A.end(), B.begin(), B.end());
          Stack.push_back(std::move(A));
          break;
        }
        case QVX_OP_NEAR: {
          for (int Operand = 0; Operand < 2; ++Operand)
            for (int32_t T : Pop()) Full.push_back(T);
          Stack.emplace_back();
          break;
        }
        case QVX_OP_NOT:
          Pop();
          Stack.emplace_back();
          break;
        default: break;
      }
    }
  } catch (const std::exception&) {
    return std::vector<bool>(Decides.size(), false);
  }
  for (int32_t T : Full) Decides[static_cast<size_t>(T)] = false;
  return Decides;
}

// Which right operands of Code need not be evaluated once the left one is
// known: at the code index where the right operand of an AND begins, the
// AND's index (an empty left operand makes the AND empty, whatever the
// right one holds); of an OR whose hits reach no NEAR, the OR's index
// (a left operand with hits makes the OR hold hits); -1 elsewhere. The
// code is walked as the executor runs it, with a stack of each value's
// first code index and the ORs whose hits it carries; code that the
// executor would fail on gets no skips.
std::vector<int32_t> SkippableOperands(const TSegment& Code, std::vector<uint8_t>& IsOr) {
  const size_t Count = static_cast<size_t>(Code.Count());
  std::vector<int32_t> SkipTo(Count, -1);
  IsOr.assign(Count, 0);
  struct TValue {
    int32_t Start;
    std::vector<int32_t> Ors;  // the ORs whose hits this value carries
  };
  std::vector<TValue> Stack;
  std::vector<int32_t> NeedHits;  // ORs whose hits reach a NEAR
  auto Fail = [&] {
    SkipTo.assign(Count, -1);
    return SkipTo;
  };
  try {
    for (int32_t I = 0; I < Code.Count(); ++I) {
      const int32_t Op = CodeToInteger(*Code.CodeAt(I));
      switch (Op) {
        case QVX_OP_TERM:
          Stack.push_back({I, {}});
          ++I;
          break;
        case QVX_OP_AND:
        case QVX_OP_OR:
        case QVX_OP_NEAR: {
          if (Stack.size() < 2) return Fail();
          TValue Right = std::move(Stack.back());
          Stack.pop_back();
          TValue& Left = Stack.back();
          if (Op == QVX_OP_NEAR) {
            for (const TValue* V : {&Left, &Right}) NeedHits.insert(NeedHits.end(), V->Ors.begin(), V->Ors.end());
            Left.Ors.clear();
            break;
          }
          SkipTo[static_cast<size_t>(Right.Start)] = I;
          if (Op == QVX_OP_OR) {
            IsOr[static_cast<size_t>(I)] = 1;
            Left.Ors.push_back(I);
          }
          Left.Ors.insert(Left.Ors.end(), Right.Ors.begin(), Right.Ors.end());
          break;
        }
        case QVX_OP_NOT:
          if (Stack.empty()) return Fail();
          Stack.back().Ors.clear();
          break;
        default: break;
      }
    }
  } catch (const std::exception&) {
    return Fail();
  }
  // An OR whose positions a NEAR joins must hold them all.
  for (int32_t Or : NeedHits) IsOr[static_cast<size_t>(Or)] = 2;
  return SkipTo;
}

}  // namespace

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
  FStream = &Stream;
  FStack.Clear();
  FCode = &Code;
  FCodeIndex = 0;
  FFirstHitDecides.clear();
  FSkipTo.clear();
  if (DecideOnly) {
    FFirstHitDecides = TermsDecidedByFirstHit(Code);
    FSkipTo = SkippableOperands(Code, FSkipIsOr);
  }
  // Neither the code nor the stream outlives the run for certain, so an
  // ExecuteCommand afterwards must find nothing to execute.
  struct TRunEnd {
    TQVXRefineExecuter* E;
    ~TRunEnd() {
      E->FStream = nullptr;
      E->FCode = nullptr;
    }
  } RunEnd{this};

  while (ExecuteCommand()) {
  }
  const TCodeValue* Top = FStack.CodeAt(FStack.Count() - 1);
  const TPositionList* List = Top != nullptr ? std::get_if<TPositionList>(Top) : nullptr;
  return List != nullptr && List->Count() > 0;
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
      FStack.AddCode(Or == 0 ? TCodeValue() : TCodeValue(TPositionList{0}));
      FCodeIndex = Operator;
    }
  }
  switch (CodeToInteger(*FCode->CodeAt(FCodeIndex))) {
    case QVX_OP_TERM: {
      const size_t At = static_cast<size_t>(FCodeIndex);
      const bool StopAtFirstHit = At < FFirstHitDecides.size() && FFirstHitDecides[At];
      ++FCodeIndex;
      // Code cut short after the opcode reads as the empty term.
      FStack.AddCode(EvaluateTerm(CodeToString(FCode->GetCode(FCodeIndex)), StopAtFirstHit));
      break;
    }
    case QVX_OP_AND: {
      std::vector<int64_t> A = TakeHits(FStack.Pop()), B = TakeHits(FStack.Pop());
      FStack.AddCode(!A.empty() && !B.empty() ? HitsValue(Concatenate(std::move(A), B)) : TCodeValue());
      break;
    }
    case QVX_OP_OR: {
      std::vector<int64_t> A = TakeHits(FStack.Pop()), B = TakeHits(FStack.Pop());
      FStack.AddCode(HitsValue(Concatenate(std::move(A), B)));
      break;
    }
    case QVX_OP_NEAR: {
      std::vector<int64_t> A = TakeHits(FStack.Pop()), B = TakeHits(FStack.Pop());
      FStack.AddCode(HitsValue(QVXKTNearJoin(A, B, NearestLength)));
      break;
    }
    case QVX_OP_NOT: {
      std::vector<int64_t> A = TakeHits(FStack.Pop());
      FStack.AddCode(A.empty() ? TCodeValue(TPositionList{0}) : TCodeValue());
      break;
    }
    default: break;  // unknown opcodes are skipped
  }
  ++FCodeIndex;
  return true;
}

TCodeValue TQVXRefineExecuter::EvaluateTerm(const std::string& Term, bool StopAtFirstHit) {
  TStream& Stream = *FStream;
  // Hits and matched texts are gathered apart and joined into detail items
  // once their number is known: a common term has hits by the hundred
  // thousand, and growing the items one by one costs more than finding them.
  std::vector<int64_t> Hits;
  std::vector<std::string> Texts;

  const bool Wildcard = QVXKTIsWildcardTerm(Term);
  TQVXWildcardProcessor Processor;
  Processor.SetMatchCase(MatchCase);
  std::string Found;
  auto Search = [&]() -> int64_t {
    if (Wildcard) return Processor.FindWildcard(Term, Stream, Found, WholeWordsOnly);
    return QVXKTFindInStream(Stream, Term, MatchCase, true);
  };

  Stream.SetPosition(0);
  int64_t R = Search();
  while (R >= 0) {
    // A plain term goes on from the byte after the hit's first, so that
    // overlapping hits are found. A wildcard term goes on from the end of
    // its match, which is where the processor leaves the stream after a
    // non-empty one: with whole words that is the separator ending the
    // match, which the next match needs as its leading separator. An empty
    // match ends where it begins, and the separator right after it may
    // lead the next match just the same.
    const int64_t Next = Wildcard ? R + static_cast<int64_t>(Found.size()) : R + 1;
    // The wildcard processor applies whole words itself.
    if (Wildcard) {
      Hits.push_back(R);
      Texts.push_back(std::move(Found));
    } else if (!WholeWordsOnly || StandsAsWord(R, static_cast<int64_t>(Term.size()))) {
      Hits.push_back(R);
    }
    if (StopAtFirstHit && !Hits.empty()) break;
    Found.clear();
    Stream.SetPosition(Next);
    int64_t Following = Search();
    if (Following >= 0 && Following <= R) {
      // Only an empty match at the start of the text, where the processor
      // anchors matches, is found again from its own offset; go on from the
      // byte after it.
      Stream.SetPosition(R + 1);
      Following = Search();
      // No progress even so: the stream ignores seeks. Stop rather than
      // report the same hit forever.
      if (Following >= 0 && Following <= R) break;
    }
    R = Following;
  }

  if (DecideOnly) return HitsValue(std::move(Hits));
  TQVXRefineDetailItem& Item = Detail.emplace_back();
  Item.Term = Term;
  Item.Positions.resize(Hits.size());
  for (size_t I = 0; I < Hits.size(); ++I) {
    Item.Positions[I].Position = Hits[I];
    if (Wildcard) Item.Positions[I].MatchText = std::move(Texts[I]);
  }
  return HitsValue(std::move(Hits));
}

bool TQVXRefineExecuter::StandsAsWord(int64_t HitOffset, int64_t HitLength) {
  TStream& Stream = *FStream;
  // The edges of the text count as separators.
  bool Result = true;
  if (HitOffset > 0) {
    int Before = ByteAt(Stream, HitOffset - 1);
    Result = Before < 0 || QVXKTIsSpace(static_cast<char>(Before));
  }
  if (Result) {
    int After = ByteAt(Stream, HitOffset + HitLength);
    Result = After < 0 || QVXKTIsSpace(static_cast<char>(After));
  }
  Stream.SetPosition(HitOffset);
  return Result;
}

}  // namespace qvx
