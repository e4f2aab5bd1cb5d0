/*
 * Matches a pattern against a whole text by recursive backtracking. Glob advances through both
 * together, leaves a bracket to InClass and, at a star, calls itself for one continuation after
 * another until one does not fail. Broken, the result for a malformed pattern, ends those tries at
 * once, and the public function turns it into false.
 */
#include "support/IgnoreGlobReference.h"

#include <cstring>
#include <string>

namespace qvx {

namespace {

// Known separates an unknown name, which breaks the pattern, from a byte that is not in the class.
// Bytes from 128 up are in none.
bool InNamedClass(std::string_view Name, unsigned char C, bool& Known) {
  static const char* const Names[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                      "lower", "print", "punct", "space", "upper", "xdigit"};
  Known = false;
  for (const char* N : Names) Known = Known || Name == N;
  if (!Known || C >= 128) return false;
  bool Digit = C >= '0' && C <= '9', Upper = C >= 'A' && C <= 'Z', Lower = C >= 'a' && C <= 'z';
  if (Name == "alnum") return Digit || Upper || Lower;
  if (Name == "alpha") return Upper || Lower;
  if (Name == "blank") return C == ' ' || C == '\t';
  if (Name == "cntrl") return C < 32 || C == 127;
  if (Name == "digit") return Digit;
  if (Name == "graph") return C > 32 && C < 127;
  if (Name == "lower") return Lower;
  if (Name == "print") return C >= 32 && C < 127;
  if (Name == "punct") return C > 32 && C < 127 && !Digit && !Upper && !Lower;
  if (Name == "space") return C == ' ' || (C >= 9 && C <= 13);
  if (Name == "upper") return Upper;
  return Digit || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

enum TResult { Match, NoMatch, Broken };

// Whether byte C is in the class that begins at P[Pos] == '['; Pos is left after its "]".
TResult InClass(std::string_view P, size_t& Pos, unsigned char C) {
  size_t I = Pos + 1;
  bool Negated = I < P.size() && (P[I] == '!' || P[I] == '^');
  if (Negated) ++I;
  bool In = false;
  // A "]" in first place, after any "!" or "^", is a member: "[]a]" holds "]" and "a".
  for (bool First = true;; First = false) {
    if (I >= P.size()) return Broken;
    if (P[I] == ']' && !First) break;
    if (P[I] == '[' && I + 1 < P.size() && P[I + 1] == ':') {
      size_t Close = P.find(']', I + 2);
      if (Close == std::string_view::npos) return Broken;
      // "[:]" is left to be read as plain bytes, since one colon cannot both open and close a
      // name.
      if (Close > I + 2 && P[Close - 1] == ':') {
        bool Known;
        In = InNamedClass(P.substr(I + 2, Close - I - 3), C, Known) || In;
        if (!Known) return Broken;
        I = Close + 1;
        continue;
      }
    }
    unsigned char Lo = static_cast<unsigned char>(P[I]);
    if (Lo == '\\') {
      if (++I >= P.size()) return Broken;
      Lo = static_cast<unsigned char>(P[I]);
    }
    ++I;
    unsigned char Hi = Lo;
    // A "-" right before "]" is a member, not a range: "[a-]" holds "a" and "-".
    if (I + 1 < P.size() && P[I] == '-' && P[I + 1] != ']') {
      Hi = static_cast<unsigned char>(P[I + 1]);
      I += 2;
      if (Hi == '\\') {
        if (I >= P.size()) return Broken;
        Hi = static_cast<unsigned char>(P[I++]);
      }
    }
    if (C == Lo || (Lo <= C && C <= Hi)) In = true;  // "[z-a]" holds "z"
  }
  Pos = I + 1;
  return In != Negated ? Match : NoMatch;
}

TResult Glob(std::string_view P, size_t Pi, std::string_view T, size_t Ti) {
  while (Pi < P.size()) {
    if (P[Pi] == '*') {
      // P[Run - 1] below is read only for Run above 0, because a star at 0 is itself the first
      // special byte.
      size_t Run = Pi;
      while (Pi < P.size() && P[Pi] == '*') ++Pi;
      // "**" after "/", the start or the literal text the pattern begins with, and before "/", "\/" or the
      // end, matches across "/".
      bool Across = Pi - Run >= 2 && (Run == P.find_first_of("*?[\\") || P[Run - 1] == '/') &&
                    (Pi == P.size() || P[Pi] == '/' || P.substr(Pi, 2) == "\\/");
      if (Across && Pi == P.size()) return Match;  // at the end: everything
      if (Across && P[Pi] == '/') {                // "**/": no directory, or any that end in "/"
        TResult R = Glob(P, Pi + 1, T, Ti);
        if (R != NoMatch) return R;
        for (size_t K = Ti; K < T.size(); ++K) {
          if (T[K] != '/') continue;
          R = Glob(P, Pi + 1, T, K + 1);
          if (R != NoMatch) return R;
        }
        return NoMatch;
      }
      for (size_t K = Ti;; ++K) {  // "**\/" crosses "/", "*" does not
        TResult R = Glob(P, Pi, T, K);
        if (R != NoMatch) return R;
        if (K == T.size() || (T[K] == '/' && !Across)) return NoMatch;
      }
    }
    if (P[Pi] == '[') {
      if (Ti == T.size()) return NoMatch;
      TResult R = InClass(P, Pi, static_cast<unsigned char>(T[Ti]));
      if (R == Broken) return Broken;
      // Not even a negated class takes "/": "[!a]" fails on it.
      if (R == NoMatch || T[Ti] == '/') return NoMatch;
      ++Ti;
      continue;
    }
    if (P[Pi] == '\\' && Pi + 1 == P.size()) return Broken;
    if (Ti == T.size()) return NoMatch;
    if (P[Pi] == '?') {
      if (T[Ti] == '/') return NoMatch;
    } else {
      if (P[Pi] == '\\') ++Pi;
      if (P[Pi] != T[Ti]) return NoMatch;
    }
    ++Pi;
    ++Ti;
  }
  return Ti == T.size() ? Match : NoMatch;
}

}  // namespace

bool QVXKTIgnoreGlobReference(std::string_view Pattern, std::string_view Text) {
  return Glob(Pattern, 0, Text, 0) == Match;
}

}  // namespace qvx
