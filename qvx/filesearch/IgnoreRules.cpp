/*
 * Compiles the bytes of an ignore file into rules and tells what the last matching rule says of a
 * path. Parse cuts the bytes into lines, turns each pattern into tokens and picks the cheapest
 * form that decides it: an equality test, a suffix test, or a walk of the tokens with fixed bytes
 * checked first. Match tries the rules from the last to the first and lets Matches test each
 * against the path or its last component. For eight rules or more Parse also builds an index by
 * last byte, which holds positions in FRules, so the rules must keep their order once it is built.
 */
#include <qvx/filesearch/IgnoreRules.h>

#include <cstring>
#include <utility>

namespace qvx {

std::string QVXKTIgnoreProblemText(const TQVXKTIgnoreProblem& Problem) {
  std::string Text = Problem.Path;
  if (Problem.Line > 0) Text += ":" + std::to_string(Problem.Line);
  return Text + ": " + Problem.Reason;
}

namespace {

using TSet = std::array<uint64_t, 4>;
// LastBytes returns this when nothing is known of how a text ends, so that the index lists the
// rule under each byte.
const TSet AllBytes = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};

// The upper two bits of the byte pick one of the four words, the lower six the bit in it: "a" is
// 97, so word 1, bit 33. A Byte above 255 would index past the array.
void Add(TSet& Set, unsigned Byte) { Set[Byte >> 6] |= uint64_t(1) << (Byte & 63); }
bool Has(const TSet& Set, unsigned Byte) { return (Set[Byte >> 6] >> (Byte & 63)) & 1; }

// The bytes of a POSIX class name ("alpha", ...) as the C locale has them;
// false for a name there is none of.
bool AddNamedClass(std::string_view Name, TSet& Set) {
  // These tests do not depend on the process's locale, as isalpha and its kin do. C | 32 folds an
  // ASCII capital to its small letter: "A" is 65, and 65 | 32 is 97.
  int (*Test)(int) = nullptr;
  if (Name == "alnum")
    Test = [](int C) { return int((C >= '0' && C <= '9') || ((C | 32) >= 'a' && (C | 32) <= 'z')); };
  else if (Name == "alpha")
    Test = [](int C) { return int((C | 32) >= 'a' && (C | 32) <= 'z'); };
  else if (Name == "blank")
    Test = [](int C) { return int(C == ' ' || C == '\t'); };
  else if (Name == "cntrl")
    Test = [](int C) { return int(C < 32 || C == 127); };
  else if (Name == "digit")
    Test = [](int C) { return int(C >= '0' && C <= '9'); };
  else if (Name == "graph")
    Test = [](int C) { return int(C > 32 && C < 127); };
  else if (Name == "lower")
    Test = [](int C) { return int(C >= 'a' && C <= 'z'); };
  else if (Name == "print")
    Test = [](int C) { return int(C >= 32 && C < 127); };
  else if (Name == "punct")
    Test = [](int C) {
      return int(C > 32 && C < 127 && !(C >= '0' && C <= '9') && !((C | 32) >= 'a' && (C | 32) <= 'z'));
    };
  else if (Name == "space")
    Test = [](int C) { return int(C == ' ' || (C >= '\t' && C <= '\r')); };
  else if (Name == "upper")
    Test = [](int C) { return int(C >= 'A' && C <= 'Z'); };
  else if (Name == "xdigit")
    Test = [](int C) { return int((C >= '0' && C <= '9') || ((C | 32) >= 'a' && (C | 32) <= 'f')); };
  else
    return false;
  // Bytes from 128 up belong to no named class, so only a negated class takes them in through a
  // name. The bytes are added to what Set already holds, which lets "[[:digit:]_]" collect both of
  // its parts.
  for (int C = 0; C < 128; ++C)
    if (Test(C)) Add(Set, unsigned(C));
  return true;
}

// Reads the class that begins at Pattern[Pos] == '[' into Set; Pos is left
// after its "]". An empty string when it is well formed, else why not.
std::string ReadClass(std::string_view Pattern, size_t& Pos, TSet& Set) {
  // P runs ahead while Pos stays on the "[", so an error return leaves Pos unmoved.
  size_t P = Pos + 1;
  bool Negated = P < Pattern.size() && (Pattern[P] == '!' || Pattern[P] == '^');
  if (Negated) ++P;
  Set = TSet{};
  // A "]" in first place, also after the negation, is a byte of the class and not its end: "[]a]"
  // holds "]" and "a".
  bool First = true;
  for (;; First = false) {
    if (P >= Pattern.size()) return "\"[\" is never closed";
    unsigned char C = static_cast<unsigned char>(Pattern[P]);
    if (C == ']' && !First) break;
    if (C == '[' && P + 1 < Pattern.size() && Pattern[P + 1] == ':') {
      size_t Close = Pattern.find(']', P + 2);
      if (Close == std::string_view::npos) return "\"[\" is never closed";
      // Close must lie beyond P + 2, or a single ":" would both open and close the name. In "[[:]"
      // the inner "[" and the ":" are therefore plain bytes.
      if (Close > P + 2 && Pattern[Close - 1] == ':') {
        std::string_view Name = Pattern.substr(P + 2, Close - 1 - (P + 2));
        if (!AddNamedClass(Name, Set)) return "unknown character class \"[:" + std::string(Name) + ":]\"";
        P = Close + 1;
        continue;
      }
      // No ":]" before the "]": the "[" is a byte of the class.
    }
    // The escape is undone after the tests for "]" and "[:", so "\]" does not end the class and
    // "\[" begins no name.
    if (C == '\\') {
      if (++P >= Pattern.size()) return "\"[\" is never closed";
      C = static_cast<unsigned char>(Pattern[P]);
    }
    ++P;
    // A "-" right before the closing "]" makes no range: "[a-]" holds "a" and "-".
    if (P + 1 < Pattern.size() && Pattern[P] == '-' && Pattern[P + 1] != ']') {
      unsigned char Last = static_cast<unsigned char>(Pattern[P + 1]);
      P += 2;
      if (Last == '\\') {
        if (P >= Pattern.size()) return "\"[\" is never closed";
        Last = static_cast<unsigned char>(Pattern[P++]);
      }
      // B is wider than a byte, so a range that ends at 255 stops instead of wrapping to 0. A
      // reversed range such as "z-a" adds nothing here.
      for (unsigned B = C; B <= Last; ++B) Add(Set, B);
    }
    Add(Set, C);  // the first byte of a range even when the range is empty, as git has it
  }
  // The complement usually takes in "/" too; Matches refuses a "/" for classes by a test of its
  // own, so it need not be removed here.
  if (Negated)
    for (uint64_t& Word : Set) Word = ~Word;
  Pos = P + 1;
  return std::string();
}

// Drops the trailing spaces that no "\" escapes.
std::string_view TrimTrailingSpaces(std::string_view Line) {
  size_t End = Line.size();
  size_t Kept = 0;  // the length up to the last byte that is not a bare space
  for (size_t I = 0; I < End; ++I) {
    if (Line[I] == '\\') {
      // The byte after a "\" is kept whatever it is: of "a\" and three spaces, the first three
      // bytes stay. A "\" that ends the line is kept as well, so Parse still sees it.
      Kept = ++I < End ? I + 1 : End;
    } else if (Line[I] != ' ') {
      Kept = I + 1;
    }
  }
  return Line.substr(0, Kept);
}

}  // namespace

TQVXKTIgnoreRules TQVXKTIgnoreRules::Parse(std::string_view Bytes, const std::string& Source,
                                           std::vector<TQVXKTIgnoreProblem>& Problems) {
  TQVXKTIgnoreRules Rules;
  // The mark has to go before the first line is cut, or a "#" or "!" behind it would not be the
  // line's first byte.
  if (Bytes.substr(0, 3) == "\xEF\xBB\xBF") Bytes.remove_prefix(3);
  int LineNumber = 0;
  while (!Bytes.empty()) {
    // Counted before any line is skipped, so the numbers in problems agree with the lines of the
    // file.
    ++LineNumber;
    size_t End = Bytes.find('\n');
    std::string_view Line = Bytes.substr(0, End);
    // On a last line without "\n", End is npos and End + 1 would wrap to 0: nothing would be
    // removed and the loop would not end.
    Bytes.remove_prefix(End == std::string_view::npos ? Bytes.size() : End + 1);
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    if (Line.empty() || Line[0] == '#') continue;
    auto Problem = [&](const std::string& Reason) { Problems.push_back({Source, Reason, 0, LineNumber}); };
    // The length counts trailing spaces, as they are not yet trimmed. The limit also keeps
    // ClassIndex within its 16 bits: a class takes at least three bytes, so 4096 bytes hold at
    // most 1365 of them.
    if (Line.size() > QVXKTMaxIgnoreLine) {
      Problem("line of " + std::to_string(Line.size()) + " bytes, longer than " + std::to_string(QVXKTMaxIgnoreLine) +
              ": not read as a rule");
      continue;
    }
    std::string_view Pattern = TrimTrailingSpaces(Line);
    TRule Rule;
    if (!Pattern.empty() && Pattern[0] == '!') {
      Rule.Negated = true;
      Pattern.remove_prefix(1);
    }
    if (!Pattern.empty() && Pattern.back() == '/') {
      Rule.DirOnly = true;
      Pattern.remove_suffix(1);
    }
    // This test must follow the removal of the trailing "/" and precede that of the leading one.
    // "build/" is thus not anchored and matches at any depth, while "/build" is anchored and then
    // loses its "/", because RelPath has none in front.
    Rule.Anchored = Pattern.find('/') != std::string_view::npos;
    if (!Pattern.empty() && Pattern[0] == '/') Pattern.remove_prefix(1);
    if (Pattern.empty()) continue;  // "/" or "!": nothing is named

    std::string Reason;
    bool Wild = false;
    const size_t FirstWildcard = Pattern.find_first_of("*?[\\");
    for (size_t P = 0; P < Pattern.size() && Reason.empty();) {
      unsigned char C = static_cast<unsigned char>(Pattern[P]);
      TToken Token;
      if (C == '*') {
        size_t Run = P;
        while (P < Pattern.size() && Pattern[P] == '*') ++P;
        // "**" crosses "/" when a "/" or the end follows it and a "/" or the start precedes it -- where git
        // counts as the start the end of the literal text that begins the pattern (git matches that text
        // apart, and the glob after it).
        bool Across = P - Run >= 2 && (Run == FirstWildcard || Pattern[Run - 1] == '/') &&
                      (P == Pattern.size() || Pattern[P] == '/' ||
                       (Pattern[P] == '\\' && P + 1 < Pattern.size() && Pattern[P + 1] == '/'));
        // The pair takes the "/" along, so no Byte token follows for it. Matches jumps from
        // AnyDirs over InDirs by index and relies on the two being neighbours.
        if (Across && P < Pattern.size() && Pattern[P] == '/') {
          Token.Kind = TToken::AnyDirs;
          Rule.Tokens.push_back(Token);
          Token.Kind = TToken::InDirs;
          ++P;
        } else {
          Token.Kind = Across ? TToken::AnySlashes : TToken::Star;
        }
        Wild = true;
      } else if (C == '?') {
        Token.Kind = TToken::AnyByte;
        Wild = true;
        ++P;
      } else if (C == '[') {
        TSet Set;
        // After an error the token and the set are still added, but the filled Reason ends the
        // loop and the whole rule is dropped below.
        Reason = ReadClass(Pattern, P, Set);
        Token.Kind = TToken::Class;
        Token.ClassIndex = static_cast<uint16_t>(Rule.Classes.size());
        Rule.Classes.push_back(Set);
        Wild = true;
      } else if (C == '\\') {
        if (++P >= Pattern.size()) {
          Reason = "the pattern ends in a lone \"\\\", which matches nothing";
          break;
        }
        // An escaped wildcard becomes a plain Byte and leaves Wild unset, so "\*x" ends up as the
        // Literal "*x".
        Token.Value = static_cast<uint8_t>(Pattern[P++]);
      } else {
        Token.Value = C;
        ++P;
      }
      Rule.Tokens.push_back(Token);
    }
    if (!Reason.empty()) {
      Problem(Reason + ": the rule matches nothing");
      continue;
    }
    // The plain forms: no wildcard at all, or "*" and then none.
    size_t From = !Rule.Tokens.empty() && Rule.Tokens[0].Kind == TToken::Star ? 1 : 0;
    bool Plain = true;
    for (size_t I = From; I < Rule.Tokens.size() && Plain; ++I) Plain = Rule.Tokens[I].Kind == TToken::Byte;
    // "*.o" becomes the Suffix ".o", and a lone "*" a Suffix with empty Text. The tokens are not
    // needed after this, so code that reads them must check for Glob first.
    if (Plain && (!Wild || From == 1)) {
      Rule.Form = From == 1 ? TRule::Suffix : TRule::Literal;
      for (size_t I = From; I < Rule.Tokens.size(); ++I) Rule.Text += static_cast<char>(Rule.Tokens[I].Value);
      Rule.Tokens.clear();
      Rule.Classes.clear();
    } else {
      size_t H = 0, T = Rule.Tokens.size();
      for (; H < T && Rule.Tokens[H].Kind == TToken::Byte; ++H) Rule.Head += static_cast<char>(Rule.Tokens[H].Value);
      for (; T > H && Rule.Tokens[T - 1].Kind == TToken::Byte; --T)
        Rule.Tail.insert(Rule.Tail.begin(), static_cast<char>(Rule.Tokens[T - 1].Value));
      for (size_t I = H, Run = 0; I < T; ++I) {
        Run = Rule.Tokens[I].Kind == TToken::Byte ? Run + 1 : 0;
        // Only a longer run replaces Inner, so of two equally long ones the first stays.
        if (Run > Rule.Inner.size()) {
          Rule.Inner.clear();
          for (size_t K = I + 1 - Run; K <= I; ++K) Rule.Inner += static_cast<char>(Rule.Tokens[K].Value);
        }
      }
    }
    Rules.FRules.push_back(std::move(Rule));
  }
  // Most texts end in a byte that only a few of a long file's rules can end with ("*.o", "*.a", ...).
  if (Rules.FRules.size() >= 8) {
    std::vector<TSet> Last;
    for (const TRule& Rule : Rules.FRules) Last.push_back(LastBytes(Rule));
    // One entry more than there are bytes, so that FLastStart[B + 1] exists for byte 255 too.
    Rules.FLastStart.assign(257, 0);
    for (unsigned B = 0; B < 256; ++B) {
      Rules.FLastStart[B] = static_cast<uint32_t>(Rules.FByLast.size());
      // Counting down puts the last rule first in each byte's list, so Match can stop at the first
      // verdict it gets.
      for (size_t I = Rules.FRules.size(); I-- > 0;)
        if (Has(Last[I], B)) Rules.FByLast.push_back(static_cast<uint32_t>(I));
    }
    Rules.FLastStart[256] = static_cast<uint32_t>(Rules.FByLast.size());
  }
  return Rules;
}

// The set may be too wide but not too narrow, since a byte left out makes Match skip a rule that
// fits. "*.o" gives "o" alone, "x[ab]" gives "a" and "b", "x*" gives each byte.
TQVXKTIgnoreRules::TSet TQVXKTIgnoreRules::LastBytes(const TRule& Rule) {
  TSet Set{};
  const std::string& Fixed = Rule.Form == TRule::Glob ? Rule.Tail : Rule.Text;
  if (!Fixed.empty()) {
    Add(Set, static_cast<unsigned char>(Fixed.back()));
    return Set;
  }
  // The test for Glob comes first because a Suffix with empty Text also gets here, and its tokens
  // were cleared.
  if (Rule.Form == TRule::Glob && Rule.Tokens.back().Kind == TToken::Class)
    return Rule.Classes[Rule.Tokens.back().ClassIndex];
  return AllBytes;
}

// A walk of the tokens as an automaton, one set of live positions per byte
// of the text: time in the tokens' number times the text's length.
bool TQVXKTIgnoreRules::Matches(const TRule& Rule, std::string_view Text) {
  switch (Rule.Form) {
    case TRule::Literal: return Text == Rule.Text;
    case TRule::Suffix:
      return Text.size() >= Rule.Text.size() &&
             Text.compare(Text.size() - Rule.Text.size(), Rule.Text.size(), Rule.Text) == 0 &&
             std::memchr(Text.data(), '/', Text.size() - Rule.Text.size()) == nullptr;
    case TRule::Glob:
      // The length test keeps Head and Tail from claiming the same bytes: "ab*ba" must not accept
      // "aba". It also keeps the subtractions here and below from wrapping.
      if (Text.size() < Rule.Head.size() + Rule.Tail.size() || Text.compare(0, Rule.Head.size(), Rule.Head) != 0 ||
          Text.compare(Text.size() - Rule.Tail.size(), Rule.Tail.size(), Rule.Tail) != 0)
        return false;
      if (!Rule.Inner.empty() &&
          Text.substr(Rule.Head.size(), Text.size() - Rule.Head.size() - Rule.Tail.size()).find(Rule.Inner) ==
              std::string_view::npos)
        return false;
      break;
  }
  const std::vector<TToken>& Tokens = Rule.Tokens;
  const size_t N = Tokens.size();
  // Two sets of N + 1 flags (the last: all tokens matched), on the stack for the patterns of real files.
  uint8_t Small[2 * 128];
  std::vector<uint8_t> Large;
  uint8_t* Live = Small;
  // Patterns of up to 127 tokens fit the stack buffer.
  if (N + 1 > 128) {
    Large.resize(2 * (N + 1));
    Live = Large.data();
  }
  uint8_t* Next = Live + N + 1;
  std::memset(Live, 0, N + 1);
  // Follows the moves that consume nothing: past a star, and past "**/".
  auto Close = [&](uint8_t* Set) {
    // A single upward pass is enough, as each move leads to a higher index. I + 2 is at most N
    // because an InDirs follows each AnyDirs.
    for (size_t I = 0; I < N; ++I) {
      if (!Set[I]) continue;
      TToken::TKind Kind = Tokens[I].Kind;
      if (Kind == TToken::Star || Kind == TToken::AnySlashes) Set[I + 1] = 1;
      if (Kind == TToken::AnyDirs) Set[I + 2] = 1;  // no directory at all
    }
  };
  Live[0] = 1;
  Close(Live);
  for (char Ch : Text) {
    unsigned char C = static_cast<unsigned char>(Ch);
    bool Any = false;
    std::memset(Next, 0, N + 1);
    for (size_t I = 0; I < N; ++I) {
      if (!Live[I]) continue;
      const TToken& T = Tokens[I];
      switch (T.Kind) {
        case TToken::Byte:
          if (C == T.Value) Next[I + 1] = 1;
          break;
        case TToken::AnyByte:
          if (C != '/') Next[I + 1] = 1;
          break;
        case TToken::Class:
          if (C != '/' && Has(Rule.Classes[T.ClassIndex], C)) Next[I + 1] = 1;
          break;
        case TToken::Star:
          if (C != '/') Next[I] = 1;
          break;
        case TToken::AnySlashes: Next[I] = 1; break;
        case TToken::AnyDirs:
          Next[I + 1] = 1;
          if (C == '/') Next[I + 2] = 1;
          break;
        case TToken::InDirs:
          Next[I] = 1;
          if (C == '/') Next[I + 1] = 1;
          break;
      }
    }
    Close(Next);
    for (size_t I = 0; I <= N && !Any; ++I) Any = Next[I];
    // With no live position left, no later byte can bring one back.
    if (!Any) return false;
    std::swap(Live, Next);
  }
  return Live[N] != 0;
}

TQVXKTIgnoreVerdict TQVXKTIgnoreRules::Match(std::string_view RelPath, bool IsDir) const {
  size_t Slash = RelPath.rfind('/');
  std::string_view Base = Slash == std::string_view::npos ? RelPath : RelPath.substr(Slash + 1);
  auto Verdict = [&](const TRule& Rule) {
    // A directories-only rule met by a file counts as no match, so an earlier rule can still
    // decide.
    if ((Rule.DirOnly && !IsDir) || !Matches(Rule, Rule.Anchored ? RelPath : Base)) return TQVXKTIgnoreVerdict::None;
    return Rule.Negated ? TQVXKTIgnoreVerdict::Included : TQVXKTIgnoreVerdict::Ignored;
  };
  if (!FLastStart.empty() && !RelPath.empty()) {
    // The path and its last component end in the same byte, so one lookup serves anchored and
    // other rules alike. An empty path has no last byte and takes the full scan below, as short
    // rule lists do.
    unsigned char Last = static_cast<unsigned char>(RelPath.back());
    for (uint32_t K = FLastStart[Last]; K < FLastStart[Last + 1]; ++K)
      if (TQVXKTIgnoreVerdict V = Verdict(FRules[FByLast[K]]); V != TQVXKTIgnoreVerdict::None) return V;
    return TQVXKTIgnoreVerdict::None;
  }
  for (size_t I = FRules.size(); I-- > 0;)
    if (TQVXKTIgnoreVerdict V = Verdict(FRules[I]); V != TQVXKTIgnoreVerdict::None) return V;
  return TQVXKTIgnoreVerdict::None;
}

}  // namespace qvx
