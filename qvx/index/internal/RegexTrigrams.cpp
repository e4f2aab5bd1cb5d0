#include <qvx/index/internal/RegexTrigrams.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <qvx/platform/CaseFold.h>
#include <qvx/platform/Utf8.h>

namespace qvx {

namespace {

using TKind = TQVXKTTrigramQuery::TKind;
using TStrings = std::set<std::string>;

// Bounds that keep the sets small: beyond them a part stops being exact,
// a beginning or end stops being known, a class counts as any character.
constexpr size_t MaxExact = 16;
constexpr size_t MaxSet = 32;
constexpr size_t MaxClass = 16;
constexpr size_t MaxWays = 256;        // ways of a choice: more rule out little
constexpr size_t MaxClassRange = 512;  // characters enumerated for a class at most
constexpr int MaxCopies = 16;          // copies of a part repeated a fixed number of times
constexpr int MaxDepth = 1000;         // RE2's own bound on nesting

// A pattern the reader does not know: it bounds nothing.
struct EUnread {};

// ---- the tree's algebra ---------------------------------------------------

bool Includes(const std::vector<std::string>& Big, const std::vector<std::string>& Small) {
  return std::includes(Big.begin(), Big.end(), Small.begin(), Small.end());
}

TQVXKTTrigramQuery And(TQVXKTTrigramQuery A, TQVXKTTrigramQuery B) {
  if (A.Kind == TKind::True) return B;
  if (B.Kind == TKind::True) return A;
  std::vector<std::string> Grams;
  std::vector<TQVXKTTrigramQuery> Others;
  for (TQVXKTTrigramQuery* Side : {&A, &B}) {
    std::vector<TQVXKTTrigramQuery> One;
    if (Side->Kind == TKind::And)
      One = std::move(Side->Children);
    else
      One.push_back(std::move(*Side));
    for (TQVXKTTrigramQuery& Q : One) {
      if (Q.Kind == TKind::Trigrams)
        Grams.insert(Grams.end(), Q.Trigrams.begin(), Q.Trigrams.end());
      else if (std::find(Others.begin(), Others.end(), Q) == Others.end())
        Others.push_back(std::move(Q));
    }
  }
  TQVXKTTrigramQuery G = QVXKTTrigramsNeeded(std::move(Grams));
  // A choice one of whose ways the trigrams already need is no condition.
  std::erase_if(Others, [&](const TQVXKTTrigramQuery& O) {
    return G.Kind == TKind::Trigrams && O.Kind == TKind::Or &&
           std::any_of(O.Children.begin(), O.Children.end(), [&](const TQVXKTTrigramQuery& C) {
             return C.Kind == TKind::Trigrams && Includes(G.Trigrams, C.Trigrams);
           });
  });
  if (Others.empty()) return G;
  TQVXKTTrigramQuery Q;
  Q.Kind = TKind::And;
  if (G.Kind != TKind::True) Q.Children.push_back(std::move(G));
  for (TQVXKTTrigramQuery& O : Others) Q.Children.push_back(std::move(O));
  if (Q.Children.size() == 1) return std::move(Q.Children.front());
  return Q;
}

TQVXKTTrigramQuery Or(std::vector<TQVXKTTrigramQuery> Ways) {
  std::vector<TQVXKTTrigramQuery> Kids;
  for (TQVXKTTrigramQuery& W : Ways) {
    if (W.Kind == TKind::True) return {};
    std::vector<TQVXKTTrigramQuery> One;
    if (W.Kind == TKind::Or)
      One = std::move(W.Children);
    else
      One.push_back(std::move(W));
    for (TQVXKTTrigramQuery& Q : One) Kids.push_back(std::move(Q));
    if (Kids.size() > MaxWays) return {};
  }
  for (size_t I = 0; I < Kids.size();) {
    if (std::find(Kids.begin(), Kids.begin() + static_cast<ptrdiff_t>(I), Kids[I]) !=
        Kids.begin() + static_cast<ptrdiff_t>(I))
      Kids.erase(Kids.begin() + static_cast<ptrdiff_t>(I));
    else
      ++I;
  }
  // A way that needs all another needs, and more, adds nothing.
  for (size_t I = 0; I < Kids.size();) {
    const bool Wider =
        Kids[I].Kind == TKind::Trigrams && std::any_of(Kids.begin(), Kids.end(), [&](const TQVXKTTrigramQuery& K) {
          return &K != &Kids[I] && K.Kind == TKind::Trigrams && Includes(Kids[I].Trigrams, K.Trigrams);
        });
    if (Wider)
      Kids.erase(Kids.begin() + static_cast<ptrdiff_t>(I));
    else
      ++I;
  }
  if (Kids.size() == 1) return std::move(Kids.front());
  // What every way needs is needed in front of the choice: alloc's
  // trigrams for k[mz]alloc, then kma or kza.
  if (std::all_of(Kids.begin(), Kids.end(), [](const TQVXKTTrigramQuery& K) { return K.Kind == TKind::Trigrams; })) {
    std::vector<std::string> Common = Kids.front().Trigrams;
    for (const TQVXKTTrigramQuery& K : Kids) {
      std::vector<std::string> Both;
      std::set_intersection(Common.begin(), Common.end(), K.Trigrams.begin(), K.Trigrams.end(),
                            std::back_inserter(Both));
      Common = std::move(Both);
    }
    if (!Common.empty()) {
      std::vector<TQVXKTTrigramQuery> Rest;
      for (const TQVXKTTrigramQuery& K : Kids) {
        std::vector<std::string> Left;
        std::set_difference(K.Trigrams.begin(), K.Trigrams.end(), Common.begin(), Common.end(),
                            std::back_inserter(Left));
        Rest.push_back(QVXKTTrigramsNeeded(std::move(Left)));
      }
      return And(QVXKTTrigramsNeeded(std::move(Common)), Or(std::move(Rest)));
    }
  }
  TQVXKTTrigramQuery Q;
  Q.Kind = TKind::Or;
  Q.Children = std::move(Kids);
  return Q;
}

TQVXKTTrigramQuery OfString(const std::string& Folded) {
  std::vector<std::string> Trigrams;
  for (size_t I = 0; I + 3 <= Folded.size(); ++I) Trigrams.emplace_back(Folded.substr(I, 3));
  return QVXKTTrigramsNeeded(std::move(Trigrams));
}

// Some string of Set is needed.
TQVXKTTrigramQuery OfSet(const TStrings& Set) {
  std::vector<TQVXKTTrigramQuery> Ways;
  for (const std::string& S : Set) Ways.push_back(OfString(S));
  return Or(std::move(Ways));
}

TStrings Cross(const TStrings& A, const TStrings& B) {
  TStrings Out;
  for (const std::string& X : A)
    for (const std::string& Y : B) Out.insert(X + Y);
  return Out;
}

// ---- what a part of the pattern tells ----------------------------------

// Exact: the part matches exactly the (folded) strings of Strings. Else
// each match begins with one of Prefix, ends with one of Suffix, and its
// text satisfies Match; "" in a set tells nothing.
struct TInfo {
  bool Exact = false;
  TStrings Strings;
  TStrings Prefix{""};
  TStrings Suffix{""};
  TQVXKTTrigramQuery Match;
};

TInfo ExactOf(TStrings Strings) {
  TInfo I;
  I.Exact = true;
  I.Strings = std::move(Strings);
  return I;
}

TInfo Empty() { return ExactOf({""}); }

TInfo Anything() { return {}; }

void MakeInexact(TInfo& I) {
  if (!I.Exact) return;
  I.Match = And(std::move(I.Match), OfSet(I.Strings));
  I.Prefix = I.Suffix = std::move(I.Strings);
  I.Strings.clear();
  I.Exact = false;
}

// The trigrams of a beginning or end are kept in Match; beyond that only
// its two bytes next to a neighbour can make more (with the neighbour's).
void Trim(TInfo& I) {
  for (TStrings* Set : {&I.Prefix, &I.Suffix}) {
    const bool AtEnd = Set == &I.Suffix;
    if (Set->count("") != 0 || Set->size() > MaxSet) {
      *Set = {""};
      continue;
    }
    if (std::any_of(Set->begin(), Set->end(), [](const std::string& S) { return S.size() > 2; })) {
      I.Match = And(std::move(I.Match), OfSet(*Set));
      TStrings Short;
      for (const std::string& S : *Set)
        Short.insert(AtEnd ? S.substr(S.size() - std::min<size_t>(S.size(), 2)) : S.substr(0, 2));
      *Set = std::move(Short);
    }
  }
}

TInfo Concat(TInfo X, TInfo Y) {
  // A literal run grows in place, one character at a time.
  if (X.Exact && Y.Exact && Y.Strings.size() == 1) {
    const std::string& Tail = *Y.Strings.begin();
    TStrings Longer;
    while (!X.Strings.empty()) {
      auto Node = X.Strings.extract(X.Strings.begin());
      Node.value() += Tail;
      Longer.insert(std::move(Node));
    }
    X.Strings = std::move(Longer);
    return X;
  }
  if (X.Exact && Y.Exact && X.Strings.size() * Y.Strings.size() <= MaxExact)
    return ExactOf(Cross(X.Strings, Y.Strings));
  std::optional<TStrings> XExact, YExact;
  if (X.Exact) XExact = X.Strings;
  if (Y.Exact) YExact = Y.Strings;
  MakeInexact(X);
  MakeInexact(Y);
  TInfo R;
  R.Match = And(std::move(X.Match), std::move(Y.Match));
  if (X.Suffix.size() * Y.Prefix.size() <= MaxSet) R.Match = And(std::move(R.Match), OfSet(Cross(X.Suffix, Y.Prefix)));
  R.Prefix = XExact && XExact->size() * Y.Prefix.size() <= MaxSet ? Cross(*XExact, Y.Prefix) : X.Prefix;
  R.Suffix = YExact && X.Suffix.size() * YExact->size() <= MaxSet ? Cross(X.Suffix, *YExact) : Y.Suffix;
  Trim(R);
  return R;
}

// One of Ways, taken all at once: a long list of words costs its length.
TInfo Alternate(std::vector<TInfo> Ways) {
  if (Ways.size() == 1) return std::move(Ways.front());
  if (std::all_of(Ways.begin(), Ways.end(), [](const TInfo& W) { return W.Exact; })) {
    TStrings All;
    for (const TInfo& W : Ways) {
      All.insert(W.Strings.begin(), W.Strings.end());
      if (All.size() > MaxExact) break;
    }
    if (All.size() <= MaxExact) return ExactOf(std::move(All));
  }
  TInfo R;
  R.Prefix.clear();
  R.Suffix.clear();
  std::vector<TQVXKTTrigramQuery> Matches;
  for (TInfo& W : Ways) {
    MakeInexact(W);
    Matches.push_back(std::move(W.Match));
    if (R.Prefix.size() <= MaxSet) R.Prefix.insert(W.Prefix.begin(), W.Prefix.end());
    if (R.Suffix.size() <= MaxSet) R.Suffix.insert(W.Suffix.begin(), W.Suffix.end());
  }
  R.Match = Or(std::move(Matches));
  Trim(R);
  return R;
}

// X repeated Min to Max times (Max < 0: no bound).
TInfo Repeat(TInfo X, int Min, int Max) {
  if (Max == 0) return Empty();
  if (Min == 0) {
    if (Max == 1 && X.Exact && X.Strings.size() < MaxExact) {
      X.Strings.insert("");
      return X;
    }
    return Anything();
  }
  if (Min == 1 && Max == 1) return X;
  if (Min == 1) {
    // A match is one of X's followed by more: X's beginnings and ends,
    // and what X needs, hold for it.
    MakeInexact(X);
    Trim(X);
    return X;
  }
  // Min copies in a row (or the first MaxCopies of them) make trigrams
  // where they meet; what may follow them bounds nothing more.
  TInfo R = X;
  for (int I = 1; I < std::min(Min, MaxCopies); ++I) R = Concat(std::move(R), X);
  if (Max == Min && Min <= MaxCopies) return R;
  return Concat(std::move(R), Anything());
}

// ---- the reader -----------------------------------------------------------

// The value of a hexadecimal digit, or -1.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

class TPatternReader {
public:
  TPatternReader(std::string_view Pattern, bool FoldCase, TQVXKTIndexFolding Folding)
      : P(Pattern), FoldCase(FoldCase), Folding(Folding) {}

  TInfo Whole() {
    TInfo R = Alternation(0);
    if (At < P.size()) throw EUnread();  // an unmatched ')'
    return R;
  }

private:
  std::string_view P;
  size_t At = 0;
  bool FoldCase;
  TQVXKTIndexFolding Folding;
  bool InQuote = false;  // within \Q...\E

  bool More() const { return At < P.size(); }
  char Peek() const { return P[At]; }

  TInfo Alternation(int Depth) {
    if (Depth > MaxDepth) throw EUnread();
    std::vector<TInfo> Ways;
    Ways.push_back(Concatenation(Depth));
    while (More() && Peek() == '|') {
      ++At;
      Ways.push_back(Concatenation(Depth));
    }
    return Alternate(std::move(Ways));
  }

  TInfo Concatenation(int Depth) {
    TInfo R = Empty();
    while (More() && (InQuote || (Peek() != '|' && Peek() != ')'))) R = Concat(std::move(R), Repeated(Depth));
    return R;
  }

  TInfo Repeated(int Depth) {
    TInfo A = Atom(Depth);
    if (InQuote) return A;
    while (More()) {
      int Min = 0, Max = -1;
      const char C = Peek();
      if (C == '*') {
        ++At;
      } else if (C == '+') {
        Min = 1;
        ++At;
      } else if (C == '?') {
        Max = 1;
        ++At;
      } else if (C != '{' || !Counts(Min, Max)) {
        break;
      }
      if (More() && Peek() == '?') ++At;  // lazy: the same strings
      A = Repeat(std::move(A), Min, Max);
    }
    return A;
  }

  // {n}, {n,}, {n,m} at At; anything else is a literal '{' to RE2.
  bool Counts(int& Min, int& Max) {
    size_t I = At + 1;
    auto Number = [&](int& N) {
      const size_t From = I;
      N = 0;
      while (I < P.size() && P[I] >= '0' && P[I] <= '9' && I - From < 5) N = N * 10 + (P[I++] - '0');
      return I > From;
    };
    if (!Number(Min)) return false;
    Max = Min;
    if (I < P.size() && P[I] == ',') {
      ++I;
      if (I < P.size() && P[I] == '}')
        Max = -1;
      else if (!Number(Max))
        return false;
    }
    if (I >= P.size() || P[I] != '}') return false;
    At = I + 1;
    return true;
  }

  // A character of \Q...\E; a repetition after \E applies to the last.
  TInfo Quoted() {
    if (!More()) {
      InQuote = false;
      return Empty();
    }
    const TQVXKTUtf8Char Char = QVXKTDecodeUtf8(P, At);
    if (!Char.Valid) throw EUnread();
    At += static_cast<size_t>(Char.Length);
    if (P.substr(At, 2) == "\\E") {
      At += 2;
      InQuote = false;
    }
    return Literal(Char.Code, false);
  }

  TInfo Atom(int Depth) {
    if (InQuote) return Quoted();
    const char C = Peek();
    switch (C) {
      case '(': return Group(Depth);
      case '[': return Class();
      case '.': ++At; return Anything();
      case '^':
      case '$': ++At; return Empty();
      case '\\': return Escape();
      case '*':
      case '+':
      case '?': throw EUnread();  // nothing to repeat
      default: {
        const TQVXKTUtf8Char Char = QVXKTDecodeUtf8(P, At);
        if (!Char.Valid) throw EUnread();
        At += static_cast<size_t>(Char.Length);
        return Literal(Char.Code, false);
      }
    }
  }

  TInfo Group(int Depth) {
    ++At;
    const bool Saved = FoldCase;
    if (More() && Peek() == '?') {
      ++At;
      if (P.substr(At, 2) == "P<" || (More() && Peek() == '<')) {
        const size_t Close = P.find('>', At);
        if (Close == std::string_view::npos) throw EUnread();
        At = Close + 1;
      } else {
        bool On = true, Any = false;
        for (;;) {
          if (!More()) throw EUnread();
          const char F = P[At++];
          if (F == 'i') {
            FoldCase = On;
          } else if (F == 'm' || F == 's' || F == 'U') {
          } else if (F == '-' && On) {
            On = false;
            continue;
          } else if (F == ')' && (Any || !On)) {
            return Empty();  // the flags hold to the end of the enclosing group
          } else if (F == ':') {
            break;
          } else {
            throw EUnread();
          }
          Any = true;
        }
      }
    }
    TInfo R = Alternation(Depth + 1);
    if (!More() || Peek() != ')') throw EUnread();
    ++At;
    FoldCase = Saved;
    return R;
  }

  // The folded spellings of Code where it stands, or none for one that
  // bounds nothing (see the header: Ascii and characters beyond ASCII).
  std::vector<std::string> Spellings(char32_t Code, bool Written) const {
    std::string Utf8;
    if (Folding == TQVXKTIndexFolding::Simple) {
      QVXKTAppendUtf8(Utf8, Code);
      return {QVXKTIndexFoldText(Utf8, Folding)};
    }
    if (Code >= 0x80 && (Written || FoldCase)) return {};
    if (!FoldCase) {
      QVXKTAppendUtf8(Utf8, Code);
      return {QVXKTIndexFoldText(Utf8, Folding)};
    }
    std::vector<std::string> Out;
    for (const char32_t V : QVXKTCaseVariants(Code)) {
      Utf8.clear();
      QVXKTAppendUtf8(Utf8, V);
      Out.push_back(QVXKTIndexFoldText(Utf8, Folding));
    }
    return Out;
  }

  // Written: an escape or a class member, not the pattern's own bytes.
  TInfo Literal(char32_t Code, bool Written) const {
    const std::vector<std::string> S = Spellings(Code, Written);
    if (S.empty()) return Anything();
    return ExactOf({S.begin(), S.end()});
  }

  char32_t Hex() {
    uint32_t Code = 0;
    if (More() && Peek() == '{') {
      const size_t Close = P.find('}', At);
      if (Close == std::string_view::npos || Close == At + 1 || Close - At > 9) throw EUnread();
      for (size_t I = At + 1; I < Close; ++I) {
        if (HexDigit(P[I]) < 0) throw EUnread();
        Code = Code * 16 + static_cast<uint32_t>(HexDigit(P[I]));
      }
      At = Close + 1;
    } else {
      if (At + 2 > P.size() || HexDigit(P[At]) < 0 || HexDigit(P[At + 1]) < 0) throw EUnread();
      Code = static_cast<uint32_t>(HexDigit(P[At]) * 16 + HexDigit(P[At + 1]));
      At += 2;
    }
    if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) throw EUnread();
    return Code;
  }

  void SkipProperty() {
    if (!More()) throw EUnread();
    if (Peek() == '{') {
      const size_t Close = P.find('}', At);
      if (Close == std::string_view::npos) throw EUnread();
      At = Close + 1;
    } else {
      ++At;
    }
  }

  // One escaped character (after the backslash) that stands for itself;
  // throws for one the reader does not know.
  std::optional<char32_t> EscapedChar(char E) {
    switch (E) {
      case 'a': return 7;
      case 'f': return 12;
      case 't': return 9;
      case 'n': return 10;
      case 'r': return 13;
      case 'v': return 11;
      case 'x': return Hex();
      default: break;
    }
    const auto B = static_cast<unsigned char>(E);
    if (B < 0x80 && !std::isalnum(B)) return char32_t(B);
    return std::nullopt;
  }

  TInfo Escape() {
    ++At;
    if (!More()) throw EUnread();
    const char E = P[At++];
    switch (E) {
      case 'b':
      case 'B':
      case 'A':
      case 'z': return Empty();
      case 'd': return OfChars({{'0', '9'}});
      case 's': return OfChars({{'\t', '\n'}, {'\f', '\r'}, {' ', ' '}});
      case 'w':
      case 'D':
      case 'S':
      case 'W':
      case 'C': return Anything();
      case 'p':
      case 'P': SkipProperty(); return Anything();
      case 'Q':
        InQuote = true;
        if (P.substr(At, 2) == "\\E") {
          At += 2;
          InQuote = false;
          return Empty();
        }
        return Quoted();
      default: break;
    }
    const std::optional<char32_t> Code = EscapedChar(E);
    if (!Code) throw EUnread();
    return Literal(*Code, E == 'x');
  }

  // One of the characters of Ranges, or any for too many.
  TInfo OfChars(const std::vector<std::pair<char32_t, char32_t>>& Ranges) const {
    size_t Count = 0;
    for (const auto& [From, To] : Ranges) Count += To - From + 1;
    if (Count > MaxClassRange) return Anything();
    TStrings Set;
    for (const auto& [From, To] : Ranges)
      for (char32_t C = From; C <= To; ++C) {
        if (C >= 0xD800 && C <= 0xDFFF) continue;
        const std::vector<std::string> S = Spellings(C, true);
        if (S.empty()) return Anything();
        Set.insert(S.begin(), S.end());
        if (Set.size() > MaxClass) return Anything();
      }
    if (Set.empty()) throw EUnread();
    return ExactOf(std::move(Set));
  }

  TInfo Class() {
    ++At;
    bool Negated = false, Any = false;
    if (More() && Peek() == '^') {
      Negated = true;
      ++At;
    }
    std::vector<std::pair<char32_t, char32_t>> Ranges;
    // One member character, or none for a set (\d, \pL, ...) merged or
    // bounding nothing.
    auto Member = [&]() -> std::optional<char32_t> {
      if (Peek() == '\\') {
        ++At;
        if (!More()) throw EUnread();
        const char E = P[At++];
        switch (E) {
          case 'd': Ranges.emplace_back('0', '9'); return std::nullopt;
          case 's':
            Ranges.emplace_back('\t', '\n');
            Ranges.emplace_back('\f', '\r');
            Ranges.emplace_back(' ', ' ');
            return std::nullopt;
          case 'w':
          case 'D':
          case 'S':
          case 'W': Any = true; return std::nullopt;
          case 'p':
          case 'P':
            SkipProperty();
            Any = true;
            return std::nullopt;
          default: break;
        }
        const std::optional<char32_t> Code = EscapedChar(E);
        if (!Code) throw EUnread();
        return Code;
      }
      const TQVXKTUtf8Char Char = QVXKTDecodeUtf8(P, At);
      if (!Char.Valid) throw EUnread();
      At += static_cast<size_t>(Char.Length);
      return Char.Code;
    };
    bool First = true;
    for (;;) {
      if (!More()) throw EUnread();
      if (Peek() == ']' && !First) break;
      First = false;
      if (P.substr(At, 2) == "[:") {
        const size_t Close = P.find(":]", At + 2);
        if (Close == std::string_view::npos) throw EUnread();
        At = Close + 2;
        Any = true;
        continue;
      }
      const std::optional<char32_t> Low = Member();
      if (!Low) continue;
      char32_t High = *Low;
      if (At + 1 < P.size() && Peek() == '-' && P[At + 1] != ']') {
        ++At;
        const std::optional<char32_t> To = Member();
        if (!To || *To < *Low) throw EUnread();
        High = *To;
      }
      Ranges.emplace_back(*Low, High);
    }
    ++At;
    if (Negated || Any) return Anything();
    return OfChars(Ranges);
  }
};

}  // namespace

TQVXKTTrigramQuery QVXKTRegexTrigramQuery(const std::string& Pattern, bool MatchCase, TQVXKTIndexFolding Folding) {
  try {
    TInfo Whole = TPatternReader(Pattern, !MatchCase, Folding).Whole();
    if (Whole.Exact) return OfSet(Whole.Strings);
    return And(std::move(Whole.Match), And(OfSet(Whole.Prefix), OfSet(Whole.Suffix)));
  } catch (const EUnread&) {
    return {};
  }
}

}  // namespace qvx
