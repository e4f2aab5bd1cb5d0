#include <qvx/index/internal/TrigramQuery.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include <qvx/index/internal/RegexTrigrams.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/platform/CaseFold.h>
#include <qvx/platform/Utf8.h>
#include <qvx/runtime/CodeFold.h>

namespace qvx {

namespace {

using TKind = TQVXKTTrigramQuery::TKind;

void AddTrigramsOf(std::string_view Unfolded, TQVXKTIndexFolding Folding, std::vector<std::string>& Out) {
  const std::string Run = QVXKTIndexFoldText(Unfolded, Folding);
  for (size_t I = 0; I + 3 <= Run.size(); ++I) {
    Out.emplace_back(Run.substr(I, 3));
  }
}

// A wildcard's * and ? are ASCII, so they never stand inside a character:
// the literal runs between them are whole characters, folded as any term.
// A literal term's * and ? are bytes it must find like any other.
// A regular expression's query: the trigrams every match must hold
// (RegexTrigrams.h), read as case-insensitive, which the folded index
// cannot tell from case-sensitive anyway. A Perl pattern is any file: its
// syntax is not RE2's, and a query must never leave out a file it matches in.
TQVXKTTrigramQuery RegexTermQuery(const std::string& Pattern, TQVXKTTermKind Kind, TQVXKTIndexFolding Folding) {
  if (Kind != TQVXKTTermKind::Regex) return {};
  return QVXKTRegexTrigramQuery(Pattern, false, Folding);
}

TQVXKTTrigramQuery TermQuery(const std::string& Term, TQVXKTTermKind Kind, TQVXKTIndexFolding Folding) {
  if (QVXKTIsRegexKind(Kind)) return RegexTermQuery(Term, Kind, Folding);
  std::vector<std::string> Trigrams;
  if (Kind == TQVXKTTermKind::Literal || !QVXKTIsWildcardTerm(Term)) {
    AddTrigramsOf(Term, Folding, Trigrams);
  } else {
    size_t From = 0;
    while (From <= Term.size()) {
      size_t To = Term.find_first_of({QVXKT_WILDCARD_ANY, QVXKT_WILDCARD_ONE}, From);
      if (To == std::string::npos) To = Term.size();
      AddTrigramsOf(std::string_view(Term).substr(From, To - From), Folding, Trigrams);
      From = To + 1;
    }
  }
  return QVXKTTrigramsNeeded(std::move(Trigrams));
}

// A and B both needed, or (Or) either.
TQVXKTTrigramQuery Combine(TKind Kind, TQVXKTTrigramQuery A, TQVXKTTrigramQuery B) {
  if (Kind == TKind::And) {
    if (A.Kind == TKind::True) return B;
    if (B.Kind == TKind::True) return A;
    if (A.Kind == TKind::Trigrams && B.Kind == TKind::Trigrams) {
      A.Trigrams.insert(A.Trigrams.end(), B.Trigrams.begin(), B.Trigrams.end());
      return QVXKTTrigramsNeeded(std::move(A.Trigrams));
    }
  } else if (A.Kind == TKind::True || B.Kind == TKind::True) {
    return {};
  }
  TQVXKTTrigramQuery Q;
  Q.Kind = Kind;
  for (TQVXKTTrigramQuery* Side : {&A, &B}) {
    if (Side->Kind == Kind)
      for (TQVXKTTrigramQuery& Child : Side->Children) Q.Children.push_back(std::move(Child));
    else
      Q.Children.push_back(std::move(*Side));
  }
  return Q;
}

}  // namespace

std::string QVXKTIndexFoldText(std::string_view Text, TQVXKTIndexFolding Folding) {
  std::string Folded = Folding == TQVXKTIndexFolding::Simple ? QVXKTFoldText(Text) : std::string(Text);
  for (char& C : Folded) C = static_cast<char>(QVXKTIndexFold(static_cast<uint8_t>(C)));
  return Folded;
}

TQVXKTTrigramQuery QVXKTTrigramsNeeded(std::vector<std::string> Trigrams) {
  TQVXKTTrigramQuery Q;
  std::sort(Trigrams.begin(), Trigrams.end());
  Trigrams.erase(std::unique(Trigrams.begin(), Trigrams.end()), Trigrams.end());
  if (Trigrams.empty()) return Q;
  Q.Kind = TQVXKTTrigramQuery::TKind::Trigrams;
  Q.Trigrams = std::move(Trigrams);
  return Q;
}

TQVXKTTrigramQuery QVXKTTrigramQueryOf(const TSegment& Code, TQVXKTIndexFolding Folding) {
  struct TBounds {
    TQVXKTIndexFolding Folding;
    TQVXKTTrigramQuery Term(int32_t, const std::string& Text, TQVXKTTermKind Kind) {
      return TermQuery(Text, Kind, Folding);
    }
    TQVXKTTrigramQuery Binary(int32_t, int32_t Opcode, TQVXKTTrigramQuery Left, TQVXKTTrigramQuery Right) {
      return Combine(Opcode == QVX_OP_OR ? TKind::Or : TKind::And, std::move(Left), std::move(Right));
    }
    TQVXKTTrigramQuery Not(int32_t, TQVXKTTrigramQuery) { return {}; }
  };
  std::optional<TQVXKTTrigramQuery> Whole = QVXKTFoldCode(Code, TBounds{Folding});
  return Whole ? std::move(*Whole) : TQVXKTTrigramQuery();
}

namespace {

struct TFoldTable {
  uint8_t Of[256];
  constexpr TFoldTable() : Of() {
    for (int B = 0; B < 256; ++B) Of[B] = QVXKTIndexFold(static_cast<uint8_t>(B));
  }
};
constexpr TFoldTable FoldTable;

constexpr uint64_t HighBits = 0x8080808080808080ULL;

}  // namespace

TQVXKTTrigramDocumentBuilder::TQVXKTTrigramDocumentBuilder() : FSeen(size_t(1) << 18) {}

// Count bytes are in Window so far; from the third on, each new trigram is
// noted once. For the bytes the fast loop of Build does not take.
inline void TQVXKTTrigramDocumentBuilder::Take(uint32_t& Window, size_t& Count, uint8_t Byte) {
  Window = (Window << 8 | FoldTable.Of[Byte]) & 0xFFFFFF;
  if (++Count < 3) return;
  uint64_t& Word = FSeen[Window >> 6];
  const uint64_t Bit = uint64_t(1) << (Window & 63);
  if ((Word & Bit) != 0) return;
  Word |= Bit;
  if (FFound == FGrams.size()) FGrams.resize(std::max<size_t>(FGrams.size() * 2, 1 << 12));
  FGrams[FFound++] = Window;
}

void TQVXKTTrigramDocumentBuilder::Build(std::string_view Bytes, std::vector<uint32_t>& Grams,
                                         TQVXKTIndexFolding Folding) {
  Grams.clear();
  // Folding may lengthen a text: two bytes may fold to a trigram.
  if (Bytes.size() < (Folding == TQVXKTIndexFolding::Ascii ? 3 : 2)) return;
  const auto* B = reinterpret_cast<const uint8_t*>(Bytes.data());
  const size_t Size = Bytes.size();
  const bool Simple = Folding == TQVXKTIndexFolding::Simple;
  uint32_t T = 0;
  size_t Count = 0;
  FFound = 0;
  std::string Folded;
  for (size_t I = 0; I < Size;) {
    // Eight bytes at a time while the window is full and (for Simple) the
    // bytes are ASCII, which fold by the table: no branch but the loop's.
    // Each gram is written out and kept only when its bit was not yet set.
    if (Count >= 2) {
      while (I + 8 <= Size) {
        uint64_t Eight;
        std::memcpy(&Eight, B + I, 8);
        if (Simple && (Eight & HighBits) != 0) break;
        if (FFound + 8 > FGrams.size()) FGrams.resize(std::max<size_t>(FGrams.size() * 2, 1 << 12));
        uint32_t* Out = FGrams.data();
        for (int K = 0; K < 8; ++K) {
          T = (T << 8 | FoldTable.Of[B[I + static_cast<size_t>(K)]]) & 0xFFFFFF;
          uint64_t& Word = FSeen[T >> 6];
          const uint64_t Bit = uint64_t(1) << (T & 63);
          Out[FFound] = T;
          FFound += (Word & Bit) == 0;
          Word |= Bit;
        }
        I += 8;
      }
      if (I >= Size) break;
    }
    // ASCII folds as Ascii does; a character beyond it is decoded, and
    // only one that folds to another is written anew.
    if (!Simple || B[I] < 0x80) {
      Take(T, Count, B[I++]);
      continue;
    }
    const TQVXKTUtf8Char C = QVXKTDecodeUtf8(B + I, Size - I);
    const char32_t F = C.Valid ? QVXKTFoldChar(C.Code) : C.Code;
    if (F == C.Code) {
      for (int K = 0; K < C.Length; ++K) Take(T, Count, B[I + static_cast<size_t>(K)]);
    } else {
      Folded.clear();
      QVXKTAppendUtf8(Folded, F);
      for (const char Byte : Folded) Take(T, Count, static_cast<uint8_t>(Byte));
    }
    I += static_cast<size_t>(C.Length);
  }
  Grams.assign(FGrams.begin(), FGrams.begin() + static_cast<ptrdiff_t>(FFound));
  for (const uint32_t G : Grams) FSeen[G >> 6] = 0;
}

std::unordered_set<std::string> QVXKTTextTrigrams(std::string_view Text, TQVXKTIndexFolding Folding) {
  std::vector<std::string> All;
  AddTrigramsOf(Text, Folding, All);
  return {All.begin(), All.end()};
}

bool QVXKTTrigramQueryHolds(const TQVXKTTrigramQuery& Query, const std::unordered_set<std::string>& Trigrams) {
  switch (Query.Kind) {
    case TKind::True: return true;
    case TKind::Trigrams:
      return std::all_of(Query.Trigrams.begin(), Query.Trigrams.end(),
                         [&](const std::string& T) { return Trigrams.count(T) > 0; });
    case TKind::And:
      return std::all_of(Query.Children.begin(), Query.Children.end(),
                         [&](const TQVXKTTrigramQuery& C) { return QVXKTTrigramQueryHolds(C, Trigrams); });
    case TKind::Or:
      return std::any_of(Query.Children.begin(), Query.Children.end(),
                         [&](const TQVXKTTrigramQuery& C) { return QVXKTTrigramQueryHolds(C, Trigrams); });
  }
  return true;
}

}  // namespace qvx
