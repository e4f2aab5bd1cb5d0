#include <qvx/filesearch/MaskGlob.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace qvx {

namespace {

bool SameIgnoringCase(const std::string& A, const std::string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

// The alternatives of the braces that open at Open, split at their own
// commas, and the index of the closing brace; npos when they never close.
size_t BraceAlternatives(const std::string& Glob, size_t Open, std::vector<std::string>& Out) {
  int Depth = 0;
  size_t Start = Open + 1;
  for (size_t I = Open; I < Glob.size(); ++I) {
    if (Glob[I] == '{') {
      ++Depth;
    } else if (Glob[I] == '}' && --Depth == 0) {
      Out.push_back(Glob.substr(Start, I - Start));
      return I;
    } else if (Glob[I] == ',' && Depth == 1) {
      Out.push_back(Glob.substr(Start, I - Start));
      Start = I + 1;
    }
  }
  Out.clear();
  return std::string::npos;
}

// The characters of the class that opens at Open, and the index of its
// closing bracket; npos when it never closes. A ']' first in the class is
// one of its characters.
size_t ClassMembers(const std::string& Glob, size_t Open, std::string& Members, bool& Negated) {
  size_t I = Open + 1;
  Negated = I < Glob.size() && (Glob[I] == '!' || Glob[I] == '^');
  if (Negated) ++I;
  const size_t First = I;
  for (; I < Glob.size(); ++I) {
    if (Glob[I] == ']' && I > First) break;
  }
  if (I >= Glob.size()) return std::string::npos;
  for (size_t J = First; J < I; ++J) {
    if (J + 2 < I && Glob[J + 1] == '-') {
      const auto From = static_cast<unsigned char>(Glob[J]), To = static_cast<unsigned char>(Glob[J + 2]);
      for (unsigned C = From; C <= To; ++C) Members += static_cast<char>(C);
      J += 2;
    } else {
      Members += Glob[J];
    }
  }
  return I;
}

class Expander {
public:
  explicit Expander(const std::string& Glob) : FGlob(Glob) {}

  TQVXKTMaskGlob Run() {
    Expand(FGlob, 0);
    if (FResult.Error.empty() && FCommaOutside)
      FResult.Warnings.push_back("glob '" + FGlob +
                                 "' holds ',' outside {...}: masks are separated by ';' (a name rarely holds ','), "
                                 "so it is taken as one mask");
    if (!FResult.Error.empty()) FResult.Masks.clear();
    return FResult;
  }

private:
  void Warn(const std::string& Text) {
    if (std::find(FResult.Warnings.begin(), FResult.Warnings.end(), Text) == FResult.Warnings.end())
      FResult.Warnings.push_back(Text);
  }

  void Add(const std::string& Mask) {
    for (const std::string& M : FResult.Masks)
      if (SameIgnoringCase(M, Mask)) return;
    if (FResult.Masks.size() == QVXKTMaxMasks) {
      TooMany();
      return;
    }
    FResult.Masks.push_back(Mask);
  }

  // Classes and braces multiply: a glob that stands for more masks than a
  // search takes is refused, and so is one whose expansion would take
  // longer than any such glob needs (masks that differ only in case are
  // one, so the count of masks alone does not bound the work).
  void TooMany() {
    FResult.Error = "glob '" + FGlob + "' stands for more than " + std::to_string(QVXKTMaxMasks) +
                    " masks, the most a search takes";
  }

  // Expands the first brace or class at From or after; what comes before
  // From is plain already.
  void Expand(const std::string& Glob, size_t From) {
    if (!FResult.Error.empty()) return;
    if (++FSteps > kMaxSteps) {
      TooMany();
      return;
    }
    for (size_t I = From; I < Glob.size(); ++I) {
      if (Glob[I] == ',') FCommaOutside = true;
      if (Glob[I] == '{') {
        std::vector<std::string> Alternatives;
        const size_t Close = BraceAlternatives(Glob, I, Alternatives);
        if (Close == std::string::npos) {
          Warn("glob '" + FGlob + "' has a '{' that is never closed: it stands for itself");
          continue;
        }
        for (const std::string& A : Alternatives) Expand(Glob.substr(0, I) + A + Glob.substr(Close + 1), I);
        return;
      }
      if (Glob[I] == '[') {
        std::string Members;
        bool Negated = false;
        const size_t Close = ClassMembers(Glob, I, Members, Negated);
        if (Close == std::string::npos) {
          Warn("glob '" + FGlob + "' has a '[' that is never closed: it stands for itself");
          continue;
        }
        if (Negated) {
          FResult.Error = "glob '" + FGlob +
                          "': a class of characters not to match ([!...]) is not supported: masks only include "
                          "names";
          FResult.NegatedClass = true;
          return;
        }
        for (char C : Members) Expand(Glob.substr(0, I) + C + Glob.substr(Close + 1), I + 1);
        return;
      }
    }
    Add(Glob);
  }

  static constexpr size_t kMaxSteps = 100000;

  const std::string& FGlob;
  TQVXKTMaskGlob FResult;
  bool FCommaOutside = false;
  size_t FSteps = 0;
};

}  // namespace

TQVXKTMaskGlob QVXKTExpandMaskGlob(const std::string& Glob) { return Expander(Glob).Run(); }

}  // namespace qvx
