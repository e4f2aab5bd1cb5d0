#include "Options.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string_view>

#include <qvx/filesearch/FileFilters.h>

namespace qvxgrep {

namespace {

// A plain decimal number from 0 to Max: digits only, no sign, no blanks, so
// that "12abc" or " 5" are refused rather than read as something else.
std::optional<int64_t> ParseCount(const std::string& S, int64_t Max) {
  if (S.empty()) return std::nullopt;
  int64_t Value = 0;
  for (char C : S) {
    if (C < '0' || C > '9') return std::nullopt;
    // Checked before it is computed: past INT64_MAX it would overflow.
    if (Value > (Max - (C - '0')) / 10) return std::nullopt;
    Value = Value * 10 + (C - '0');
  }
  return Value;
}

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
std::string CheckList(const std::string& Option, const std::string& Value,
                      const std::set<std::string_view>& Allowed, std::vector<std::string>& Out) {
  std::string Choices;
  for (auto W : Allowed) Choices += (Choices.empty() ? "" : ", ") + std::string(W);
  if (Value.empty()) return "option " + Option + " needs a list of: " + Choices;
  Out.clear();
  for (const std::string& Item : Split(Value, ',')) {
    if (Allowed.count(Item) == 0)
      return "invalid " + Option + " item '" + Item + "': expected one of " + Choices;
    Out.push_back(Item);
  }
  return {};
}

bool IsLeapYear(int Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }

int DaysInMonth(int Y, int M) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && IsLeapYear(Y) ? 29 : Days[M - 1];
}

// Reads Width digits at Pos of S.
std::optional<int> Digits(const std::string& S, size_t Pos, size_t Width) {
  if (Pos + Width > S.size()) return std::nullopt;
  int Value = 0;
  for (size_t I = Pos; I < Pos + Width; ++I) {
    if (S[I] < '0' || S[I] > '9') return std::nullopt;
    Value = Value * 10 + (S[I] - '0');
  }
  return Value;
}

// YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS[.mmm], every field in its range.
std::optional<DateBound> ParseDate(const std::string& S) {
  DateBound D;
  D.Text = S;
  auto Y = Digits(S, 0, 4), Mo = Digits(S, 5, 2), Da = Digits(S, 8, 2);
  if (!Y || !Mo || !Da || S[4] != '-' || S[7] != '-') return std::nullopt;
  D.Year = *Y, D.Month = *Mo, D.Day = *Da;
  if (D.Year < 1 || D.Month < 1 || D.Month > 12 || D.Day < 1 || D.Day > DaysInMonth(D.Year, D.Month))
    return std::nullopt;
  if (S.size() == 10) return D;
  auto H = Digits(S, 11, 2), Mi = Digits(S, 14, 2), Se = Digits(S, 17, 2);
  if (S[10] != 'T' || !H || !Mi || !Se || S[13] != ':' || S[16] != ':') return std::nullopt;
  D.Hour = *H, D.Minute = *Mi, D.Second = *Se;
  if (D.Hour > 23 || D.Minute > 59 || D.Second > 59) return std::nullopt;
  if (S.size() == 19) return D;
  auto Ms = Digits(S, 20, 3);
  if (S.size() != 23 || S[19] != '.' || !Ms) return std::nullopt;
  D.Millisecond = *Ms;
  return D;
}

constexpr int64_t MaxThreads = 1024;

// One option of the table: its names, whether it takes a value, and what it
// does with it (an error message, or empty).
struct OptionDef {
  const char* Long;
  char Short;
  bool TakesValue;
  bool FileSearchOnly;
  std::function<std::string(GrepOptions&, const std::string& Name, const std::string& Value)> Apply;
};

std::string SetMode(GrepOptions& O, RunMode Mode, const std::string& Name,
                    std::string& ModeName) {
  if (O.Mode != RunMode::Files && O.Mode != Mode)
    return "options " + ModeName + " and " + Name + " cannot be used together";
  O.Mode = Mode;
  ModeName = Name;
  return {};
}

std::string SizeOption(const std::string& Name, const std::string& Value, int64_t& Out) {
  auto N = ParseCount(Value, INT64_MAX);
  if (!N) return "invalid " + Name + " value '" + Value + "': expected a size in bytes from 0 to " +
                 std::to_string(INT64_MAX);
  Out = *N;
  return {};
}

std::string DateOption(const std::string& Name, const std::string& Value, std::optional<DateBound>& Out) {
  Out = ParseDate(Value);
  if (!Out)
    return "invalid " + Name + " value '" + Value + "': expected YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS[.mmm]";
  // The search takes a bound at or before 30 December 1899 (TDateTime 0
  // and below) for no bound at all, so "before 1850" would find
  // everything. Refused rather than answered wrongly.
  if (Out->Year < 1900) return "invalid " + Name + " value '" + Value + "': the earliest date is 1900-01-01";
  return {};
}

// The mask list as the search will split it: at most as many masks as it
// has room for, and none holding "/", which would match no name at all (a
// mask is a pattern for a name inside one directory).
std::string MaskOption(const std::string& Name, const std::string& Value, std::string& Out) {
  if (Value.empty()) return "option " + Name + " needs a ';'-separated list of file masks";
  const std::vector<std::string> Masks = qvx::QVXKTSplitList(Value);
  if (Masks.size() > qvx::QVXKTMaxMasks)
    return "too many masks for " + Name + ": at most " + std::to_string(qvx::QVXKTMaxMasks);
  for (const std::string& Mask : Masks)
    if (Mask.find('/') != std::string::npos)
      return "invalid " + Name + " mask '" + Mask + "': a mask matches names and cannot hold '/'";
  Out = Value;
  return {};
}

// The option table. ModeName remembers which option chose the mode, for the
// message when a second one contradicts it.
std::vector<OptionDef> OptionTable(std::string& ModeName) {
  std::string* MN = &ModeName;
  auto Flag = [](bool GrepOptions::*Member) {
    return [Member](GrepOptions& O, const std::string&, const std::string&) {
      O.*Member = true;
      return std::string();
    };
  };
  auto Date = [](std::optional<DateBound> GrepOptions::*Member) {
    return [Member](GrepOptions& O, const std::string& Name, const std::string& V) {
      return DateOption(Name, V, O.*Member);
    };
  };
  auto ModeOption = [MN](RunMode Mode) {
    return [MN, Mode](GrepOptions& O, const std::string& Name, const std::string&) {
      return SetMode(O, Mode, Name, *MN);
    };
  };
  return {
      {"match-case", 'c', false, false, Flag(&GrepOptions::MatchCase)},
      {"whole-words", 'w', false, false, Flag(&GrepOptions::WholeWords)},
      {"near", 0, true, false,
       [](GrepOptions& O, const std::string& Name, const std::string& V) {
         auto N = ParseCount(V, INT32_MAX);
         if (!N)
           return "invalid " + Name + " value '" + V +
                  "': expected a distance in bytes from 0 to 2147483647";
         O.Near = static_cast<int32_t>(*N);
         return std::string();
       }},
      {"text", 0, true, false,
       [MN](GrepOptions& O, const std::string& Name, const std::string& V) {
         O.Text = V;
         return SetMode(O, RunMode::Text, Name, *MN);
       }},
      {"stdin", 0, false, false, ModeOption(RunMode::Stdin)},
      {"code", 0, false, false, ModeOption(RunMode::Code)},
      {"check", 0, false, false, ModeOption(RunMode::Check)},
      {"detail", 0, false, false, Flag(&GrepOptions::Detail)},
      {"masks", 'm', true, true,
       [](GrepOptions& O, const std::string& Name, const std::string& V) { return MaskOption(Name, V, O.Masks); }},
      {"no-recurse", 'n', false, true, Flag(&GrepOptions::NoRecurse)},
      {"min-size", 0, true, true,
       [](GrepOptions& O, const std::string& Name, const std::string& V) {
         return SizeOption(Name, V, O.MinSize);
       }},
      {"max-size", 0, true, true,
       [](GrepOptions& O, const std::string& Name, const std::string& V) {
         return SizeOption(Name, V, O.MaxSize);
       }},
      {"attr", 0, true, true,
       [](GrepOptions& O, const std::string& Name, const std::string& V) {
         return CheckList(Name, V, {"readonly", "hidden", "system", "archive"}, O.Attributes);
       }},
      {"created-after", 0, true, true, Date(&GrepOptions::CreatedAfter)},
      {"created-before", 0, true, true, Date(&GrepOptions::CreatedBefore)},
      {"accessed-after", 0, true, true, Date(&GrepOptions::AccessedAfter)},
      {"accessed-before", 0, true, true, Date(&GrepOptions::AccessedBefore)},
      {"modified-after", 0, true, true, Date(&GrepOptions::ModifiedAfter)},
      {"modified-before", 0, true, true, Date(&GrepOptions::ModifiedBefore)},
      {"fields", 0, true, true,
       [](GrepOptions& O, const std::string& Name, const std::string& V) {
         std::string Error =
             CheckList(Name, V, {"dir", "name", "attr", "size", "created", "accessed", "modified"}, O.Fields);
         // A field twice would give a JSON object one key twice.
         for (size_t I = 0; Error.empty() && I < O.Fields.size(); ++I)
           if (std::find(O.Fields.begin(), O.Fields.begin() + I, O.Fields[I]) != O.Fields.begin() + I)
             Error = "invalid " + Name + " list: field '" + O.Fields[I] + "' given twice";
         return Error;
       }},
      {"json", 0, false, true, Flag(&GrepOptions::Json)},
      {"progress", 0, false, true, Flag(&GrepOptions::Progress)},
      {"threaded", 0, false, true, Flag(&GrepOptions::Threaded)},
      {"threads", 'j', true, false,
       [](GrepOptions& O, const std::string& Name, const std::string& V) {
         auto N = ParseCount(V, MaxThreads);
         if (!N || *N < 1)
           return "invalid " + Name + " value '" + V + "': expected a number of threads from 1 to " +
                  std::to_string(MaxThreads);
         O.Threads = static_cast<int32_t>(*N);
         return std::string();
       }},
      {"save", 0, true, false,
       [](GrepOptions& O, const std::string& Name, const std::string& V) {
         if (V.empty()) return "option " + Name + " needs a file name";
         O.SaveFile = V;
         return std::string();
       }},
      {"load", 0, true, false,
       [](GrepOptions& O, const std::string& Name, const std::string& V) {
         if (V.empty()) return "option " + Name + " needs a file name";
         O.LoadFile = V;
         return std::string();
       }},
      {"builder", 0, false, false, Flag(&GrepOptions::Builder)},
      {"help", 'h', false, false,
       [](GrepOptions& O, const std::string&, const std::string&) {
         O.Mode = RunMode::Help;
         return std::string();
       }},
      {"version", 0, false, false,
       [](GrepOptions& O, const std::string&, const std::string&) {
         O.Mode = RunMode::Version;
         return std::string();
       }},
  };
}

const char* ModeOptionName(RunMode Mode) {
  switch (Mode) {
    case RunMode::Text: return "--text";
    case RunMode::Stdin: return "--stdin";
    case RunMode::Code: return "--code";
    case RunMode::Check: return "--check";
    default: return "";
  }
}

// What no mode but the file search can use, once all options are read.
std::string CheckCombination(const GrepOptions& O) {
  const bool TextMode = O.Mode != RunMode::Files;
  if (O.Detail && O.Mode != RunMode::Text && O.Mode != RunMode::Stdin)
    return "option --detail needs --text or --stdin";
  if (TextMode && !O.FileSearchOptionsGiven.empty())
    return "option " + O.FileSearchOptionsGiven.front() + " applies to searching files; it cannot be used with " +
           ModeOptionName(O.Mode);
  if (TextMode && !O.Directories.empty())
    return "unexpected argument '" + O.Directories.front() + "': " + ModeOptionName(O.Mode) +
           " takes EXPRESSION only";
  // The search takes its directories as one ';'-separated list and has no
  // way to quote a ';', so such a name would be searched as two others.
  for (const std::string& Dir : O.Directories)
    if (Dir.find(';') != std::string::npos)
      return "cannot search '" + Dir + "': a directory name holding ';' is not supported";
  return {};
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& Args) {
  ParseResult R;
  GrepOptions& O = R.Options;
  std::string ModeName;
  const std::vector<OptionDef> Table = OptionTable(ModeName);
  std::vector<std::string> Operands;

  auto Apply = [&](const OptionDef& Def, const std::string& Name, const std::string& Value) {
    if (Def.FileSearchOnly) O.FileSearchOptionsGiven.push_back(Name);
    if (!O.WasGiven(Def.Long)) O.Given.push_back(Def.Long);
    R.Error = Def.Apply(O, Name, Value);
    return R.Error.empty();
  };

  bool OptionsEnded = false;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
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
      std::string Bare = Arg.substr(2, Eq == std::string::npos ? std::string::npos : Eq - 2);
      const OptionDef* Def = nullptr;
      for (const OptionDef& S : Table)
        if (Bare == S.Long) Def = &S;
      std::string Name = "--" + Bare;
      if (Def == nullptr) {
        R.Error = "unknown option '" + Name + "'";
        return R;
      }
      std::string Value;
      if (Eq != std::string::npos) {
        if (!Def->TakesValue) {
          R.Error = "option " + Name + " takes no value";
          return R;
        }
        Value = Arg.substr(Eq + 1);
      } else if (Def->TakesValue) {
        if (I + 1 >= Args.size()) {
          R.Error = "option " + Name + " needs an argument";
          return R;
        }
        Value = Args[++I];
      }
      if (!Apply(*Def, Name, Value)) return R;
    } else {
      // A cluster of short options: -cw, -m LIST, -mLIST.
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
        if (Def->TakesValue) {
          if (J + 1 < Arg.size()) {
            Value = Arg.substr(J + 1);
          } else if (I + 1 < Args.size()) {
            Value = Args[++I];
          } else {
            R.Error = "option " + Name + " needs an argument";
            return R;
          }
          J = Arg.size();
        }
        if (!Apply(*Def, Name, Value)) return R;
        if (O.Mode == RunMode::Help || O.Mode == RunMode::Version) return R;
      }
    }
    // As GNU tools do, --help and --version act when they are reached.
    if (O.Mode == RunMode::Help || O.Mode == RunMode::Version) return R;
  }

  if (Operands.empty() && O.LoadFile.empty()) {
    R.Error = "missing EXPRESSION";
    return R;
  }
  if (!Operands.empty()) {
    O.ExpressionGiven = true;
    O.Expression = Operands.front();
    O.Directories.assign(Operands.begin() + 1, Operands.end());
  }
  R.Error = CheckCombination(O);
  return R;
}

std::string UsageText() {
  std::string Text = R"(Usage: qvxgrep [OPTIONS] EXPRESSION [DIR...]
       qvxgrep --text STRING [OPTIONS] EXPRESSION
       qvxgrep --stdin [OPTIONS] EXPRESSION < FILE
       qvxgrep --code | --check [OPTIONS] EXPRESSION
       qvxgrep --load FILE [OPTIONS] [EXPRESSION [DIR...]]

Searches each DIR (default .) and its subdirectories for entries whose names
match the masks and, unless EXPRESSION is empty, whose content satisfies the
search EXPRESSION, and prints the path of each entry found, one per line, in
the order found: in each directory mask by mask, then its subdirectories.
With an empty EXPRESSION only names count, and directories whose names
match are listed too. Symbolic links to directories are not followed.

EXPRESSION is made of words, "phrases", the wildcards * and ?, AND (or +),
OR (or |), NOT, a - b (a AND NOT b), a NEAR b, and parentheses.

Matching:
  -c, --match-case         letters must match in case
  -w, --whole-words        terms match only as whole words
      --near N             NEAR distance in bytes (default 50)

File search:
  -m, --masks LIST         ';'-separated file masks (default *): * stands for
                           any run of characters, ? for one; letters match in
                           either case; *.* matches every name
  -n, --no-recurse         do not walk subdirectories
      --min-size N         smallest size in bytes (0: none)
      --max-size N         largest size in bytes (0: none)
      --attr LIST          required attributes, ','-separated: readonly (the
                           owner may not write it), hidden (the name begins
                           with a dot), system (neither a file nor a
                           directory), archive (a regular file)
      --created-after T    --created-before T
      --accessed-after T   --accessed-before T
      --modified-after T   --modified-before T
                           date bounds in local time, both ends included:
                           YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS[.mmm]; creation
                           is the birth time where the file system keeps
                           one, else the status-change time
      --fields LIST        print these fields of each entry, tab-separated,
                           instead of the path: dir, name, attr, size,
                           created, accessed, modified (dates in local time
                           as YYYY-MM-DDTHH:MM:SS, two-second steps, empty
                           before 1980; attr as letters: r read-only,
                           a archive, s system, d directory, h hidden)
      --json               one JSON object per entry (JSON Lines), with the
                           fields of --fields, or all of them; a date the
                           record cannot hold is null
      --progress           progress on standard error while searching: one
                           live line on a terminal, else a line a second
      --threaded           start the search through the worker thread and
                           run the message loop until it ends
  -j, --threads N          test the files' content on N threads (default:
                           one thread per available core in all, the walk
                           and the listing ahead of it included; -j1 tests
                           them one by one); the output is the same
                           whatever N
      --builder            open the visual builder on EXPRESSION (and -c,
                           -w, --near) first, then search with what it
                           confirms; Cancel exits 1 without searching)";
#ifndef QVXGREP_HAS_BUILDER
  Text += R"(
                           (not available in this build: it was made
                           without Qt))";
#endif
  Text += R"(
      --save FILE          write the search's settings to FILE as a text
                           form, then search
      --load FILE          read the search's settings from FILE and search,
                           options given on the command line winning

Text instead of files:
      --text STRING        evaluate EXPRESSION against STRING
      --stdin              evaluate EXPRESSION against standard input,
                           searched as a stream
      --detail             with --text or --stdin: print the result and every
                           hit as one JSON object
      --code               print the compiled code of EXPRESSION and exit:
                           values separated by one blank, integers in decimal,
                           strings as JSON strings (without -c the expression
                           is upper-cased first)
      --check              only compile EXPRESSION

  -h, --help               show this help and exit
      --version            show the version and exit

With --text or --stdin and without --detail nothing is printed: the exit
status gives the answer.

A file that cannot be read is reported on standard error and the search goes
on; the exit status is then 2. Devices, FIFOs and sockets are never read.

JSON output: the texts searched are single bytes. Valid UTF-8 sequences are
passed through; control characters, '"' and '\' are escaped; any other byte
is written as \u00XX, its Latin-1 reading.

Exit status: 0 when something was found (the expression held, or compiled),
1 when nothing was found (it did not hold) or the builder was cancelled, 2 on
an error, 130 when interrupted (Ctrl-C).
)";
  return Text;
}

std::string VersionText() {
#ifdef QVXGREP_VERSION
  return std::string("qvxgrep ") + QVXGREP_VERSION + "\n";
#else
  return "qvxgrep\n";
#endif
}

}  // namespace qvxgrep
