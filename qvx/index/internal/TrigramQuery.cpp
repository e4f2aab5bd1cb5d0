#include <qvx/index/internal/TrigramQuery.h>

#include <algorithm>
#include <optional>
#include <utility>

#include <qvx/language/WildcardTerm.h>
#include <qvx/runtime/CodeFold.h>

namespace qvx {

namespace {

using TKind = TQVXKTTrigramQuery::TKind;

void AddTrigramsOf(std::string_view Run, std::vector<std::string>& Out) {
  for (size_t I = 0; I + 3 <= Run.size(); ++I) {
    std::string T(3, '\0');
    for (size_t K = 0; K < 3; ++K) T[K] = static_cast<char>(QVXKTIndexFold(static_cast<uint8_t>(Run[I + K])));
    Out.push_back(std::move(T));
  }
}

TQVXKTTrigramQuery FromTrigrams(std::vector<std::string> Trigrams) {
  TQVXKTTrigramQuery Q;
  std::sort(Trigrams.begin(), Trigrams.end());
  Trigrams.erase(std::unique(Trigrams.begin(), Trigrams.end()), Trigrams.end());
  if (Trigrams.empty()) return Q;
  Q.Kind = TKind::Trigrams;
  Q.Trigrams = std::move(Trigrams);
  return Q;
}

TQVXKTTrigramQuery TermQuery(const std::string& Term) {
  std::vector<std::string> Trigrams;
  if (!QVXKTIsWildcardTerm(Term)) {
    AddTrigramsOf(Term, Trigrams);
  } else {
    size_t From = 0;
    while (From <= Term.size()) {
      size_t To = Term.find_first_of({QVXKT_WILDCARD_ANY, QVXKT_WILDCARD_ONE}, From);
      if (To == std::string::npos) To = Term.size();
      AddTrigramsOf(std::string_view(Term).substr(From, To - From), Trigrams);
      From = To + 1;
    }
  }
  return FromTrigrams(std::move(Trigrams));
}

// A and B both needed, or (Or) either.
TQVXKTTrigramQuery Combine(TKind Kind, TQVXKTTrigramQuery A, TQVXKTTrigramQuery B) {
  if (Kind == TKind::And) {
    if (A.Kind == TKind::True) return B;
    if (B.Kind == TKind::True) return A;
    if (A.Kind == TKind::Trigrams && B.Kind == TKind::Trigrams) {
      A.Trigrams.insert(A.Trigrams.end(), B.Trigrams.begin(), B.Trigrams.end());
      return FromTrigrams(std::move(A.Trigrams));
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

TQVXKTTrigramQuery QVXKTTrigramQueryOf(const TSegment& Code) {
  struct TBounds {
    TQVXKTTrigramQuery Term(int32_t, const std::string& Text) { return TermQuery(Text); }
    TQVXKTTrigramQuery Binary(int32_t, int32_t Opcode, TQVXKTTrigramQuery Left, TQVXKTTrigramQuery Right) {
      return Combine(Opcode == QVX_OP_OR ? TKind::Or : TKind::And, std::move(Left), std::move(Right));
    }
    TQVXKTTrigramQuery Not(int32_t, TQVXKTTrigramQuery) { return {}; }
  };
  std::optional<TQVXKTTrigramQuery> Whole = QVXKTFoldCode(Code, TBounds{});
  return Whole ? std::move(*Whole) : TQVXKTTrigramQuery();
}

void QVXKTAppendIndexCharacters(std::string_view Bytes, std::string& Out) {
  for (const char C : Bytes) {
    const uint8_t B = QVXKTIndexFold(static_cast<uint8_t>(C));
    if (B == 0) {
      Out += '\xC4';  // U+0100
      Out += '\x80';
    } else if (B < 0x80) {
      Out += static_cast<char>(B);
    } else {
      Out += static_cast<char>(0xC0 | (B >> 6));
      Out += static_cast<char>(0x80 | (B & 0x3F));
    }
  }
}

TQVXKTTrigramDocumentBuilder::TQVXKTTrigramDocumentBuilder() : FSeen(size_t(1) << 18) {}

void TQVXKTTrigramDocumentBuilder::Build(std::string_view Bytes, std::string& Out) {
  if (Bytes.size() < 3) return;
  const auto* B = reinterpret_cast<const uint8_t*>(Bytes.data());
  uint32_t T = uint32_t(QVXKTIndexFold(B[0])) << 8 | QVXKTIndexFold(B[1]);
  FList.clear();
  for (size_t I = 2; I < Bytes.size(); ++I) {
    T = (T << 8 | QVXKTIndexFold(B[I])) & 0xFFFFFF;
    uint64_t& Word = FSeen[T >> 6];
    const uint64_t Bit = uint64_t(1) << (T & 63);
    if ((Word & Bit) != 0) continue;
    Word |= Bit;
    FList.push_back(T);
  }
  Out.reserve(Out.size() + FList.size() * 6);
  for (const uint32_t G : FList) {
    FSeen[G >> 6] = 0;
    const char Gram[3] = {static_cast<char>(G >> 16), static_cast<char>(G >> 8), static_cast<char>(G)};
    QVXKTAppendIndexCharacters(std::string_view(Gram, 3), Out);
  }
}

std::unordered_set<std::string> QVXKTTextTrigrams(std::string_view Text) {
  std::vector<std::string> All;
  AddTrigramsOf(Text, All);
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
