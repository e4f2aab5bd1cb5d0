#include <qvx/engine/internal/RegexMatcher.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <cstring>
#include <vector>

namespace qvx {

namespace {

// Where a pattern that backtracks without end is stopped: far beyond what
// any sane pattern needs on a line, far below a hang.
constexpr uint32_t PcreMatchLimit = 10'000'000;
constexpr uint32_t PcreDepthLimit = 100'000;

RE2::Options Re2Options(const TQVXKTRegexOptions& Options) {
  RE2::Options O;
  O.set_log_errors(false);
  O.set_never_nl(true);
  O.set_longest_match(true);
  O.set_case_sensitive(Options.MatchCase);
  O.set_encoding(Options.TextKind == TQVXKTTextKind::Utf8 ? RE2::Options::EncodingUTF8 : RE2::Options::EncodingLatin1);
  O.set_max_mem(int64_t(64) << 20);
  return O;
}

// ^ and $ at every line's ends, as grep reads a text line by line.
std::string Re2Source(const std::string& Pattern) { return "(?m)" + Pattern; }

std::string Re2Error(const RE2& Re, const std::string& Pattern) {
  // Neither the message nor the column shows the (?m) put before the pattern.
  std::string Message = Re.error();
  std::string Arg = Re.error_arg();
  if (Arg.rfind("(?m)", 0) == 0) Arg.erase(0, 4);
  if (const size_t At = Message.find(": (?m)"); At != std::string::npos) Message.erase(At + 2, 4);
  const size_t At = Arg.empty() ? std::string::npos : Pattern.find(Arg);
  if (At != std::string::npos) Message += " at column " + std::to_string(At + 1);
  return Message;
}

uint32_t PcreFlags(const TQVXKTRegexOptions& Options) {
  uint32_t Flags = PCRE2_MULTILINE;
  if (!Options.MatchCase) Flags |= PCRE2_CASELESS;
  if (Options.TextKind == TQVXKTTextKind::Utf8) Flags |= PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  return Flags;
}

// How often a byte stands in source code and prose, roughly: lower is
// rarer. Lower-case letters by their frequency in English, blanks most.
int ByteCommonness(char C) {
  static constexpr std::string_view ByFrequency = "etaoinsrhldcumfpgwybvkxjqz";
  if (C >= 'a' && C <= 'z') return 60 - static_cast<int>(ByFrequency.find(C));
  if (C == ' ' || C == '\t') return 70;
  if (C >= 'A' && C <= 'Z') return 20;
  if (C >= '0' && C <= '9') return 25;
  if (C == '_' || C == '(' || C == ')' || C == ';' || C == ',' || C == '.') return 30;
  if (static_cast<unsigned char>(C) >= 128) return 10;
  return 15;
}

char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// The one string every match holds, by RE2's own analysis (FilteredRE2: a
// pattern whose filter is that one atom and nothing else), where it can be
// searched for byte by byte in either ASCII case and find every match: all
// its bytes ASCII, and under case folding none of k and s, whose other
// cases (the Kelvin sign, the long s) are not ASCII. Empty: none such.
std::string RequiredString(const std::string& Source, const RE2::Options& Options) {
  re2::FilteredRE2 Filter(3);
  int Id = 0;
  if (Filter.Add(Source, Options, &Id) != RE2::NoError) return {};
  std::vector<std::string> Atoms;
  Filter.Compile(&Atoms);
  if (Atoms.size() != 1) return {};
  std::vector<int> Potential;
  // Passing the filter with no atom found: it requires nothing.
  Filter.AllPotentials({}, &Potential);
  if (!Potential.empty()) return {};
  Filter.AllPotentials({0}, &Potential);
  if (Potential.empty()) return {};
  const std::string& Atom = Atoms.front();
  for (const char C : Atom) {
    if (static_cast<unsigned char>(C) >= 128 || C == '\n') return {};
    if (!Options.case_sensitive() && (C == 'k' || C == 's')) return {};
  }
  return Atom;
}

std::string PcreMessage(int Code) {
  PCRE2_UCHAR Buffer[256];
  if (pcre2_get_error_message(Code, Buffer, sizeof Buffer) < 0) return "error " + std::to_string(Code);
  return reinterpret_cast<const char*>(Buffer);
}

}  // namespace

struct TQVXKTRegexMatcher::TImpl {
  std::unique_ptr<RE2> Re2;
  // The same pattern leftmost-first: it finds where the leftmost match
  // begins (the same place either way) and stops there, where the
  // leftmost-longest search reads on to the line's end, so that stepping
  // through a long line's empty matches would take its length each step.
  // Re2 then takes the longest match from that place.
  std::unique_ptr<RE2> Re2First;
  // What every RE2 match begins with, where that is a few bytes or more:
  // searched for first, so that RE2 runs only from its places to their
  // lines' ends (kmalloc.*GFP_ATOMIC runs where "kmalloc" stands).
  std::string Prefix;
  size_t RareAt = 0;  // the prefix's byte searched for first, the rarest in text by a rough guess
  // Where there is no such prefix: a string every match holds (in lower
  // case, found in either ASCII case), searched for first, so that RE2
  // runs only on the lines that hold it.
  std::string Required;
  size_t RequiredAt = 0;  // its byte searched for first
  pcre2_code* Pcre = nullptr;
  pcre2_match_data* PcreData = nullptr;
  pcre2_match_context* PcreContext = nullptr;
  pcre2_jit_stack* PcreStack = nullptr;

  ~TImpl() {
    pcre2_match_data_free(PcreData);
    pcre2_match_context_free(PcreContext);
    pcre2_jit_stack_free(PcreStack);
    pcre2_code_free(Pcre);
  }

  // The leftmost-longest match in [From, To) of Text, Text around it the
  // context of ^, $ and \b.
  bool Re2Find(std::string_view Text, size_t From, size_t To, size_t& Start, size_t& Length) const {
    const re2::StringPiece Whole(Text.data(), Text.size());
    re2::StringPiece Match;
    if (!Re2First->Match(Whole, From, To, RE2::UNANCHORED, &Match, 1)) return false;
    Start = static_cast<size_t>(Match.data() - Text.data());
    Length = Match.size();
    // An empty text has no bytes to look at (and maybe no address).
    const void* Feed = Start < To ? std::memchr(Text.data() + Start, '\n', To - Start) : nullptr;
    const size_t LineEnd = Feed == nullptr ? To : static_cast<size_t>(static_cast<const char*>(Feed) - Text.data());
    if (Re2->Match(Whole, Start, LineEnd, RE2::ANCHOR_START, &Match, 1)) Length = Match.size();
    return true;
  }

  // The first place at or after From where Required stands, in any ASCII
  // case; npos: none.
  size_t FindRequired(std::string_view Text, size_t From) const {
    const size_t N = Required.size();
    const char Lower = Required[RequiredAt];
    const char Upper = Lower >= 'a' && Lower <= 'z' ? static_cast<char>(Lower - 'a' + 'A') : Lower;
    while (From + N <= Text.size()) {
      const char* Base = Text.data() + From + RequiredAt;
      const size_t Span = Text.size() - N + 1 - From;
      const char* Hit = static_cast<const char*>(std::memchr(Base, Lower, Span));
      if (Upper != Lower) {
        const size_t Before = Hit != nullptr ? static_cast<size_t>(Hit - Base) : Span;
        if (const char* Other = static_cast<const char*>(std::memchr(Base, Upper, Before))) Hit = Other;
      }
      if (Hit == nullptr) return std::string_view::npos;
      const size_t At = static_cast<size_t>(Hit - Text.data()) - RequiredAt;
      size_t I = 0;
      while (I < N && AsciiLower(Text[At + I]) == Required[I]) ++I;
      if (I == N) return At;
      From = At + 1;
    }
    return std::string_view::npos;
  }

  // The leftmost match at or after From, wherever it ends.
  bool FindAnywhere(std::string_view Text, size_t From, size_t& Start, size_t& Length) const {
    if (Re2 && !Required.empty()) {
      // Every match lies in a line that holds Required: the first such
      // line (from From on) with a match holds the leftmost one.
      while (From <= Text.size()) {
        const size_t At = FindRequired(Text, From);
        if (At == std::string_view::npos) return false;
        const void* Back = At > From ? memrchr(Text.data() + From, '\n', At - From) : nullptr;
        const size_t LineStart =
            Back == nullptr ? From : static_cast<size_t>(static_cast<const char*>(Back) - Text.data()) + 1;
        const void* Feed = std::memchr(Text.data() + At, '\n', Text.size() - At);
        const size_t LineEnd =
            Feed == nullptr ? Text.size() : static_cast<size_t>(static_cast<const char*>(Feed) - Text.data());
        if (Re2Find(Text, LineStart, LineEnd, Start, Length)) return true;
        From = LineEnd + 1;
      }
      return false;
    }
    if (Re2 && !Prefix.empty()) {
      // A match begins where the prefix stands and ends before the line
      // feed after it; the first such place at or after From with a match
      // holds the leftmost one.
      while (From < Text.size()) {
        if (Text.size() - From < Prefix.size()) return false;
        const char* Rare = static_cast<const char*>(
            std::memchr(Text.data() + From + RareAt, Prefix[RareAt], Text.size() - From - Prefix.size() + 1));
        if (Rare == nullptr) return false;
        const size_t At = static_cast<size_t>(Rare - Text.data()) - RareAt;
        if (std::memcmp(Text.data() + At, Prefix.data(), Prefix.size()) != 0) {
          From = At + 1;
          continue;
        }
        const void* Feed = std::memchr(Text.data() + At, '\n', Text.size() - At);
        const size_t LineEnd =
            Feed == nullptr ? Text.size() : static_cast<size_t>(static_cast<const char*>(Feed) - Text.data());
        if (Re2Find(Text, At, LineEnd, Start, Length)) return true;
        From = At + 1;
      }
      return false;
    }
    if (Re2) return Re2Find(Text, From, Text.size(), Start, Length);
    const int Rc =
        pcre2_match(Pcre, reinterpret_cast<PCRE2_SPTR>(Text.data()), Text.size(), From, 0, PcreData, PcreContext);
    if (Rc == PCRE2_ERROR_NOMATCH) return false;
    if (Rc == PCRE2_ERROR_MATCHLIMIT || Rc == PCRE2_ERROR_DEPTHLIMIT || Rc == PCRE2_ERROR_HEAPLIMIT ||
        Rc == PCRE2_ERROR_JIT_STACKLIMIT)
      throw ERegexError("the Perl regular expression gave up at its match limit (" + PcreMessage(Rc) +
                        "): it backtracks without end on this text; bound its repeats or make them possessive");
    if (Rc < 0) throw ERegexError("the Perl regular expression failed: " + PcreMessage(Rc));
    const PCRE2_SIZE* Ovector = pcre2_get_ovector_pointer(PcreData);
    // \K may set the start after the end; such a match covers nothing.
    Start = Ovector[0];
    Length = Ovector[1] > Ovector[0] ? Ovector[1] - Ovector[0] : 0;
    return true;
  }
};

TQVXKTRegexMatcher::TQVXKTRegexMatcher(const std::string& Pattern, const TQVXKTRegexOptions& Options)
    : FImpl(std::make_unique<TImpl>()) {
  if (Options.Dialect == TQVXKTRegexDialect::Re2) {
    FImpl->Re2 = std::make_unique<RE2>(Re2Source(Pattern), Re2Options(Options));
    RE2::Options First = Re2Options(Options);
    First.set_longest_match(false);
    FImpl->Re2First = std::make_unique<RE2>(Re2Source(Pattern), First);
    if (!FImpl->Re2->ok()) throw ERegexError(Re2Error(*FImpl->Re2, Pattern));
    // Every match lies between the range's ends, so it begins with what
    // they share.
    std::string Min, Max;
    if (FImpl->Re2->PossibleMatchRange(&Min, &Max, 64)) {
      size_t N = 0;
      while (N < Min.size() && N < Max.size() && Min[N] == Max[N] && Min[N] != '\n') ++N;
      if (N >= 3) FImpl->Prefix = Min.substr(0, N);
      for (size_t I = 1; I < FImpl->Prefix.size(); ++I)
        if (ByteCommonness(FImpl->Prefix[I]) < ByteCommonness(FImpl->Prefix[FImpl->RareAt])) FImpl->RareAt = I;
    }
    if (FImpl->Prefix.empty() && Options.TextKind == TQVXKTTextKind::Utf8) {
      FImpl->Required = RequiredString(Re2Source(Pattern), Re2Options(Options));
      for (size_t I = 1; I < FImpl->Required.size(); ++I)
        if (ByteCommonness(FImpl->Required[I]) < ByteCommonness(FImpl->Required[FImpl->RequiredAt]))
          FImpl->RequiredAt = I;
    }
    return;
  }
  int Code = 0;
  PCRE2_SIZE Offset = 0;
  pcre2_compile_context* Compile = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(Compile, PCRE2_NEWLINE_LF);
  std::string Source = Pattern;
  if (Options.WholeWords) Source = "(?<!\\w)(?:" + Source + ")(?!\\w)";
  if (Options.WholeLines) Source = "^(?:" + Source + ")$";
  FImpl->Pcre = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Source.data()), Source.size(), PcreFlags(Options), &Code,
                              &Offset, Compile);
  pcre2_compile_context_free(Compile);
  if (FImpl->Pcre == nullptr) throw ERegexError(PcreMessage(Code) + " at column " + std::to_string(Offset + 1));
  // Without the JIT (a platform it does not know) the interpreter runs,
  // under the same limits.
  pcre2_jit_compile(FImpl->Pcre, PCRE2_JIT_COMPLETE);
  FImpl->PcreData = pcre2_match_data_create_from_pattern(FImpl->Pcre, nullptr);
  FImpl->PcreContext = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(FImpl->PcreContext, PcreMatchLimit);
  pcre2_set_depth_limit(FImpl->PcreContext, PcreDepthLimit);
  FImpl->PcreStack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
  if (FImpl->PcreStack != nullptr) pcre2_jit_stack_assign(FImpl->PcreContext, nullptr, FImpl->PcreStack);
}

TQVXKTRegexMatcher::~TQVXKTRegexMatcher() = default;

bool TQVXKTRegexMatcher::Find(std::string_view Text, size_t From, size_t& Start, size_t& Length) const {
  while (From <= Text.size()) {
    if (!FImpl->FindAnywhere(Text, From, Start, Length)) return false;
    const char* Feed = Length > 0 ? static_cast<const char*>(std::memchr(Text.data() + Start, '\n', Length)) : nullptr;
    if (Feed == nullptr) return true;
    // Only PCRE2 gets here (RE2 never matches a line feed): seek the match
    // again inside the line it began in, then after that line.
    const size_t LineEnd = static_cast<size_t>(Feed - Text.data());
    if (FImpl->FindAnywhere(Text.substr(0, LineEnd), Start, Start, Length)) return true;
    From = LineEnd + 1;
  }
  return false;
}

std::string TQVXKTRegexMatcher::CompileError(const std::string& Pattern, const TQVXKTRegexOptions& Options) {
  try {
    TQVXKTRegexMatcher Matcher(Pattern, Options);
  } catch (const ERegexError& E) {
    return E.what();
  }
  return {};
}

std::shared_ptr<const TQVXKTRegexMatcher> QVXKTSharedRegex(const std::string& Pattern,
                                                           const TQVXKTRegexOptions& Options) {
  struct TEntry {
    std::string Pattern;
    TQVXKTRegexOptions Options;
    std::shared_ptr<const TQVXKTRegexMatcher> Matcher;
  };
  // A few patterns per search; the oldest makes room.
  thread_local std::vector<TEntry> Cache;
  for (const TEntry& E : Cache)
    if (E.Pattern == Pattern && E.Options.MatchCase == Options.MatchCase && E.Options.TextKind == Options.TextKind &&
        E.Options.Dialect == Options.Dialect && E.Options.WholeWords == Options.WholeWords &&
        E.Options.WholeLines == Options.WholeLines)
      return E.Matcher;
  auto Matcher = std::make_shared<const TQVXKTRegexMatcher>(Pattern, Options);
  if (Cache.size() >= 16) Cache.erase(Cache.begin());
  Cache.push_back({Pattern, Options, Matcher});
  return Matcher;
}

std::string QVXKTRegexError(const std::string& Pattern, const TQVXKTRegexOptions& Options) {
  return TQVXKTRegexMatcher::CompileError(Pattern, Options);
}

bool QVXKTRegexIsLiteral(const std::string& Pattern) {
  if (Pattern.empty()) return false;
  for (const char C : Pattern)
    if (std::strchr("\\^$.[]|()*+?{}", C) != nullptr || C == '\n') return false;
  return true;
}

}  // namespace qvx
