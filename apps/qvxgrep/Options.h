// qvxgrep's command line: every option of the contract, parsed and checked
// into one GrepOptions value, and the usage text.
//
// Each option is defined once, in the table OptionTable gives: its names,
// its value, what it sets and its line of --help, which UsageText lays out
// from the table. Parsing knows nothing about searching: it turns argv into
// values or into a message for standard error, and main decides what to
// run. Options may come before, between and after the operands; "--" ends
// them.
//
// The operands: EXPRESSION first, then the PATHs (directories walked,
// files searched themselves, "-" for standard input); with -e EXPR or with
// --load, every operand is a PATH. The flags mean what grep's and rg's do
// where those programs have them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/platform/DirectoryEnumeration.h>
#include <qvx/platform/DateTime.h>

namespace qvxgrep {

// What the command line asks for.
enum class RunMode {
  Files,  // search directories (the default)
  Text,   // --text STRING
  Stdin,  // --detail with standard input as the only PATH
  Code,   // --code
  Check,  // --check
  Help,   // -h, --help
  Version,
  TypeList,  // --type-list
};

// --color: never (the default), always, or auto (on a terminal, unless
// NO_COLOR is set).
enum class ColorChoice { Never, Always, Auto };

// A date bound as given: local time, to the millisecond, one the search
// applies (QVXKTDateBoundInForce).
struct DateBound {
  qvx::TDateTime Value = 0;
  std::string Text;  // as written on the command line
};

struct GrepOptions {
  RunMode Mode = RunMode::Files;
  std::string Expression;
  bool ExpressionGiven = false;  // false only with --load and without -e
  // The expressions of -e and -f in the order given, which parsing joins
  // into Expression: with OR, or with -F as the lines of one text.
  std::vector<std::string> Patterns;
  // The PATH operands in order: directories, files, "-" (standard input).
  // Empty: main's choice (standard input when it is a pipe or a file, else
  // "."), or with --load the stored directories.
  std::vector<std::string> Paths;
  bool StdinOption = false;  // --stdin, which puts "-" first among the PATHs

  // The match options, for every mode.
  bool MatchCase = false;
  bool WholeWords = false;
  bool WholeLines = false;    // -x: every term's hit a whole line
  bool FixedStrings = false;  // -F: Expression holds the phrase, quoted once parsing ends
  // -E and -P: Expression holds one regular expression a line (RE2's
  // syntax, or PCRE2's), each made a /.../ term once parsing ends.
  bool Regexp = false;
  bool PerlRegexp = false;
  int32_t Near = 50;
  bool SmartCase = false;  // -S: MatchCase decided from the expression once parsing ends

  // The line flags: -v selects the lines the expression does not hold for;
  // -m the most lines selected of a file (-1: no bound); -b, --column put
  // the byte offset and the first hit's column before a line; --stats
  // prints the statistics after the output.
  bool Invert = false;
  int64_t MaxCount = -1;
  bool ByteOffset = false;
  bool Column = false;
  bool Stats = false;

  // What is printed: -q nothing at all, -0 a NUL after each path.
  bool Quiet = false;
  bool Null = false;
  bool LineBuffered = false;  // --line-buffered: every line flushed as written
  // The file search prints the matching lines of each file found
  // (LineFormat.h) unless -l asks for the paths alone.
  bool FilesWithMatches = false;
  bool FilesWithoutMatch = false;    // -L
  bool PerLine = false;              // the expression decides line by line
  std::optional<bool> WithFileName;  // -H, --no-filename; unset: grep's rule
  bool LineNumbers = false;
  bool Count = false;
  bool OnlyMatching = false;
  int64_t Before = 0, After = 0;  // -B, -A (-C sets both)
  ColorChoice Color = ColorChoice::Never;

  // --text and --stdin.
  std::string Text;
  bool Detail = false;

  // The file search. Masks is the ';'-separated list of the -g globs, as
  // given (the search expands them, MaskGlob.h); Excludes those of the
  // -g !GLOB, ExcludeDirs those
  // of --exclude-dir and of the -g !GLOB/ (a directory's name).
  std::string Masks = "*";
  bool GlobsGiven = false;  // a -g GLOB came: the next one adds to Masks
  std::vector<std::string> Excludes, ExcludeDirs;
  bool NoRecurse = false;
  // What else selects the files (FileTypes.h, DirectoryWalk.h): -t and -T
  // add to Masks and Excludes; --follow follows links inside the tree;
  // --files lists the files a search would read (every operand a PATH);
  // --sort and --sortr order each directory's entries; --no-config keeps
  // the defaults file unread (ConfigFile.h).
  bool FollowLinks = false;
  bool ListFiles = false;
  qvx::TListingOrder Order = qvx::TListingOrder::Name;
  bool ReverseOrder = false;
  bool NoConfig = false;
  // rg's defaults: ignore files honoured, binary files skipped, hidden
  // files searched (as grep searches them), no depth limit.
  bool Ignore = true;
  bool Binary = false;   // --binary: search binary files too
  std::string Encoding;  // --encoding: what files are read as (qvx/platform/TextEncoding.h)
  bool Hidden = true;
  int32_t MaxDepth = -1;
  int64_t MinSize = 0, MaxSize = 0;
  qvx::TQVXKTFileAttributes Attributes;  // --attr readonly, hidden, system, archive; empty: not given
  // By TQVXKTCheckDate: Dates[qvx::scdCreateAfter] is --created-after.
  std::optional<DateBound> Dates[qvx::scdModifiedBefore + 1];
  std::vector<std::string> Fields;  // dir, name, attr, size, created, accessed, modified
  bool Json = false;
  bool Progress = false;
  bool Threaded = false;
  // -j: how many threads test the files' content; 0 (the default) sizes
  // the search to the machine's cores. How a search runs is the caller's choice each time, so
  // --save does not keep it.
  int32_t Threads = 0;
  std::string SaveFile, LoadFile;
  bool Builder = false;
  // --index FILE (IndexedSearch.h), or --indexed: the index at its
  // default place for the one directory searched; --index-refresh-only
  // makes every operand a PATH.
  std::string IndexFile;
  bool IndexDefault = false;
  bool IndexRefreshOnly = false;
  bool NoIndexRefresh = false;
  bool IndexRebuild = false;
  bool IndexWatch = false;  // --index-watch: the index's Watch

  // The file-search options that were given, in the order given and as
  // spelt (for telling the user which of them a text mode cannot use).
  std::vector<std::string> FileSearchOptionsGiven;

  // Every setting that was given, by its option's Setting ("glob" for -g
  // as for --masks, "case-sensitive" for -s as for -i), each once. Settings
  // read from elsewhere (a stored search) give way to exactly these.
  std::vector<std::string> Given;

  // Sentences for standard error that do not stop the run (a glob that
  // looks wrong).
  std::vector<std::string> Warnings;
  bool WasGiven(std::string_view LongName) const {
    return std::find(Given.begin(), Given.end(), LongName) != Given.end();
  }
};

// The outcome of parsing: the options, or a message for standard error
// (without the program name) when the command line is unusable.
struct ParseResult {
  GrepOptions Options;
  std::string Error;
  bool Ok() const { return Error.empty(); }
};

ParseResult ParseCommandLine(const std::vector<std::string>& Args);

// The groups of options in --help, in this order; General has no heading.
enum class HelpSection { Matching, FileSearch, Output, Text, General };
inline constexpr HelpSection HelpSections[] = {HelpSection::Matching, HelpSection::FileSearch, HelpSection::Output,
                                               HelpSection::Text, HelpSection::General};
// The heading of a section in --help ("Matching:"), nullptr for General.
const char* HelpSectionHeading(HelpSection Section);

// One option: what it is called, what it takes, what it sets, and how
// --help shows it.
struct OptionDef {
  std::string Long;                 // without dashes: "glob"
  char Short = 0;                   // 'g', or 0 for none
  const char* ValueName = nullptr;  // "GLOB" for an option that takes a value, else nullptr
  // The value of an option whose value is optional ("--color" for
  // "--color=auto"): given only as --name=VALUE, never from the next word.
  const char* ImplicitValue = nullptr;
  HelpSection Section = HelpSection::General;
  // The help text, one sentence without line breaks ("\n" starts a new
  // line). Options that share one text (the date bounds) carry the same
  // pointer, one after the other, and --help lists their names together
  // above it.
  const char* Help = "";
  bool FileSearchOnly = false;    // refused with the text modes
  RunMode Mode = RunMode::Files;  // the mode the option chooses; Files: none
  // Sets the value (an error message, or empty). Name is the option as
  // spelt ("-g" or "--masks"); Value is empty for an option without one.
  std::function<std::string(GrepOptions&, const std::string& Name, const std::string& Value)> Apply = nullptr;
  // A flag without Apply: the member it sets, and to what.
  bool GrepOptions::*Switch = nullptr;
  bool SwitchTo = true;
  // Another long name for the same option ("masks" for "glob"), and the
  // long name that switches a flag off again ("no-whole-words"); --help
  // names both after the text.
  const char* Alias = nullptr;
  const char* Negation = nullptr;
  // What GrepOptions::Given records: the setting this option decides, the
  // same for the two options of a pair (-i and -s); empty: Long.
  const char* Setting = nullptr;

  bool TakesValue() const { return ValueName != nullptr; }
  std::string SettingName() const { return Setting != nullptr ? Setting : Long; }
};

// Every option, in the order of --help.
const std::vector<OptionDef>& OptionTable();

// The help text with the alias and the negation named after it.
std::string OptionHelp(const OptionDef& Def);
// "-g, --glob GLOB", or "    --near N" for an option without a short name.
std::string OptionSpelling(const OptionDef& Def);
// The option that chooses Mode ("--text", "--stdin"); empty for Files.
std::string ModeOptionName(RunMode Mode);
// The option of one date bound ("--created-after").
std::string DateOptionName(qvx::TQVXKTCheckDate Check);

// The usage text: the synopsis, the options laid out from OptionTable, the
// notes after them.
std::string UsageText();
std::string VersionText();

}  // namespace qvxgrep
