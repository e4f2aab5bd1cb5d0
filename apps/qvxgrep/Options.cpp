/*
 * Turns the command line into a GrepOptions and writes the help and version texts. MakeOptionTable
 * describes the options in one table, which drives the parsing, the help sections and the option
 * names in messages. ParseCommandLine applies the options in the order given, through their Apply
 * function, Switch member and Mode; only then does it join the expressions, part the operands into
 * expression and PATHs, check the combinations and rewrite the expression for -F, -E and -P. The
 * option handlers report a failure by returning its message, an empty string meaning success, and
 * the first message ends the parse.
 */
#include "Options.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <utility>

#include <qvx/engine/RegexTerm.h>
#include <qvx/filesearch/DateBoundTable.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/filesearch/FileTypes.h>
#include <qvx/filesearch/MaskGlob.h>
#include <qvx/language/ExpressionTokens.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/CaseFold.h>
#include <qvx/platform/TextEncoding.h>
#include <qvx/platform/Utf8.h>

#include "Printer.h"
#include "SyntaxReport.h"

namespace qvxgrep {

namespace {

// A plain decimal number from 0 to Max: digits only, no sign, no blanks, so
// that "12abc" or " 5" are refused rather than read as something else.
std::optional<int64_t> ParseCount(const std::string& S, int64_t Max) {
  // The empty text is refused here because the loop would let it through as 0, and "--near=" would
  // then pass for a distance of 0.
  if (S.empty()) return std::nullopt;
  int64_t Value = 0;
  for (char C : S) {
    if (C < '0' || C > '9') return std::nullopt;
    // Checked before it is computed: past INT64_MAX it would overflow.
    if (Value > (Max - (C - '0')) / 10) return std::nullopt;
    // With a Max of 1024 and the text "1024", Value is 102 at the last digit and the bound is
    // (1024 - 4) / 10 = 102, so the digit is taken. For "1025" the bound is (1024 - 5) / 10 = 101
    // and the number is refused before it gets here.
    Value = Value * 10 + (C - '0');
  }
  return Value;
}

// Cuts at each Separator and keeps empty items: "a,,b" gives "a", "" and "b", "a," gives "a" and
// "", and the empty text gives one empty item, so the result always holds at least one. The
// callers count on this: CheckList refuses an empty item as an unknown word, and PatternFileOption
// needs the blank lines to number the others rightly.
std::vector<std::string> Split(const std::string& S, char Separator) {
  std::vector<std::string> Items;
  std::string::size_type Start = 0;
  for (;;) {
    auto End = S.find(Separator, Start);
    Items.push_back(S.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (End == std::string::npos) return Items;
    Start = End + 1;
  }
}

// Checks a ','-separated list against the allowed words; an error message
// for the first item that is not one of them.
std::string CheckList(const std::string& Option, const std::string& Value, const std::set<std::string_view>& Allowed,
                      std::vector<std::string>& Out) {
  std::string Choices;
  // The set is ordered, so the message lists the words alphabetically, whatever order the caller's
  // own table has.
  for (auto W : Allowed) Choices += (Choices.empty() ? "" : ", ") + std::string(W);
  if (Value.empty()) return "option " + Option + " needs a list of: " + Choices;
  // Out is replaced, not extended, so a later --fields list takes the place of an earlier one.
  // When an item is refused, Out is left with the items before it; the returned message, not Out,
  // tells the outcome.
  Out.clear();
  for (const std::string& Item : Split(Value, ',')) {
    if (Allowed.count(Item) == 0) return "invalid " + Option + " item '" + Item + "': expected one of " + Choices;
    Out.push_back(Item);
  }
  return {};
}

// Reads Width digits at Pos of S.
std::optional<uint16_t> Digits(const std::string& S, size_t Pos, size_t Width) {
  // The length is tested first, so a caller may ask for digits beyond the end of S and gets
  // nullopt. Width is at most 4 in the calls below, and 9999 fits the 16 bits of the result.
  if (Pos + Width > S.size()) return std::nullopt;
  uint16_t Value = 0;
  for (size_t I = Pos; I < Pos + Width; ++I) {
    if (S[I] < '0' || S[I] > '9') return std::nullopt;
    Value = static_cast<uint16_t>(Value * 10 + (S[I] - '0'));
  }
  return Value;
}

// YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS[.mmm], a date of the calendar and a time
// of day.
std::optional<qvx::TDateTime> ParseDate(const std::string& S) {
  // All three fields are read before a separator is looked at: D covers the positions 8 and 9, so
  // once it has a value S holds at least 10 characters, and S[4] and S[7] exist. In "2024-03-09"
  // the fields are 2024, 3 and 9.
  auto Y = Digits(S, 0, 4), Mo = Digits(S, 5, 2), D = Digits(S, 8, 2);
  if (!Y || !Mo || !D || S[4] != '-' || S[7] != '-') return std::nullopt;
  uint16_t H = 0, Mi = 0, Se = 0, Ms = 0;
  // What follows the date must be a whole time. Lengths of 10, 19 and 23 can pass and no others:
  // "2024-03-09T12:30" fails because there are no seconds to read at position 17, and a fraction
  // must be a dot and exactly three digits. A date alone leaves the time at 00:00:00.000.
  if (S.size() > 10) {
    auto Hour = Digits(S, 11, 2), Minute = Digits(S, 14, 2), Second = Digits(S, 17, 2);
    if (S[10] != 'T' || !Hour || !Minute || !Second || S[13] != ':' || S[16] != ':') return std::nullopt;
    H = *Hour, Mi = *Minute, Se = *Second;
    if (S.size() > 19) {
      auto Milli = Digits(S, 20, 3);
      if (S.size() != 23 || S[19] != '.' || !Milli) return std::nullopt;
      Ms = *Milli;
    } else if (S.size() != 19) {
      return std::nullopt;
    }
  }
  qvx::TDateTime Date, Time;
  // Digits has only shown that the fields are numbers; these two calls refuse a month 13, a 30
  // February or an hour 25. The values they store are not used further, as EncodeDateTime makes
  // the result from the same fields.
  if (!qvx::TryEncodeDate(*Y, *Mo, *D, Date) || !qvx::TryEncodeTime(H, Mi, Se, Ms, Time)) return std::nullopt;
  return qvx::EncodeDateTime(*Y, *Mo, *D, H, Mi, Se, Ms);
}

// The largest N that --threads takes; its error message prints this constant, so the two stay in
// step.
constexpr int64_t MaxThreads = 1024;

// -A, -B, -C: a number of lines of context.
std::string ContextOption(const std::string& Name, const std::string& Value, std::initializer_list<int64_t*> Out) {
  // Nothing is stored unless the whole value is a valid number. -C passes both counters, -A and -B
  // one each, so the later option wins for its side: -C 3 -A 1 leaves 3 lines before and 1 after.
  auto N = ParseCount(Value, INT32_MAX);
  if (!N) return "invalid " + Name + " value '" + Value + "': expected a number of lines from 0 to 2147483647";
  for (int64_t* Lines : Out) *Lines = *N;
  return {};
}

std::string SizeOption(const std::string& Name, const std::string& Value, int64_t& Out) {
  // INT64_MAX itself is accepted; one more is refused by ParseCount without an overflow. Out keeps
  // its earlier value when the text is refused.
  auto N = ParseCount(Value, INT64_MAX);
  if (!N)
    return "invalid " + Name + " value '" + Value + "': expected a size in bytes from 0 to " +
           std::to_string(INT64_MAX);
  Out = *N;
  return {};
}

std::string DateOption(const std::string& Name, const std::string& Value, std::optional<DateBound>& Out) {
  const std::optional<qvx::TDateTime> Date = ParseDate(Value);
  if (!Date) return "invalid " + Name + " value '" + Value + "': expected YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS[.mmm]";
  // Taken for no bound at all, "before 1850" would find everything:
  // refused rather than answered wrongly.
  if (!qvx::QVXKTDateBoundInForce(*Date))
    return "invalid " + Name + " value '" + Value + "': the search takes a date this early for no bound at all";
  Out = DateBound{*Date, Value};
  return {};
}

// The number of plain masks a search makes of Globs (MaskGlob.h).
size_t PlainMasks(const std::vector<std::string>& Globs) {
  // Masks are counted, not globs, because a glob with alternatives such as {c,h} is one item of
  // the list but stands for more than one mask.
  size_t Count = 0;
  for (const std::string& Glob : Globs) Count += qvx::QVXKTExpandMaskGlob(Glob).Masks.size();
  return Count;
}

// Adds Glob (one item of a -g or --exclude-dir list) to Out, which may
// stand for no more plain masks than a search takes; an error message for
// a glob refused, and its warnings said. The search expands it itself. A
// glob holding "/" is a path glob (PathGlob.h) where Paths says so; a
// directory's name (--exclude-dir) cannot hold one.
std::string AddGlob(GrepOptions& O, const std::string& Name, const std::string& Glob, std::vector<std::string>& Out,
                    bool Paths = true) {
  // The checks below run on the expanded masks, so a '/' that only one alternative carries is
  // still seen. E serves the checks and the warnings alone; what is stored is Glob as it was
  // written.
  const qvx::TQVXKTMaskGlob E = qvx::QVXKTExpandMaskGlob(Glob);
  if (!E.Error.empty())
    return "invalid " + Name + " " + E.Error + (E.NegatedClass ? " (leave names out with -g '!GLOB')" : "");
  O.Warnings.insert(O.Warnings.end(), E.Warnings.begin(), E.Warnings.end());
  for (const std::string& Mask : E.Masks) {
    if (Mask.find('/') == std::string::npos) continue;
    if (!Paths)
      return "invalid " + Name + " mask '" + Mask +
             "': a directory's name cannot hold '/' (leave a path out with -g "
             "'!PATH/**')";
    // Paths below a walked directory never hold these: such a glob would
    // match nothing, without a word.
    for (const std::string& Part : Split(Mask, '/'))
      if (Part == "." || Part == "..")
        return "invalid " + Name + " mask '" + Mask +
               "': a glob holding '/' is matched against the paths below each "
               "walked directory, which never hold '" +
               Part + "'";
  }
  // Glob is added before the count so that the limit covers it too. When the count is too high it
  // stays in Out: GlobOption passes a copy of its own for the globs to search, while the lists of
  // exclusions are changed in place.
  Out.push_back(Glob);
  if (PlainMasks(Out) > qvx::QVXKTMaxMasks)
    return "too many masks for " + Name + ": at most " + std::to_string(qvx::QVXKTMaxMasks) +
           (E.Masks.size() > 1 ? " ('" + Glob + "' alone stands for " + std::to_string(E.Masks.size()) + ")" : "");
  return {};
}

void RecordGiven(GrepOptions& O, const char* Setting) {
  // A setting is listed once, however often its option comes. GlobOption needs this helper because
  // one -g value can touch settings other than the one its table entry records.
  if (!O.WasGiven(Setting)) O.Given.push_back(Setting);
}

// One -g: its globs (a ';'-separated list) checked and added to those of
// the -g before it, the first replacing the default "*". A
// glob beginning with '!' excludes instead: it goes to Excludes (the
// setting "exclude"), or with a trailing '/' to ExcludeDirs, as a
// directory's name (the setting "exclude-dir"). The lists must stay as the
// search will split them: at most as many plain masks as it has room for.
std::string GlobOption(GrepOptions& O, const std::string& Name, const std::string& Value) {
  if (Value.empty()) return "option " + Name + " needs a glob, or a ';'-separated list of them";
  // A repeated -g goes on with the list so far: O.Masks is split again, so -g '*.c' -g '*.h' ends
  // with both masks. The first one starts from an empty list, which is how the default drops out.
  // Working on a copy means that a refused glob leaves O.Masks as it was.
  std::vector<std::string> Masks = O.GlobsGiven ? qvx::QVXKTSplitList(O.Masks) : std::vector<std::string>();
  bool Included = false;
  for (const std::string& Glob : qvx::QVXKTSplitList(Value)) {
    std::string Error;
    if (Glob.empty() || Glob[0] != '!') {
      Error = AddGlob(O, Name, Glob, Masks);
      Included = true;
    } else if (Glob.size() > 2 && Glob.back() == '/' && Glob.find('/') == Glob.size() - 1) {
      // In '!vendor/' the only '/' is the last character: find gives 7, which is the size 8 less
      // 1, and substr(1, 6) leaves the bare name vendor. The test for a size above 2 keeps out
      // '!/', which would leave an empty name.
      Error = AddGlob(O, Name, Glob.substr(1, Glob.size() - 2), O.ExcludeDirs, false);
      RecordGiven(O, "exclude-dir");
    } else if (Glob.size() > 2 && Glob.back() == '/') {
      // A path to a directory: everything below it, which is then not walked.
      Error = AddGlob(O, Name, Glob.substr(1) + "**", O.Excludes);
      RecordGiven(O, "exclude");
    } else if (Glob.size() > 1 && Glob.back() != '/') {
      // Only the '!' is taken off: '!*.o' leaves out the names that match *.o, and '!src/gen' is
      // kept as a path glob, since AddGlob allows a '/' here.
      Error = AddGlob(O, Name, Glob.substr(1), O.Excludes);
      RecordGiven(O, "exclude");
    } else {
      // This is where '!' alone and '!/' end up, as they name nothing to leave out.
      Error = "invalid " + Name + " glob '" + Glob + "': '!' must be followed by the glob of the names to leave out";
    }
    if (!Error.empty()) return Error;
  }
  // A value made of '!' globs alone leaves Masks and GlobsGiven untouched, so -g '!*.o' still
  // searches every other name under the default mask, and a later -g '*.c' can still replace that
  // default.
  if (Included) {
    O.Masks = qvx::QVXKTJoinList(Masks);
    O.GlobsGiven = true;
  }
  return {};
}

std::string FileName(const std::string& Name, const std::string& Value, std::string& Out) {
  // An empty name, as from "--save=", must not get through: the parser reads an empty SaveFile,
  // LoadFile or IndexFile as the option not having been given, so the request would be dropped
  // without a word.
  if (Value.empty()) return "option " + Name + " needs a file name";
  Out = Value;
  return {};
}

// An index file named like an option is nearly always an option given
// where the name was forgotten (--index -l ...), and the index made under
// that name would be a surprise; "./-l" says the name is meant.
std::string IndexFileName(const std::string& Name, const std::string& Value, std::string& Out) {
  // The parser hands over the next argument as the value without looking at it, so the test has to
  // stand here. "./-l" begins with a dot and goes on to FileName.
  if (!Value.empty() && Value.front() == '-')
    return "option " + Name + " needs a file name, and '" + Value + "' looks like an option; write " + Name + "=./" +
           Value + " if that is the file meant";
  return FileName(Name, Value, Out);
}

// The words of --attr.
constexpr std::pair<const char*, qvx::TQVXKTFileAttribute> AttributeNames[] = {
    {"readonly", qvx::fmReadOnly}, {"hidden", qvx::fmHidden}, {"system", qvx::fmSystem}, {"archive", qvx::fmArchive}};

// A long option named by a prefix of its name, as getopt_long takes one:
// the one option (or its --no- form) whose names begin so. Several are an
// error naming them all; none, an error that names the nearest spelling
// when one is near.
struct LongMatch {
  // Null when no single option fits, and Error then says why. Otherwise it points into the table
  // given to MatchLongOption, which must outlive it.
  const OptionDef* Def = nullptr;
  // False when the name found is the option's negation: --no-ig is short for --no-ignore and has
  // to switch Ignore off, not on.
  bool On = true;
  std::string Name;  // the whole name, without dashes
  std::string Error;
};

// The edits (insert, delete, replace, swap two neighbours) that turn A
// into B.
size_t EditDistance(std::string_view A, std::string_view B) {
  std::vector<std::vector<size_t>> D(A.size() + 1, std::vector<size_t>(B.size() + 1));
  for (size_t I = 0; I <= A.size(); ++I) D[I][0] = I;
  for (size_t J = 0; J <= B.size(); ++J) D[0][J] = J;
  for (size_t I = 1; I <= A.size(); ++I)
    for (size_t J = 1; J <= B.size(); ++J) {
      // The cheapest of a deletion, an insertion and a replacement; the last costs nothing where
      // the two characters are equal.
      D[I][J] = std::min({D[I - 1][J] + 1, D[I][J - 1] + 1, D[I - 1][J - 1] + (A[I - 1] == B[J - 1] ? 0 : 1)});
      // Swapping two neighbours costs 1 instead of two replacements. For "cuont" against "count"
      // the swapped pair ends at I = 3 and J = 3, and D[3][3] becomes D[1][1] + 1 = 1. The tests
      // for I > 1 and J > 1 keep the indexes of D[I - 2][J - 2] from falling below 0.
      if (I > 1 && J > 1 && A[I - 1] == B[J - 2] && A[I - 2] == B[J - 1])
        D[I][J] = std::min(D[I][J], D[I - 2][J - 2] + 1);
    }
  return D[A.size()][B.size()];
}

// Counts options, not spellings, to tell whether a prefix is ambiguous. "colo" begins both color
// and its alias colour, which are one option, and is accepted; "col" also begins column, so it is
// refused with all three spellings listed.
LongMatch MatchLongOption(const std::vector<OptionDef>& Table, const std::string& Bare) {
  LongMatch M;
  struct Candidate {
    const OptionDef* Def;
    bool On;
    std::string Name;
  };
  // The list is complete before the search starts, because Found keeps pointers to its elements
  // and a later push_back could move them.
  std::vector<Candidate> Names;
  for (const OptionDef& S : Table) {
    Names.push_back({&S, true, S.Long});
    if (S.Alias != nullptr) Names.push_back({&S, true, S.Alias});
    if (S.Negation != nullptr) Names.push_back({&S, false, S.Negation});
  }
  std::vector<const Candidate*> Found;
  std::vector<std::string> Spelt;
  for (const Candidate& C : Names) {
    // An empty Bare, as from "--=x", would be a prefix of every name; it is passed over so that it
    // is reported as unknown, not as ambiguous between all options.
    if (Bare.empty() || C.Name.compare(0, Bare.size(), Bare) != 0) continue;
    // An option and its alias are one option.
    const bool Same =
        std::any_of(Found.begin(), Found.end(), [&C](const Candidate* F) { return F->Def == C.Def && F->On == C.On; });
    if (!Same) Found.push_back(&C);
    // Spelt takes the name even when Found already has its option, so that an ambiguity message
    // shows aliases as well.
    Spelt.push_back("--" + C.Name);
  }
  const size_t Count = Found.size();
  if (Count == 1) {
    // An option's long name comes before its alias in Names, so M.Name is the long name where both
    // fit, and the alias only where the prefix fits that alone, as "reg" fits regexp.
    M.Def = Found[0]->Def, M.On = Found[0]->On, M.Name = Found[0]->Name;
  } else if (Count > 1) {
    M.Error = "option '--" + Bare + "' is ambiguous; possibilities:";
    for (const std::string& S : Spelt) M.Error += " " + S;
  } else {
    M.Error = "unknown option '--" + Bare + "'";
    // The nearest name, when a slip of a key or two away (no name is near
    // a long argument, which is not measured).
    const size_t Most = Bare.size() > 64 ? 0 : Bare.size() < 6 ? 1 : 2;
    // Best starts one above the limit, so a name is taken only at a distance of Most or less, and
    // on a tie the first in table order stays. "cuont" has 5 letters and so a limit of 1; count is
    // at distance 1 and is suggested.
    size_t Best = Most + 1;
    std::string Nearest;
    for (const Candidate& C : Names)
      if (Most > 0)
        if (const size_t D = EditDistance(Bare, C.Name); D < Best) Best = D, Nearest = C.Name;
    if (!Nearest.empty()) M.Error += " (did you mean --" + Nearest + "?)";
  }
  return M;
}

// -i and -s after -S: the last of them decides.
std::string ClearSmartCase(GrepOptions& O, const std::string&, const std::string&) {
  // This runs before the option's Switch sets MatchCase. Without the reset, -S -i would still end
  // in the decision ParseCommandLine makes from the expression, which overwrites MatchCase. In the
  // other order, -i -S, SmartCase is set last and that decision stands.
  O.SmartCase = false;
  return {};
}

// -f FILE: each line an expression of its own, as -e gives one. A blank
// line is passed over: grep reads it as the empty pattern, which every
// line matches, but here the empty expression stands for names alone and
// cannot be joined with others, so it is said rather than searched.
std::string PatternFileOption(GrepOptions& O, const std::string& Name, const std::string& V) {
  const bool Input = V == "-";
  // Standard input is used through the descriptor the process already has, so it is not opened
  // here and must not be closed below either.
  const int Fd = Input ? STDIN_FILENO : ::open(V.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return "cannot read " + Name + " '" + V + "': " + std::strerror(errno);
  std::string Text;
  char Block[64 * 1024];
  int Error = 0;
  for (;;) {
    const ssize_t Got = ::read(Fd, Block, sizeof Block);
    // A read broken off by a signal has delivered nothing and is simply made again; otherwise the
    // signal would be reported as a read error.
    if (Got < 0 && errno == EINTR) continue;
    // errno is saved at once, because close below may change it before the message is put
    // together. A directory is caught here too: it can be opened for reading, but read fails on
    // it.
    if (Got < 0) Error = errno;
    if (Got <= 0) break;
    Text.append(Block, static_cast<size_t>(Got));
  }
  if (!Input) ::close(Fd);
  const std::string Shown = Input ? std::string("standard input") : "'" + V + "'";
  if (Error != 0) return "cannot read " + Name + " " + Shown + ": " + std::strerror(Error);
  if (!Text.empty() && Text.back() == '\n') Text.pop_back();
  size_t Number = 0, Added = 0;
  for (const std::string& Line : Split(Text, '\n')) {
    ++Number;
    if (Line.find_first_not_of(" \t\r") == std::string::npos) {
      if (!Text.empty())
        O.Warnings.push_back(Name + " " + Shown + ": line " + std::to_string(Number) +
                             " is blank and is passed over (in grep an empty line matches every line)");
      continue;
    }
    O.Patterns.push_back(Line);
    ++Added;
  }
  if (Added == 0) return Name + " " + Shown + " holds no expression";
  // Set only once a line was added. From then on the first operand is a PATH and no longer the
  // expression, just as after -e.
  O.ExpressionGiven = true;
  return {};
}

// Whether a letter of Expression's terms is a capital one, for -S: one
// that case folding changes. The operator keywords are no terms; with -F
// every character of the text is one.
bool HoldsCapital(const std::string& Expression, bool Literal) {
  // Goes through the text by whole UTF-8 characters, so that a letter of several bytes is folded
  // as one. Bytes that do not decode are stepped over and never count as a capital.
  auto Capital = [](std::string_view Text) {
    for (size_t I = 0; I < Text.size();) {
      const qvx::TQVXKTUtf8Char C = qvx::QVXKTDecodeUtf8(Text, I);
      if (C.Valid && qvx::QVXKTFoldChar(C.Code) != C.Code) return true;
      I += static_cast<size_t>(C.Length);
    }
    return false;
  };
  // The text of -F, -E and -P is not in the expression language, so it is not split into tokens:
  // with -F 'a AND b' the word AND is text to search for, and its capitals make the search
  // case-sensitive.
  if (Literal) return Capital(Expression);
  for (const qvx::TQVXKTExpressionToken& T : qvx::QVXKTExpressionTokens(Expression))
    if (!T.Text.empty() && Capital(T.Text)) return true;
  return false;
}

// The expressions of -e and -f made one: a file (or a line) is found by
// any of them. With -F each is a line of the one literal text, which -F
// searches as lines joined by OR.
std::string JoinPatterns(GrepOptions& O) {
  // A single expression is taken over unchanged, without parentheses, so that -e '' can still
  // stand for names alone. With none at all O.Expression is left for the first operand to fill.
  if (O.Patterns.size() == 1) O.Expression = O.Patterns.front();
  if (O.Patterns.size() <= 1) return {};
  std::string Joined;
  for (const std::string& P : O.Patterns) {
    if (P.empty()) return "an empty expression cannot be joined with others (-e '' stands for names alone)";
    // The three flags are read here, when all options are known, so -e a -F -e b treats both
    // alike. Under them the expressions are joined by line feeds, at which FixExpression and
    // RegexExpression cut again. Otherwise the parentheses keep each expression whole beside its
    // neighbours: -e 'a AND b' -e c becomes (a AND b) OR (c).
    const bool Lines = O.FixedStrings || O.Regexp || O.PerlRegexp;
    if (!Joined.empty()) Joined += Lines ? "\n" : " OR ";
    Joined += Lines ? P : "(" + P + ")";
  }
  O.Expression = Joined;
  return {};
}

// -t and -T: the type's masks, added as -g adds globs (to Masks) or as
// -g '!GLOB' does (to Excludes). A name that is no type is refused with
// the nearest one, as an unknown option is.
std::string TypeOption(GrepOptions& O, const std::string& Name, const std::string& Value, bool Include) {
  const qvx::TQVXKTFileType* Type = qvx::QVXKTFindFileType(Value);
  if (Type == nullptr) {
    std::string Error = "unknown file type '" + Value + "' for " + Name;
    // A short word allows fewer slips, or almost any type would be near it: 1 below 4 characters,
    // 2 up to 64, and nothing is measured above that.
    const size_t Most = Value.size() > 64 ? 0 : Value.size() < 4 ? 1 : 2;
    size_t Best = Most + 1;
    std::string Nearest;
    for (const qvx::TQVXKTFileType& T : qvx::QVXKTFileTypes())
      if (Most > 0)
        if (const size_t D = EditDistance(Value, T.Name); D < Best) Best = D, Nearest = T.Name;
    if (!Nearest.empty()) Error += " (did you mean " + Nearest + "?)";
    return Error + "; --type-list lists the types";
  }
  // Going through GlobOption makes types and globs one list: -t c -g '*.txt' searches for the
  // masks of both, and whichever comes first replaces the default mask.
  if (Include) return GlobOption(O, Name, qvx::QVXKTJoinList(Type->Masks));
  // Each mask goes to Excludes directly, without a '!', because AddGlob takes the name to leave
  // out and not the form that -g is given.
  for (const std::string& Mask : Type->Masks)
    if (std::string Error = AddGlob(O, Name, Mask, O.Excludes); !Error.empty()) return Error;
  return {};
}

// --sort and --sortr: the order of each directory's entries.
std::string SortOption(GrepOptions& O, const std::string& Name, const std::string& Value, bool Reverse) {
  constexpr std::pair<const char*, qvx::TListingOrder> Keys[] = {{"path", qvx::TListingOrder::Name},
                                                                 {"none", qvx::TListingOrder::Name},
                                                                 {"modified", qvx::TListingOrder::Modified},
                                                                 {"size", qvx::TListingOrder::Size}};
  for (const auto& [Key, Order] : Keys)
    if (Value == Key) {
      // Order and direction are set together, so the last of --sort and --sortr decides both:
      // --sortr size --sort path ends by name and not reversed.
      O.Order = Order;
      O.ReverseOrder = Reverse;
      return {};
    }
  return "invalid " + Name + " value '" + Value + "': expected path, modified or size";
}

// The text of the date bounds, which their six options share.
constexpr const char* DateHelp =
    "date bounds in local time, both ends included: YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS[.mmm]; creation is the "
    "birth time where the file system keeps one, else the status-change time";

#ifdef QVXGREP_HAS_BUILDER
// Both forms must be string literals, because the macro stands right after a literal in the help
// of --builder and the two are joined when compiled. The other form begins with a line feed, which
// WrapHelp takes as an order to start a new line.
#define QVXGREP_BUILDER_REMARK ""
#else
#define QVXGREP_BUILDER_REMARK "\n(not available in this build: it was made without Qt)"
#endif

// The order of the entries is the order in which the help and the Markdown table show them within
// a section. Entries with an equal Help are merged only when they are neighbours. A new option
// needs nothing but an entry here to be parsed, abbreviated, suggested and listed; the rules on
// what it may be combined with are in CheckCombination.
std::vector<OptionDef> MakeOptionTable() {
  using S = HelpSection;
  std::vector<OptionDef> T = {
      {.Long = "expression",
       .Short = 'e',
       .ValueName = "EXPR",
       .Section = S::Matching,
       .Help = "the search expression, given as an option: for one that begins with '-', and with --load in "
               "place of the stored one; every operand is then a PATH. Given more than once (and with -f), "
               "a file or line is found by any of them: they are joined with OR",
       .Apply =
           [](GrepOptions& O, const std::string&, const std::string& V) {
             O.Patterns.push_back(V);
             // Set even when V is empty, so that -e '' is not taken for a missing expression.
             O.ExpressionGiven = true;
             return std::string();
           }},
      {.Long = "fixed-strings",
       .Short = 'F',
       .Section = S::Matching,
       .Help = "EXPRESSION is literal text, searched as written: quotes, operators, keywords, parentheses, "
               "backslashes, * and ? and a leading '-' stand for themselves; each line of it is one text, "
               "and a line holding any of them is found",
       .Switch = &GrepOptions::FixedStrings},
      // Regular expressions as the whole expression.
      // grep's long names; --regexp (which grep spells for -e) and --pcre
      // are taken too, and being flags they refuse a value.
      {.Long = "extended-regexp",
       .Short = 'E',
       .Section = S::Matching,
       .Help = "EXPRESSION is a regular expression (RE2's syntax, as grep -E's: k[mz]alloc, ^#include, err(or)?), "
               "the /.../ term of the expression language; each line of it, and each -e, is one, and a line "
               "matching any of them is found. A match never crosses a line end; back-references and "
               "look-around need -P",
       .Switch = &GrepOptions::Regexp,
       .Alias = "regexp"},
      {.Long = "perl-regexp",
       .Short = 'P',
       .Section = S::Matching,
       .Help = "as -E, in Perl's syntax (PCRE2, with look-around and back-references): the /.../p term. A "
               "pattern that backtracks without end on some line stops at a match limit with an error",
       .Switch = &GrepOptions::PerlRegexp,
       .Alias = "pcre"},
      {.Long = "ignore-case",
       .Short = 'i',
       .Section = S::Matching,
       .Help = "letters match in either case (the default)",
       .Apply = ClearSmartCase,
       .Switch = &GrepOptions::MatchCase,
       .SwitchTo = false,
       .Setting = "case-sensitive"},
      {.Long = "case-sensitive",
       .Short = 's',
       .Section = S::Matching,
       .Help = "letters must match in case",
       .Apply = ClearSmartCase,
       .Switch = &GrepOptions::MatchCase,
       .Alias = "match-case"},
      {.Long = "whole-words",
       .Short = 'w',
       .Section = S::Matching,
       .Help = "terms match only as whole words",
       .Switch = &GrepOptions::WholeWords,
       .Negation = "no-whole-words"},
      {.Long = "line-regexp",
       .Short = 'x',
       .Section = S::Matching,
       .Help = "a hit counts only where it is a whole line, from its start to its end ('\\r' before the line "
               "feed is part of it, as for grep -x); with AND, OR and NOT every term's hit must be one",
       .Switch = &GrepOptions::WholeLines},
      {.Long = "near",
       .ValueName = "N",
       .Section = S::Matching,
       .Help = "NEAR distance in bytes (default 50)",
       .Apply =
           [](GrepOptions& O, const std::string& Name, const std::string& V) {
             auto N = ParseCount(V, INT32_MAX);
             if (!N) return "invalid " + Name + " value '" + V + "': expected a distance in bytes from 0 to 2147483647";
             // The bound given to ParseCount is that of the int32_t stored here, so the cast loses
             // nothing.
             O.Near = static_cast<int32_t>(*N);
             return std::string();
           }},

      // The everyday line flags of grep and rg.
      {.Long = "file",
       .Short = 'f',
       .ValueName = "FILE",
       .Section = S::Matching,
       .Help = "read expressions from FILE, one a line, each searched as if given with -e (- is standard "
               "input); a blank line is passed over with a warning",
       .Apply = PatternFileOption},
      {.Long = "smart-case",
       .Short = 'S',
       .Section = S::Matching,
       .Help = "letters match in either case unless the expression holds a capital letter (the words AND, OR, "
               "NOT and NEAR do not count); a later -i or -s wins",
       .Apply =
           [](GrepOptions& O, const std::string&, const std::string&) {
             // Only noted at this point, because the expression may be an operand still to come;
             // ParseCommandLine sets MatchCase from it once everything is read.
             O.SmartCase = true;
             return std::string();
           },
       .Setting = "case-sensitive"},
      {.Long = "invert-match",
       .Short = 'v',
       .Section = S::Matching,
       .Help = "select the lines the expression does not hold for, each line judged on its own as with "
               "--per-line; a file is found when it has such a line (-l lists those files, -c counts the "
               "lines)",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Invert},
      {.Long = "max-count",
       .Short = 'm',
       .ValueName = "N",
       .Section = S::Matching,
       .Help = "stop reading a file after its N-th selected line (the context after it is still printed); "
               "-c counts at most N; -m 0 searches nothing and exits 1",
       .FileSearchOnly = true,
       .Apply =
           [](GrepOptions& O, const std::string& Name, const std::string& V) {
             auto N = ParseCount(V, INT64_MAX);
             if (!N)
               return "invalid " + Name + " value '" + V +
                      "': expected a number of lines from 0 to 9223372036854775807";
             // 0 is stored like any other count, as -m 0 has a meaning of its own, and a later -m
             // replaces the number.
             O.MaxCount = *N;
             return std::string();
           }},
      {.Long = "byte-offset",
       .Short = 'b',
       .Section = S::Output,
       .Help = "put the byte offset of each line, counted from 0, before it (with -o, that of each hit)",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::ByteOffset},
      {.Long = "column",
       .Section = S::Output,
       .Help = "put the column of each matching line's first hit, in bytes from 1, before it (with -o, that "
               "of each hit); implies -n",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Column},
      {.Long = "stats",
       .Section = S::Output,
       .Help = "after the output, print rg's statistics: the matches and matched lines shown, the files found, the "
               "bytes printed and the seconds taken",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Stats},

      {.Long = "glob",
       .Short = 'g',
       .ValueName = "GLOB",
       .Section = S::FileSearch,
       .Help = "search only files whose names match GLOB (default *), in a walked directory; repeat it, or "
               "give a ';'-separated list, for more: * stands for any run of characters, ? for one, [ch] for "
               "one of those, {c,h} for either text; letters match in either case; *.* matches every name; "
               "!GLOB leaves out the files and directories whose names match, !GLOB/ the directories only; a "
               "glob holding '/' matches the path below the walked directory instead (src/**/*.c, !vendor/**; "
               "** spans directories, letters match in their case); a file named as a PATH is searched whatever "
               "its name",
       .FileSearchOnly = true,
       .Apply = GlobOption,
       .Alias = "masks"},
      {.Long = "recurse",
       .Short = 'r',
       .Section = S::FileSearch,
       .Help = "walk subdirectories (the default)",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::NoRecurse,
       .SwitchTo = false},
      {.Long = "no-recurse",
       .Section = S::FileSearch,
       .Help = "do not walk subdirectories: search only the entries of each directory named",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::NoRecurse,
       .Setting = "recurse"},
      {.Long = "exclude-dir",
       .ValueName = "GLOB",
       .Section = S::FileSearch,
       .Help = "do not walk the directories whose names match GLOB (nor list them as entries); repeat it, or "
               "give a ';'-separated list, for more; -g '!GLOB/' does the same",
       .FileSearchOnly = true,
       .Apply =
           [](GrepOptions& O, const std::string& Name, const std::string& V) {
             if (V.empty()) return "option " + Name + " needs a glob, or a ';'-separated list of them";
             for (const std::string& Glob : qvx::QVXKTSplitList(V))
               if (std::string Error = AddGlob(O, Name, Glob, O.ExcludeDirs, false); !Error.empty()) return Error;
             return std::string();
           }},
      {.Long = "max-depth",
       .ValueName = "N",
       .Section = S::FileSearch,
       .Help = "walk at most N levels below each directory named: 0 searches nothing in it, 1 only its own "
               "entries (--no-recurse searches one level too)",
       .FileSearchOnly = true,
       .Apply =
           [](GrepOptions& O, const std::string& Name, const std::string& V) {
             auto N = ParseCount(V, INT32_MAX);
             if (!N) return "invalid " + Name + " value '" + V + "': expected a number of levels from 0 to 2147483647";
             O.MaxDepth = static_cast<int32_t>(*N);
             return std::string();
           }},
      {.Long = "ignore",
       .Section = S::FileSearch,
       .Help = "leave out what the ignore files of the tree ignore (.gitignore inside a git repository, .ignore "
               "anywhere, .git/info/exclude), and .git, in a walked directory (the default); a file named as a "
               "PATH is searched all the same",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Ignore,
       .Negation = "no-ignore"},
      {.Long = "hidden",
       .Section = S::FileSearch,
       .Help = "search hidden files and walk hidden directories, those whose names begin with '.', as grep does "
               "(the default)",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Hidden,
       .Negation = "no-hidden"},
      {.Long = "binary",
       .Section = S::FileSearch,
       .Help = "search binary files too",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Binary},
      {.Long = "no-binary",
       .Short = 'I',
       .Section = S::FileSearch,
       .Help = "pass over binary files, those with a NUL byte in their first 64 KiB (the default, as rg's); only "
               "the first 64 KiB of such a file are read; a file named as a PATH is searched all the same",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Binary,
       .SwitchTo = false,
       .Setting = "binary"},
      {.Long = "encoding",
       .ValueName = "LABEL",
       .Section = S::FileSearch,
       .Help = "read every file as LABEL, a label iconv knows (latin1, windows-1252, koi8-r, shift_jis, gb18030, "
               "utf-16le, ...), decoded to UTF-8 before it is searched; a byte-order mark of UTF-8 or UTF-16 "
               "still wins. auto: per file, a byte-order mark, else UTF-8 where the first 64 KiB are valid UTF-8, "
               "else the detector's guess from them, else Latin-1. none: the bytes as they are, marks too. "
               "Without it, a file with a byte-order mark is decoded and any other searched as it is",
       .FileSearchOnly = true,
       .Apply =
           [](GrepOptions& O, const std::string& Name, const std::string& V) {
             try {
               // The label is tried while the options are read, so that an unknown one is refused
               // before the search begins. The exception's own text gives way to a message that
               // names the option, and O.Encoding is set only after the check has passed.
               qvx::QVXKTCheckEncoding(V);
             } catch (const std::exception&) {
               return "unknown " + Name + " label '" + V +
                      "': expected a label iconv knows (utf-8, utf-16le, latin1, "
                      "windows-1252, koi8-r, shift_jis, gb18030, ...), auto or none";
             }
             O.Encoding = V;
             return std::string();
           }},
      {.Long = "min-size",
       .ValueName = "N",
       .Section = S::FileSearch,
       .Help = "smallest size in bytes (0: none)",
       .FileSearchOnly = true,
       .Apply = [](GrepOptions& O, const std::string& Name,
                   const std::string& V) { return SizeOption(Name, V, O.MinSize); }},
      {.Long = "max-size",
       .ValueName = "N",
       .Section = S::FileSearch,
       .Help = "largest size in bytes (0: none)",
       .FileSearchOnly = true,
       .Apply = [](GrepOptions& O, const std::string& Name,
                   const std::string& V) { return SizeOption(Name, V, O.MaxSize); }},
      {.Long = "attr",
       .ValueName = "LIST",
       .Section = S::FileSearch,
       .Help = "required attributes, ','-separated: readonly (the owner may not write it), hidden (the name "
               "begins with a dot), system (neither a file nor a directory), archive (a regular file)",
       .FileSearchOnly = true,
       .Apply =
           [](GrepOptions& O, const std::string& Name, const std::string& V) {
             std::set<std::string_view> Allowed;
             for (const auto& [Word, Attribute] : AttributeNames) Allowed.insert(Word);
             std::vector<std::string> Words;
             std::string Error = CheckList(Name, V, Allowed, Words);
             // Cleared at each --attr, so the last list replaces the earlier ones: --attr hidden
             // --attr readonly asks for readonly alone. The names are already checked at this
             // point, and a list with an unknown word ends in Error whatever was included before
             // it.
             O.Attributes = {};
             for (const std::string& W : Words)
               for (const auto& [Word, Attribute] : AttributeNames)
                 if (W == Word) O.Attributes.Include(Attribute);
             return Error;
           }},
  };
  std::vector<OptionDef> Selection = {
      {.Long = "include",
       .ValueName = "GLOB",
       .Section = S::FileSearch,
       .Help = "grep's name for -g GLOB: search only files whose names (or, for a glob holding '/', paths) match "
               "GLOB; several add up",
       .FileSearchOnly = true,
       .Apply = GlobOption,
       .Setting = "glob"},
      {.Long = "exclude",
       .ValueName = "GLOB",
       .Section = S::FileSearch,
       .Help = "grep's name for -g '!GLOB': leave out the files and directories whose names (or paths) match GLOB, "
               "whatever --include says; a file named as a PATH is searched all the same",
       .FileSearchOnly = true,
       .Apply =
           [](GrepOptions& O, const std::string& Name, const std::string& V) {
             // Unlike GlobOption, this takes each item as the glob to leave out, so a leading '!'
             // has no special meaning here and is not stripped.
             if (V.empty()) return "option " + Name + " needs a glob, or a ';'-separated list of them";
             for (const std::string& Glob : qvx::QVXKTSplitList(V))
               if (std::string Error = AddGlob(O, Name, Glob, O.Excludes); !Error.empty()) return Error;
             return std::string();
           }},
      {.Long = "type",
       .Short = 't',
       .ValueName = "TYPE",
       .Section = S::FileSearch,
       .Help = "search only files of TYPE (--type-list lists them: c, cpp, py, js, md, ...); several -t: files of "
               "any of them, and of any -g GLOB",
       .FileSearchOnly = true,
       .Apply = [](GrepOptions& O, const std::string& Name,
                   const std::string& V) { return TypeOption(O, Name, V, true); },
       .Setting = "glob"},
      {.Long = "type-not",
       .Short = 'T',
       .ValueName = "TYPE",
       .Section = S::FileSearch,
       .Help = "leave out files of TYPE",
       .FileSearchOnly = true,
       .Apply = [](GrepOptions& O, const std::string& Name,
                   const std::string& V) { return TypeOption(O, Name, V, false); },
       .Setting = "exclude"},
      {.Long = "type-list",
       .Section = S::FileSearch,
       .Help = "print the file types -t knows, each with its globs, and exit",
       .Mode = RunMode::TypeList},
      {.Long = "follow",
       .Section = S::FileSearch,
       .Help = "follow symbolic links inside walked directories, to files and to directories (a link that leads "
               "back to a directory being walked is reported and not entered); without it they are passed over, "
               "as grep -r does; a link named as a PATH is always followed",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::FollowLinks,
       .Negation = "no-follow"},
      {.Long = "files",
       .Section = S::FileSearch,
       .Help = "print the path of every file the search would read (after globs, types, ignore files, hidden, "
               "size and date filters), without reading any; every operand is then a PATH",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::ListFiles},
      {.Long = "sort",
       .ValueName = "KEY",
       .Section = S::FileSearch,
       .Help = "the order of the entries within each directory: path (by name, the default), modified (oldest "
               "first) or size (smallest first); a directory's files still come before what its subdirectories "
               "hold, which are walked in the same order",
       .FileSearchOnly = true,
       .Apply = [](GrepOptions& O, const std::string& Name,
                   const std::string& V) { return SortOption(O, Name, V, false); },
       .Setting = "sort"},
      {.Long = "sortr",
       .ValueName = "KEY",
       .Section = S::FileSearch,
       .Help = "as --sort, the other way round",
       .FileSearchOnly = true,
       .Apply = [](GrepOptions& O, const std::string& Name,
                   const std::string& V) { return SortOption(O, Name, V, true); },
       .Setting = "sort"},
      {.Long = "no-config",
       .Section = S::FileSearch,
       .Help = "do not read the defaults file QVXGREP_CONFIG_PATH names (one option a line, read before the "
               "command line's)",
       .Switch = &GrepOptions::NoConfig},
  };
  // The full table is T, then Selection, then the date bounds, then Rest. The options of the file
  // search section are spread over all four, and this sequence is the one the help prints.
  T.insert(T.end(), Selection.begin(), Selection.end());
  // Makes one option per bound, all with the same Help and one after another, which is what lets
  // the help list them as a group above a single text. Each lambda keeps its own copy of Check and
  // so writes its own slot of O.Dates.
  for (const qvx::TQVXKTDateBoundInfo& B : qvx::QVXKTDateBounds)
    T.push_back({.Long = B.Stem,
                 .ValueName = "T",
                 .Section = S::FileSearch,
                 .Help = DateHelp,
                 .FileSearchOnly = true,
                 .Apply = [Check = B.Check](GrepOptions& O, const std::string& Name, const std::string& V) {
                   return DateOption(Name, V, O.Dates[Check]);
                 }});
  std::vector<OptionDef> Rest = {
      {.Long = "files-with-matches",
       .Short = 'l',
       .Section = S::Output,
       .Help = "print only the path of each file found, not its lines",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::FilesWithMatches},
      {.Long = "files-without-match",
       .Short = 'L',
       .Section = S::Output,
       .Help = "print only the path of each file searched that the expression does not hold for (not with "
               "--per-line or -v yet); the exit status is 0 when one is printed",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::FilesWithoutMatch},
      {.Long = "per-line",
       .Section = S::Matching,
       .Help = "evaluate the expression on each line on its own, and print the lines it holds for: "
               "'ERROR AND db01 AND NOT retry' finds the lines that hold ERROR and db01 but not retry; "
               "a file is found when one of its lines is",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::PerLine,
       .Negation = "no-per-line"},
      {.Long = "line-number",
       .Short = 'n',
       .Section = S::Output,
       .Help = "put each line's number, counted from 1, before it",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::LineNumbers},
      {.Long = "with-filename",
       .Short = 'H',
       .Section = S::Output,
       .Help = "put the path before each line (the default, unless the only PATH is one file or standard input)",
       .FileSearchOnly = true,
       .Apply =
           [](GrepOptions& O, const std::string&, const std::string&) {
             O.WithFileName = true;
             return std::string();
           }},
      {.Long = "no-filename",
       .Section = S::Output,
       .Help = "print the lines without the path",
       .FileSearchOnly = true,
       .Apply =
           [](GrepOptions& O, const std::string&, const std::string&) {
             // The last of -H and --no-filename given decides. Both are recorded under one
             // setting, as they change the same value.
             O.WithFileName = false;
             return std::string();
           },
       .Setting = "with-filename"},
      {.Long = "count",
       .Short = 'c',
       .Section = S::Output,
       .Help = "print the number of matching lines of each file found instead of the lines",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Count},
      {.Long = "only-matching",
       .Short = 'o',
       .Section = S::Output,
       .Help = "print each hit alone on a line of its own: the bytes it matched in the file",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::OnlyMatching},
      {.Long = "after-context",
       .Short = 'A',
       .ValueName = "N",
       .Section = S::Output,
       .Help = "print N lines after each matching line; -- separates groups that do not touch",
       .FileSearchOnly = true,
       .Apply = [](GrepOptions& O, const std::string& Name,
                   const std::string& V) { return ContextOption(Name, V, {&O.After}); }},
      {.Long = "before-context",
       .Short = 'B',
       .ValueName = "N",
       .Section = S::Output,
       .Help = "print N lines before each matching line",
       .FileSearchOnly = true,
       .Apply = [](GrepOptions& O, const std::string& Name,
                   const std::string& V) { return ContextOption(Name, V, {&O.Before}); }},
      {.Long = "context",
       .Short = 'C',
       .ValueName = "N",
       .Section = S::Output,
       .Help = "print N lines before and after each matching line",
       .FileSearchOnly = true,
       .Apply =
           [](GrepOptions& O, const std::string& Name, const std::string& V) {
             return ContextOption(Name, V, {&O.Before, &O.After});
           }},
      {.Long = "color",
       .ValueName = "WHEN",
       .ImplicitValue = "auto",
       .Section = S::Output,
       .Help = "colour the output: never (the default), always, or auto (when standard output is a terminal and "
               "NO_COLOR is not set; --color alone means auto); paths magenta, hits bold red",
       .FileSearchOnly = true,
       .Apply =
           [](GrepOptions& O, const std::string& Name, const std::string& V) {
             const std::pair<const char*, ColorChoice> Choices[] = {
                 {"never", ColorChoice::Never}, {"always", ColorChoice::Always}, {"auto", ColorChoice::Auto}};
             for (const auto& [Word, Choice] : Choices)
               if (V == Word) {
                 // An unknown word leaves O.Color as it was. "auto" is stored as such; whether the
                 // output is a terminal is not looked at here.
                 O.Color = Choice;
                 return std::string();
               }
             return "invalid " + Name + " value '" + V + "': expected never, always or auto";
           },
       .Alias = "colour"},
      {.Long = "quiet",
       .Short = 'q',
       .Section = S::Output,
       .Help = "print nothing: the exit status is the answer; the search stops at the first file found",
       .Switch = &GrepOptions::Quiet},
      {.Long = "null",
       .Short = '0',
       .Section = S::Output,
       .Help = "end each path printed with a NUL byte: instead of the line feed where only paths are printed "
               "(for xargs -0), instead of ':' before a line",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Null},
      {.Long = "line-buffered",
       .Section = S::Output,
       .Help = "write each line out as soon as it is made, also to a pipe or a file (a terminal always gets "
               "them so): for a search of a growing input, tail -f log | qvxgrep --line-buffered ERR | ...",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::LineBuffered},
      {.Long = "fields",
       .ValueName = "LIST",
       .Section = S::Output,
       .Help = "print these fields of each entry, tab-separated, instead of the path: dir, name, attr, size, "
               "created, accessed, modified (dates in local time as YYYY-MM-DDTHH:MM:SS, two-second steps, empty "
               "before 1980; attr as letters: r read-only, a archive, s system, d directory, h hidden)",
       .FileSearchOnly = true,
       .Apply =
           [](GrepOptions& O, const std::string& Name, const std::string& V) {
             std::set<std::string_view> Allowed;
             for (EntryField F : AllEntryFields()) Allowed.insert(EntryFieldName(F));
             // CheckList has replaced O.Fields, so only the list of this option is searched for
             // doubles. For "name,size,name" the find at I = 2 looks through the two fields before
             // it and meets name at 0, which is an error. When CheckList has already failed, the
             // loop is not entered and its message stands.
             std::string Error = CheckList(Name, V, Allowed, O.Fields);
             // A field twice would give a JSON object one key twice.
             for (size_t I = 0; Error.empty() && I < O.Fields.size(); ++I)
               if (std::find(O.Fields.begin(), O.Fields.begin() + I, O.Fields[I]) != O.Fields.begin() + I)
                 Error = "invalid " + Name + " list: field '" + O.Fields[I] + "' given twice";
             return Error;
           }},
      {.Long = "json",
       .Section = S::Output,
       .Help =
           "one JSON object per entry (JSON Lines): \"path\", the fields of --fields (or all of them), and "
           "\"hits\" (term, offset, line, column, text, line_text, line_column); a text not valid UTF-8 is {\"bytes\":\"BASE64\"}, a date "
           "has milliseconds and its UTC offset, or is null",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Json,
       .Negation = "no-json"},
      {.Long = "progress",
       .Section = S::FileSearch,
       .Help = "progress on standard error while searching: one live line on a terminal, else a line a second",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Progress,
       .Negation = "no-progress"},
      {.Long = "threaded",
       .Section = S::FileSearch,
       .Help = "start the search through the worker thread and run the message loop until it ends",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::Threaded,
       .Negation = "no-threaded"},
      {.Long = "threads",
       .Short = 'j',
       .ValueName = "N",
       .Section = S::FileSearch,
       .Help = "test the files' content on N threads (default: two more than the cores the process may use, as "
               "its CPU affinity and cgroup CPU quota allow, and at most 8; -j1 tests them one by one, on the "
               "walk's own thread); the output is the same whatever N",
       .Apply =
           [](GrepOptions& O, const std::string& Name, const std::string& V) {
             // ParseCount covers the upper bound and the form only; 0 is a valid count to it, so
             // the lower bound of 1 needs the test that follows.
             auto N = ParseCount(V, MaxThreads);
             if (!N || *N < 1)
               return "invalid " + Name + " value '" + V + "': expected a number of threads from 1 to " +
                      std::to_string(MaxThreads);
             O.Threads = static_cast<int32_t>(*N);
             return std::string();
           }},
      {.Long = "builder",
       .Section = S::FileSearch,
       .Help = "open the visual builder on EXPRESSION (and -s, -w, --near) first, then search with what it "
               "confirms; Cancel exits 1 without searching" QVXGREP_BUILDER_REMARK,
       .Switch = &GrepOptions::Builder},
      {.Long = "save",
       .ValueName = "FILE",
       .Section = S::FileSearch,
       .Help = "write the search's settings to FILE as a text form, then search; its directories are kept as "
               "absolute paths",
       .Apply = [](GrepOptions& O, const std::string& Name,
                   const std::string& V) { return FileName(Name, V, O.SaveFile); }},
      {.Long = "load",
       .ValueName = "FILE",
       .Section = S::FileSearch,
       .Help = "read the search's settings from FILE and search, options given on the command line winning: "
               "-e EXPR replaces the stored expression, PATHs the stored directories",
       .Apply = [](GrepOptions& O, const std::string& Name,
                   const std::string& V) { return FileName(Name, V, O.LoadFile); }},

      {.Long = "index",
       .ValueName = "FILE",
       .Section = S::FileSearch,
       .Help = "search through the index in FILE (made when missing), brought up to date for the PATHs first: a "
               "file unchanged since it was indexed that lacks the expression's trigrams is not opened; the "
               "output is exactly that of the search without it. The index holds what its first refresh (or "
               "search) walked, with that walk's globs and filters; a search with other globs or filters, or of "
               "a subfolder, goes through it and leaves it whole, and a refresh with wider ones widens it. An "
               "index that cannot be written is searched through as it stands, with a warning",
       .FileSearchOnly = true,
       .Apply = [](GrepOptions& O, const std::string& Name,
                   const std::string& V) { return IndexFileName(Name, V, O.IndexFile); }},
      {.Long = "indexed",
       .Section = S::FileSearch,
       .Help = "--index at the default place for the one directory searched: a file in "
               "$XDG_CACHE_HOME/qvxsearch/ (~/.cache/qvxsearch/) named after the directory's absolute path",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::IndexDefault},
      {.Long = "index-refresh-only",
       .Section = S::FileSearch,
       .Help = "bring the --index up to date for the PATHs and search nothing; every operand is a PATH",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::IndexRefreshOnly},
      {.Long = "no-index-refresh",
       .Section = S::FileSearch,
       .Help = "search through the --index as it stands, which must exist: new and changed files are not read "
               "into it first; the "
               "walk still looks at every file, and one that is not in the index or whose size, times or inode "
               "differ from what it recorded is searched as without an index, so the output stays the same",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::NoIndexRefresh},
      {.Long = "index-rebuild",
       .Section = S::FileSearch,
       .Help = "throw the --index's content away (a damaged index's file is replaced) and build it anew; a "
               "file that is no index (a text, another program's database) is refused and left as it is",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::IndexRebuild},
      {.Long = "index-watch",
       .Section = S::FileSearch,
       .Help = "have Watchman watch the PATHs' tree for the --index (starting its server when none runs: a "
               "daemon that outlives qvxgrep) and record its clock at each refresh; a later search through the "
               "index, with this option or without it, then asks Watchman what changed instead of walking the "
               "tree, and walks as before wherever Watchman cannot vouch for the tree (--progress says why)",
       .FileSearchOnly = true,
       .Switch = &GrepOptions::IndexWatch},

      {.Long = "text",
       .ValueName = "STRING",
       .Section = S::Text,
       .Help = "evaluate EXPRESSION against STRING",
       .Mode = RunMode::Text,
       .Apply =
           [](GrepOptions& O, const std::string&, const std::string& V) {
             // Mode, not O.Text, tells that a text was given, so --text '' evaluates the
             // expression against the empty text.
             O.Text = V;
             return std::string();
           }},
      {.Long = "stdin",
       .Section = S::Text,
       .Help = "search standard input, as the PATH - does",
       .Switch = &GrepOptions::StdinOption},
      {.Long = "detail",
       .Section = S::Text,
       .Help = "with --text, or with standard input as the only PATH (-, --stdin, or no PATH with input "
               "from a pipe or a file): print the result and every hit as one JSON object",
       .Switch = &GrepOptions::Detail},
      {.Long = "code",
       .Section = S::Text,
       .Help = "print the compiled code of EXPRESSION and exit: values separated by one blank, integers in "
               "decimal, strings as JSON strings (without -s the expression is upper-cased first)",
       .Mode = RunMode::Code},
      {.Long = "check", .Section = S::Text, .Help = "only compile EXPRESSION", .Mode = RunMode::Check},

      {.Long = "help", .Short = 'h', .Help = "show this help and exit", .Mode = RunMode::Help},
      {.Long = "version", .Help = "show the version and exit", .Mode = RunMode::Version},
  };
  T.insert(T.end(), Rest.begin(), Rest.end());
  return T;
}

#undef QVXGREP_BUILDER_REMARK

// What an option does beyond its value: the mode it chooses, refused when
// another option chose another one. Help and Version act at once.
std::string ChooseMode(GrepOptions& O, RunMode Mode, const std::string& Name) {
  // RunMode::Files asks for no mode of its own, so an option carrying it leaves a mode chosen
  // earlier alone.
  if (Mode == RunMode::Files) return {};
  // These three win over a mode chosen before: --check --help shows the help, and ParseCommandLine
  // reads no further once one of them is set. Among the other modes only a repeat of the same one
  // is allowed, so --code --check is refused with both names.
  const bool Acting = Mode == RunMode::Help || Mode == RunMode::Version || Mode == RunMode::TypeList;
  if (!Acting && O.Mode != RunMode::Files && O.Mode != Mode)
    return "options " + ModeOptionName(O.Mode) + " and " + Name + " cannot be used together";
  O.Mode = Mode;
  return {};
}

// What no mode but the file search can use, once all options are read.
std::string CheckCombination(const GrepOptions& O) {
  // Runs once the operands are parted and --detail may have changed the mode, so it sees the final
  // Mode and Paths. It returns at the first rule broken, and the order of the tests decides which
  // message is given where several apply.
  const bool TextMode = O.Mode != RunMode::Files;
  if (O.Detail && O.Mode != RunMode::Text && O.Mode != RunMode::Stdin)
    return "option --detail needs --text, or standard input as the only PATH";
  // The names were noted as the options were applied, so the message shows the first one in the
  // form given, -l or --files-with-matches, with a shortened name completed.
  if (TextMode && !O.FileSearchOptionsGiven.empty())
    return "option " + O.FileSearchOptionsGiven.front() + " applies to searching files; it cannot be used with " +
           ModeOptionName(O.Mode);
  if (O.Mode == RunMode::Text || O.Mode == RunMode::Code || O.Mode == RunMode::Check) {
    // Tested before Paths, because --stdin has by now put "-" there and the message should name
    // the option that was typed, not an argument that was not.
    if (O.StdinOption) return "options " + ModeOptionName(O.Mode) + " and --stdin cannot be used together";
    if (!O.Paths.empty())
      return "unexpected argument '" + O.Paths.front() + "': " + ModeOptionName(O.Mode) + " takes EXPRESSION only";
  }
  // The expression can be lacking here with --load, --index-refresh-only or --files, where no
  // operand is taken for it. The rewriting for -F needs the text itself, so it has to come from -e
  // or -f in these cases.
  if (O.FixedStrings && !O.ExpressionGiven) return "option -F needs EXPRESSION (with --load, give it with -e)";
  // Each flag adds 0 or 1, so the sum is the number of kinds chosen. The message is pieced
  // together from those that are set: "-F and -P", "-E and -P", or "-F and -E and -P" for all
  // three.
  if (O.FixedStrings + O.Regexp + O.PerlRegexp > 1)
    return std::string("options ") + (O.FixedStrings ? "-F and " : "") + (O.Regexp ? "-E" : "") +
           (O.Regexp && O.PerlRegexp ? " and " : "") + (O.PerlRegexp ? "-P" : "") +
           " cannot be used together: EXPRESSION is one kind of pattern";
  if ((O.Regexp || O.PerlRegexp) && !O.ExpressionGiven)
    return std::string("option ") + (O.Regexp ? "-E" : "-P") + " needs EXPRESSION (with --load, give it with -e)";
  // ParseCommandLine sets ExpressionGiven for --files itself, but only after this check. True here
  // therefore means that -e or -f was given, as an operand is not taken for the expression with
  // --files.
  if (O.ListFiles && (O.ExpressionGiven || !O.LoadFile.empty()))
    return "option --files lists the files without searching them: it takes no expression (every operand is a PATH)";
  if (O.ListFiles && (O.Count || O.FilesWithoutMatch || O.Json))
    return std::string("options --files and ") +
           (O.Count               ? "-c"
            : O.FilesWithoutMatch ? "-L"
                                  : "--json") +
           " cannot be used together";
  if (O.PerLine && O.FilesWithoutMatch) return "options --per-line and -L cannot be used together yet";
  if (O.Invert && O.FilesWithoutMatch) return "options -v and -L cannot be used together yet";
  // The decision needs the expression's own letters, and those of a stored one are not at hand
  // while the command line is read.
  if (O.SmartCase && !O.ExpressionGiven) return "option -S decides from the expression: with --load, give it with -e";
  if (O.IndexDefault && !O.IndexFile.empty()) return "options --index and --indexed cannot be used together";
  // Either form of naming an index is enough, --index FILE or --indexed. Where several of the
  // three options are given without one, the message names only the first in the order tested.
  if ((O.IndexRefreshOnly || O.NoIndexRefresh || O.IndexRebuild) && O.IndexFile.empty() && !O.IndexDefault)
    return std::string("option --") +
           (O.IndexRefreshOnly ? "index-refresh-only"
            : O.NoIndexRefresh ? "no-index-refresh"
                               : "index-rebuild") +
           " needs --index FILE (or --indexed)";
  if (O.IndexWatch && O.IndexFile.empty() && !O.IndexDefault)
    return "option --index-watch needs --index FILE (or --indexed)";
  // Searching the index as it stands contradicts both bringing it up to date and building it anew,
  // so neither may come with it.
  if (O.NoIndexRefresh && (O.IndexRefreshOnly || O.IndexRebuild))
    return std::string("options --no-index-refresh and --") +
           (O.IndexRefreshOnly ? "index-refresh-only" : "index-rebuild") + " cannot be used together";
  // The search takes its directories as one ';'-separated list and has no
  // way to quote a ';', so such a name would be searched as two others.
  for (const std::string& Path : O.Paths)
    if (qvx::QVXKTSplitList(Path).size() != 1)
      return "cannot search '" + Path + "': a path holding ';' is not supported";
  return {};
}

// -F: each line of the expression becomes the literal term that reads back
// as its text, * and ? and backslashes included, and several lines are
// joined with OR, as grep -F takes one string per line.
std::string FixExpression(GrepOptions& O) {
  std::string Expression;
  size_t From = 0;
  // Runs at least once, also for an empty expression. To is the end of the line, or of the whole
  // text where no line feed is left, and reaching the end of the text stops the loop. A text that
  // ends in a line feed thus has a last, empty line: "a\n" gives "a" and then "", which is
  // refused.
  for (;;) {
    const size_t To = std::min(O.Expression.find('\n', From), O.Expression.size());
    const std::string Line = O.Expression.substr(From, To - From);
    // The size test lets the wholly empty expression pass, which is one empty line too but stands
    // for names alone; an empty line among or after others is an error.
    if (Line.empty() && O.Expression.size() > 0)
      return "-F cannot search for an empty line of text (grep -F would match every line): leave it out";
    const qvx::TQVXKTQuotedTerm Quoted = qvx::QVXKTQuoteTerm(Line, true);
    if (Quoted.Failed()) return "-F cannot search for this text: " + Quoted.Error;
    Expression += (Expression.empty() ? "" : " OR ") + Quoted.Text;
    if (To == O.Expression.size()) break;
    From = To + 1;
  }
  // Replaced only after the loop, which reads its lines from the old text until the end.
  O.Expression = std::move(Expression);
  return {};
}

// Whether a literal's occurrences can overlap (its start is also its
// end: "aa", "abab"), where a regex's matches never do.
bool CanOverlap(const std::string& Text) {
  // Looks for a beginning, shorter than the text, that is also its end: "abab" has "ab" at N = 2,
  // "abc" has none, and a single character cannot have one. In "aaa" the plain text aa occurs at 0
  // and at 1, while a regular expression finds it at 0 and goes on after it.
  for (size_t N = 1; N < Text.size(); ++N)
    if (Text.compare(0, N, Text, Text.size() - N, N) == 0) return true;
  return false;
}

// -E and -P: each line of the expression one regular expression, joined
// with OR as grep -E joins its patterns. The empty pattern matches every
// line, as in grep. A pattern without a metacharacter is the plain term of
// its text, searched by the engine's own term search and narrowed by the
// index's trigrams, where its hits are the regex's (no two overlap).
std::string RegexExpression(GrepOptions& O) {
  // CheckCombination has refused -E together with -P, so one flag is enough to choose both the
  // name for messages and the kind of term.
  const char* Name = O.Regexp ? "-E" : "-P";
  const qvx::TQVXKTTermKind Kind = O.Regexp ? qvx::TQVXKTTermKind::Regex : qvx::TQVXKTTermKind::Perl;
  std::string Expression;
  size_t From = 0;
  for (;;) {
    const size_t To = std::min(O.Expression.find('\n', From), O.Expression.size());
    const std::string Pattern = O.Expression.substr(From, To - From);
    // Each line is judged by itself: "foo\na+" becomes the plain term foo and a regular expression
    // a+, joined with OR. Dropping the overlap test would change the number of hits for a text
    // such as aa, though not which lines are found.
    const bool Plain = qvx::QVXKTRegexIsLiteral(Pattern) && !CanOverlap(Pattern);
    const qvx::TQVXKTQuotedTerm Written =
        Plain ? qvx::QVXKTWriteTerm(Pattern, qvx::TQVXKTTermKind::Literal) : qvx::QVXKTWriteTerm(Pattern, Kind);
    if (Written.Failed()) return std::string(Name) + " cannot search for this pattern: " + Written.Error;
    Expression += (Expression.empty() ? "" : " OR ") + Written.Text;
    if (To == O.Expression.size()) break;
    From = To + 1;
  }
  // As in FixExpression, the old text is read until the loop has ended and may be replaced only
  // now.
  O.Expression = std::move(Expression);
  return {};
}

// Where the help text of an option begins, and how wide its lines are.
constexpr size_t HelpColumn = 27;
// The text of an option has 78 - 27 = 51 columns on each line.
constexpr size_t HelpWidth = 78;

// Text after Lead (Indent wide), broken into lines of at most HelpWidth
// columns that go on at Indent, each ending in a line feed; "\n" in Text
// starts a new line.
std::string WrapHelp(std::string Lead, std::string_view Text, size_t Indent = HelpColumn) {
  std::string Out = std::move(Lead);
  // Out.size() - LineStart is the width of the line being filled, the lead or the indent included.
  // LineStart begins at 0, so Lead must not hold a line feed, or its earlier lines would be
  // counted in.
  size_t LineStart = 0;
  // The lead and the indent do not count as text: the first word is put right after them without a
  // blank, so Lead has to bring its own padding.
  bool LineEmpty = true;
  auto NewLine = [&] {
    Out += '\n';
    LineStart = Out.size();
    Out.append(Indent, ' ');
    LineEmpty = true;
  };
  for (size_t Pos = 0; Pos < Text.size();) {
    // Blanks are skipped here and one is put back before a word that follows another on its line,
    // so a run of blanks shrinks to one and a blank at a break disappears.
    if (Text[Pos] == '\n' || Text[Pos] == ' ') {
      if (Text[Pos++] == '\n') NewLine();
      continue;
    }
    // After the last word find_first_of gives npos; npos - Pos is still at least as long as what
    // is left, so substr takes the rest.
    const std::string_view Word = Text.substr(Pos, Text.find_first_of(" \n", Pos) - Pos);
    // The 1 stands for the blank before the word. On a line without text this test is passed over,
    // so a word wider than the line is written whole and reaches past HelpWidth instead of being
    // cut.
    if (!LineEmpty && Out.size() - LineStart + 1 + Word.size() > HelpWidth) NewLine();
    if (!LineEmpty) Out += ' ';
    Out += Word;
    LineEmpty = false;
    Pos += Word.size();
  }
  return Out + '\n';
}

// Line padded to HelpColumn; one that reaches it is left as it is.
std::string ToHelpColumn(std::string Line) {
  // The test matters: resize would cut off the end of a line that is longer than HelpColumn.
  if (Line.size() < HelpColumn) Line.resize(HelpColumn, ' ');
  return Line;
}

// An option's help text, with the other spellings it accepts.
// One section of the option list: each option's spelling with its text
// from HelpColumn on (on a line of its own where the spelling leaves no
// room); options sharing one text are listed two to a line above it.
std::string SectionHelp(HelpSection Section) {
  const std::vector<OptionDef>& Table = OptionTable();
  std::string Out;
  for (size_t I = 0; I < Table.size(); ++I) {
    if (Table[I].Section != Section) continue;
    // Last moves to the end of the run of neighbours with the same Help. Only Help is compared, so
    // entries that share a text have to stand together in the table and belong to one section, or
    // the run would carry options of another one along.
    size_t Last = I;
    while (Last + 1 < Table.size() && Table[Last + 1].Help == Table[I].Help) ++Last;
    const std::string First = "  " + OptionSpelling(Table[I]);
    // The spelling must leave at least one blank before the text. "--index-refresh-only" with its
    // indent is 26 wide and keeps its text beside it; "--files-without-match" is 27 wide, and its
    // text starts on the next line.
    if (Last == I && First.size() < HelpColumn) {
      Out += WrapHelp(ToHelpColumn(First), OptionHelp(Table[I]));
      continue;
    }
    for (size_t J = I; J <= Last; J += 2) {
      std::string Line = "  " + OptionSpelling(Table[J]);
      if (J < Last) {
        const std::string Second = OptionSpelling(Table[J + 1]);
        // The second spelling loses the four blanks that stand for an absent short letter, so that
        // it begins at HelpColumn itself. In a run of odd length the last option has a line to
        // itself.
        Line = ToHelpColumn(Line) + Second.substr(Second.find_first_not_of(' '));
      }
      Out += Line + '\n';
    }
    Out += WrapHelp(std::string(HelpColumn, ' '), OptionHelp(Table[I]));
    I = Last;
  }
  return Out;
}

}  // namespace

const char* HelpSectionHeading(HelpSection Section) {
  switch (Section) {
    case HelpSection::Matching: return "Matching:";
    case HelpSection::FileSearch: return "File search:";
    case HelpSection::Output: return "Output:";
    case HelpSection::Text: return "Text instead of files:";
    // This section has no heading and leaves the switch for the nullptr below, so a caller must
    // test the result before making a string of it, as UsageText does.
    case HelpSection::General: break;
  }
  return nullptr;
}

const std::vector<OptionDef>& OptionTable() {
  // Built at the first call and kept until the program ends, so the OptionDef pointers that
  // ParseCommandLine and MatchLongOption hold stay valid. MakeOptionTable must not call
  // OptionTable while it runs, since the static would still be under construction; the lambdas it
  // stores may, as they run later.
  static const std::vector<OptionDef> Table = MakeOptionTable();
  return Table;
}

std::string OptionHelp(const OptionDef& Def) {
  // The additions come from the entry itself, so a help text need not name them: --extended-regexp
  // gets " (also --regexp)" and --ignore gets "; --no-ignore turns it off".
  std::string Text = Def.Help;
  if (Def.Alias != nullptr) Text += std::string(" (also --") + Def.Alias + ")";
  if (Def.Negation != nullptr) Text += std::string("; --") + Def.Negation + " turns it off";
  return Text;
}

std::string OptionSpelling(const OptionDef& Def) {
  // Four blanks take the place of "-x, " where there is no short letter, so that the long names
  // line up. SectionHelp relies on these being the only leading blanks when it strips them.
  std::string S = Def.Short != 0 ? std::string("-") + Def.Short + ", " : std::string(4, ' ');
  S += "--" + Def.Long;
  // An implicit value makes the argument optional, shown as --color[=WHEN]. It is tested first
  // because such an option has a ValueName too.
  if (Def.ImplicitValue != nullptr) {
    S += std::string("[=") + Def.ValueName + "]";
  } else if (Def.ValueName != nullptr) {
    S += std::string(" ") + Def.ValueName;
  }
  return S;
}

std::string ModeOptionName(RunMode Mode) {
  // Searching files is what happens without a mode option, so there is no name to give.
  if (Mode == RunMode::Files) return {};
  // No table entry carries this mode: --stdin only adds a PATH, and the mode is set for --detail
  // at the end of ParseCommandLine. The loop would find nothing, so the name is written out here.
  if (Mode == RunMode::Stdin) return "--stdin";
  for (const OptionDef& Def : OptionTable())
    if (Def.Mode == Mode) return "--" + Def.Long;
  return {};
}

// Indexes the bounds by Check, so the array has to stay in the order of that enumeration.
std::string DateOptionName(qvx::TQVXKTCheckDate Check) { return std::string("--") + qvx::QVXKTDateBounds[Check].Stem; }

// Args holds the arguments alone: the first is read like the rest, so the program's own name must
// not be among them.
ParseResult ParseCommandLine(const std::vector<std::string>& Args) {
  ParseResult R;
  GrepOptions& O = R.Options;
  const std::vector<OptionDef>& Table = OptionTable();
  std::vector<std::string> Operands;

  // Carries out one option and answers whether to go on. The names are noted first, so that
  // CheckCombination can quote them. Apply comes before Switch, which lets ClearSmartCase and the
  // setting of MatchCase work as a pair, and the mode is chosen only when the value was accepted,
  // so the message about the value is not overwritten.
  auto Apply = [&](const OptionDef& Def, const std::string& Name, const std::string& Value, bool On) {
    if (Def.FileSearchOnly) O.FileSearchOptionsGiven.push_back(Name);
    if (!O.WasGiven(Def.SettingName())) O.Given.push_back(Def.SettingName());
    if (Def.Apply) R.Error = Def.Apply(O, Name, Value);
    // SwitchTo is the value the option itself stores: -r has false and so clears NoRecurse. A
    // negation stores the opposite, so --no-hidden undoes --hidden whichever way the entry is set
    // up.
    if (Def.Switch != nullptr) O.*Def.Switch = On ? Def.SwitchTo : !Def.SwitchTo;
    if (R.Error.empty()) R.Error = ChooseMode(O, Def.Mode, Name);
    return R.Error.empty();
  };
  bool OptionsEnded = false;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    // The size test makes "-" an operand, the PATH of standard input, and the empty argument as
    // well. Operands are collected apart, so options may stand before, between and after them
    // until a "--" is met.
    if (OptionsEnded || Arg.size() < 2 || Arg[0] != '-') {
      Operands.push_back(Arg);
      continue;
    }
    if (Arg == "--") {
      OptionsEnded = true;
      continue;
    }
    if (Arg[1] == '-') {
      // --name, --name=value or --name value.
      auto Eq = Arg.find('=');
      // Only the first '=' parts name and value, so --glob=a=b gives the value "a=b". In
      // "--near=5" Eq is 6, and 4 characters from position 2 are the name.
      std::string Bare = Arg.substr(2, Eq == std::string::npos ? std::string::npos : Eq - 2);
      const OptionDef* Def = nullptr;
      bool On = true;
      // Full names are looked for before any prefix. Without this, --sort, --index and --color
      // would depend on the prefix search, where --sort also begins --sortr and would be
      // ambiguous.
      for (const OptionDef& S : Table) {
        if (Bare == S.Long || (S.Alias != nullptr && Bare == S.Alias)) Def = &S;
        if (S.Negation != nullptr && Bare == S.Negation) Def = &S, On = false;
      }
      std::string Name = "--" + Bare;
      if (Def == nullptr) {
        const LongMatch Match = MatchLongOption(Table, Bare);
        if (Match.Def == nullptr) {
          R.Error = Match.Error;
          return R;
        }
        // Name becomes the whole name, so that the messages and the list of file search options
        // show the option meant and not the few letters typed.
        Def = Match.Def, On = Match.On, Name = "--" + Match.Name;
      }
      std::string Value;
      if (Eq != std::string::npos) {
        // A flag and a negation are alike here: --no-ignore=x is refused, where dropping the x
        // would hide a mistake.
        if (!Def->TakesValue() || !On) {
          R.Error = "option " + Name + " takes no value";
          return R;
        }
        Value = Arg.substr(Eq + 1);
      } else if (Def->ImplicitValue != nullptr) {
        // An option with an implicit value never takes the next argument, as that could be an
        // operand: in "--color always" the word always is an operand, and only --color=always sets
        // it.
        Value = Def->ImplicitValue;
      } else if (Def->TakesValue()) {
        if (I + 1 >= Args.size()) {
          R.Error = "option " + Name + " needs an argument";
          return R;
        }
        Value = Args[++I];
      }
      if (!Apply(*Def, Name, Value, On)) return R;
    } else {
      // A cluster of short options: -sw, -g GLOB, -gGLOB.
      for (size_t J = 1; J < Arg.size(); ++J) {
        const OptionDef* Def = nullptr;
        for (const OptionDef& S : Table)
          if (S.Short != 0 && S.Short == Arg[J]) Def = &S;
        std::string Name = std::string("-") + Arg[J];
        if (Def == nullptr) {
          R.Error = "unknown option '" + Name + "'";
          return R;
        }
        std::string Value;
        if (Def->TakesValue()) {
          if (J + 1 < Arg.size()) {
            Value = Arg.substr(J + 1);
          } else if (I + 1 < Args.size()) {
            Value = Args[++I];
          } else {
            R.Error = "option " + Name + " needs an argument";
            return R;
          }
          // The rest of the argument was the value, so the loop must not read its characters as
          // options.
          J = Arg.size();
        }
        if (!Apply(*Def, Name, Value, true)) return R;
        // Tested after each letter, so that -h takes effect before a later letter of the same
        // argument can fail.
        if (O.Mode == RunMode::Help || O.Mode == RunMode::Version || O.Mode == RunMode::TypeList) return R;
      }
    }
    // As GNU tools do, --help and --version act when they are reached.
    if (O.Mode == RunMode::Help || O.Mode == RunMode::Version || O.Mode == RunMode::TypeList) return R;
  }

  // This comes after the loop because -F, -E or -P may follow the expressions they apply to. Help,
  // version and the type list have returned by now, so they work without an expression.
  R.Error = JoinPatterns(O);
  if (!R.Error.empty()) return R;
  // Without -e, --load, --index-refresh-only and --files, the first operand is the
  // EXPRESSION.
  auto Rest = Operands.begin();
  if (!O.ExpressionGiven && O.LoadFile.empty() && !O.IndexRefreshOnly && !O.ListFiles) {
    if (Operands.empty()) {
      R.Error = "missing EXPRESSION";
      return R;
    }
    // With the operands foo, src and lib this leaves Rest at src. Where -e was given Rest still
    // stands at foo, which is then a PATH like the others.
    O.Expression = *Rest++;
    O.ExpressionGiven = true;
  }
  // --stdin is turned into the PATH it stands for, ahead of the named ones, so the test for a
  // single "-" below covers both spellings.
  if (O.StdinOption) O.Paths.push_back("-");
  O.Paths.insert(O.Paths.end(), Rest, Operands.end());
  // --detail reads the one text there is: standard input as the only PATH
  // (named, or by having no PATH at all) is that text.
  if (O.Detail && O.Mode == RunMode::Files && O.LoadFile.empty() && O.SaveFile.empty() &&
      (O.Paths.empty() || O.Paths == std::vector<std::string>{"-"})) {
    // Only a plain file search is changed: --text --detail keeps its mode, and with a file as PATH
    // the mode stays Files, so that CheckCombination refuses --detail. Paths is emptied because
    // the mode now tells where the text comes from. From here on the file search options are
    // refused as well.
    O.Mode = RunMode::Stdin;
    O.Paths.clear();
  }
  // This has to come before the block for --files, which sets ExpressionGiven itself and would
  // then look like a search that was given an expression.
  R.Error = CheckCombination(O);
  // --files is the search for the empty expression, which every file
  // holds, of regular files alone (the archive attribute), printing paths.
  if (R.Error.empty() && O.ListFiles) {
    O.Expression.clear();
    O.ExpressionGiven = true;
    O.FilesWithMatches = true;
    // Added to the attributes that --attr asked for, not put in their place, so --files --attr
    // readonly lists regular files that are read-only.
    O.Attributes.Include(qvx::fmArchive);
  }
  const bool Patterns = O.FixedStrings || O.Regexp || O.PerlRegexp;
  // This must come before the two rewriting steps: they join lines with " OR ", and those letters
  // would count as capitals where the whole text is searched as written.
  if (R.Error.empty() && O.SmartCase) O.MatchCase = HoldsCapital(O.Expression, Patterns);
  // At most one of this step and the next is taken, as CheckCombination has refused -F with -E or
  // -P; a second rewriting would quote the result of the first.
  if (R.Error.empty() && O.FixedStrings) R.Error = FixExpression(O);
  if (R.Error.empty() && (O.Regexp || O.PerlRegexp)) R.Error = RegexExpression(O);
  // A regular expression that compiles searches for other text: say so.
  if (R.Error.empty() && O.ExpressionGiven && !Patterns)
    if (std::string Warning = RegularExpressionWarning(O.Expression); !Warning.empty())
      O.Warnings.push_back(std::move(Warning));
  // On an error Options holds what was read up to that point, so R.Error has to be looked at
  // before anything else is used.
  return R;
}

std::string UsageText() {
  // The delimiter HELP is needed because the text holds a closing parenthesis followed by a quote,
  // after "standard input", which would end a raw string without one.
  std::string Text = R"HELP(Usage: qvxgrep [OPTIONS] EXPRESSION [PATH...]
       qvxgrep [OPTIONS] -e EXPRESSION [PATH...]
       qvxgrep --load FILE [OPTIONS] [PATH...]
       qvxgrep --index FILE --index-refresh-only [OPTIONS] [PATH...]
       qvxgrep --text STRING [OPTIONS] EXPRESSION
       qvxgrep --code | --check [OPTIONS] EXPRESSION

Searches each PATH for files whose content satisfies the search EXPRESSION
and prints its matching lines, in the order found (-l: its path only). A
PATH that is a directory is walked with its subdirectories, for entries
whose names match the globs (in each directory glob by glob, then its
subdirectories); a PATH that is a file is searched itself, whatever its
name; - is standard input, printed as "(standard input)". Without a PATH,
standard input is searched when it is a pipe or a file, else the current
directory (so "cmd | qvxgrep x" searches the output of cmd, and a terminal,
or /dev/null, means "."). With an empty EXPRESSION only names count, and
directories whose names match are listed too. Symbolic links to
directories are not followed.

EXPRESSION is made of words, "phrases", the wildcards * and ?, regular
expressions between slashes (/k[mz]alloc/, RE2's syntax; /.../p Perl's),
AND (or +), OR (or |), NOT, a - b (a AND NOT b), a NEAR b, and parentheses:
'ERROR AND /timeout=[0-9]+ms/ AND NOT retry'. A hyphen between letters or
digits is part of a word (read-only). Outside slashes * is any run of
characters in a word; -E (-P) makes the whole EXPRESSION one regular
expression, as grep -E (-P) reads it. In a phrase a backslash makes the
next *, ?, quote or backslash itself: "\*/", "a\?b" and "say \"hi\"" are
searched as written. Code is easier searched with -F (all of it literal),
or quoted: '"dev->ops"'.
)HELP";
  // The order is that of HelpSections, which OptionTableMarkdown follows too. A section without a
  // heading is set off by the blank line alone.
  for (const HelpSection Section : HelpSections) {
    Text += '\n';
    if (const char* Heading = HelpSectionHeading(Section)) Text += std::string(Heading) + '\n';
    Text += SectionHelp(Section);
  }
  const std::string Before = "-m, -c and -n are grep's; they once meant -g, -s and --no-recurse here.";
  const std::string Defaults =
      "As rg does, a walk leaves out what ignore files ignore, the directories .git and binary files (--no-ignore "
      "and --binary search them); as grep does, it searches hidden files (--no-hidden leaves them out).";
  // With no lead and an indent of 0 the paragraph starts at the left edge and uses the full width,
  // like the fixed text around it, so its wording can change without breaking lines by hand.
  Text += "\n" + WrapHelp("", Defaults, 0);
  Text += "\n" + WrapHelp("", Before, 0);
  // This raw string has no delimiter word, so its text must not come to hold a closing parenthesis
  // directly followed by a quote. Its first line feed makes the blank line before the paragraph.
  Text += R"(
With --text and without --detail nothing is printed: the exit status gives
the answer.

A file that cannot be read, or a PATH that is not there, is reported on
standard error and the search goes on; the exit status is then 2. Devices,
FIFOs and sockets met in a walk are never read; named as a PATH, they are
read as standard input is.

JSON output (--json): a path, name, term or text that is valid UTF-8 is a
JSON string, with '"', '\' and control characters escaped; one that is not
is written as {"bytes":"BASE64"}, its bytes in standard base64, so that no
byte is lost or changed. --detail and --code write strings alike, except
that a byte outside valid UTF-8 is \u00XX, its Latin-1 reading.

Exit status: 0 when something was found (the expression held, or compiled),
1 when nothing was found (it did not hold) or the builder was cancelled, 2 on
an error (with -q, a file found wins over an error), 130 when interrupted
(Ctrl-C).
)";
  return Text;
}

std::string VersionText() {
#ifdef QVXGREP_VERSION
  // The macro has to expand to a string; a bare number would not compile here. Both forms end in a
  // line feed, so the text can be printed as it is.
  return std::string("qvxgrep ") + QVXGREP_VERSION + "\n";
#else
  return "qvxgrep\n";
#endif
}

}  // namespace qvxgrep
