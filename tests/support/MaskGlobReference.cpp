#include "support/MaskGlobReference.h"

#include <cctype>
#include <string>
#include <vector>

namespace qvx {

namespace {

bool SameLetter(char A, char B) {
  return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B));
}

// The closing bracket of the class opening at Open, or npos: a ']' right
// after the '[' (and after a '!' or '^') is a member.
size_t ClassClose(const std::string& G, size_t Open) {
  size_t First = Open + 1;
  if (First < G.size() && (G[First] == '!' || G[First] == '^')) ++First;
  for (size_t I = First + 1; I < G.size(); ++I)
    if (G[I] == ']') return I;
  return std::string::npos;
}

bool InClass(const std::string& G, size_t Open, size_t Close, char C) {
  for (size_t J = Open + 1; J < Close; ++J) {
    if (J + 2 < Close && G[J + 1] == '-') {
      const auto U = static_cast<unsigned char>(C);
      // Each byte of the range is a member, and so is its other case.
      for (unsigned M = static_cast<unsigned char>(G[J]); M <= static_cast<unsigned char>(G[J + 2]); ++M)
        if (SameLetter(static_cast<char>(M), static_cast<char>(U))) return true;
      J += 2;
    } else if (SameLetter(G[J], C)) {
      return true;
    }
  }
  return false;
}

// The alternatives of the braces opening at Open and their closing brace,
// or npos where they never close.
size_t BraceClose(const std::string& G, size_t Open, std::vector<std::string>& Alternatives) {
  int Depth = 0;
  size_t Start = Open + 1;
  for (size_t I = Open; I < G.size(); ++I) {
    if (G[I] == '{') {
      ++Depth;
    } else if (G[I] == '}' && --Depth == 0) {
      Alternatives.push_back(G.substr(Start, I - Start));
      return I;
    } else if (G[I] == ',' && Depth == 1) {
      Alternatives.push_back(G.substr(Start, I - Start));
      Start = I + 1;
    }
  }
  return std::string::npos;
}

// Whether Name from N on matches G from I on. A '[' or '{' that never
// closes stands for itself.
bool Match(const std::string& Name, size_t N, const std::string& G, size_t I) {
  while (I < G.size()) {
    const char P = G[I];
    if (P == '*') {
      for (size_t K = N; K <= Name.size(); ++K)
        if (Match(Name, K, G, I + 1)) return true;
      return false;
    }
    if (P == '{') {
      std::vector<std::string> Alternatives;
      const size_t Close = BraceClose(G, I, Alternatives);
      if (Close != std::string::npos) {
        const std::string Rest = G.substr(Close + 1);
        for (const std::string& A : Alternatives)
          if (Match(Name, N, G.substr(0, I) + A + Rest, I)) return true;
        return false;
      }
    } else if (P == '[') {
      const size_t Close = ClassClose(G, I);
      if (Close != std::string::npos) {
        // A '*' or '?' in a class is the wildcard: a plain mask cannot
        // name the character itself.
        if (InClass(G, I, Close, '*')) {
          for (size_t K = N; K <= Name.size(); ++K)
            if (Match(Name, K, G, Close + 1)) return true;
        }
        if (N < Name.size() && InClass(G, I, Close, '?') && Match(Name, N + 1, G, Close + 1)) return true;
        if (N >= Name.size() || !InClass(G, I, Close, Name[N])) return false;
        ++N;
        I = Close + 1;
        continue;
      }
    }
    if (N >= Name.size()) return false;
    if (P != '?' && !SameLetter(P, Name[N])) return false;
    ++N;
    ++I;
  }
  return N == Name.size();
}

}  // namespace

bool QVXKTMaskGlobReferenceMatch(const std::string& Name, const std::string& Glob) {
  return !Name.empty() && Match(Name, 0, Glob, 0);
}

}  // namespace qvx
