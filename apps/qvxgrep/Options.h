// qvxgrep's command line: every option of the contract, parsed and checked
// into one GrepOptions value, and the usage text.
//
// Each option is defined once, in the table OptionTable gives: its names,
// its value, what it sets and its line of --help, which UsageText lays out
// from the table. Parsing knows nothing about searching: it turns argv into
// values or into a message for standard error, and main decides what to
// run. Options may come before, between and after the operands; "--" ends
// them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/platform/DateTime.h>

namespace qvxgrep {

// What the command line asks for.
enum class RunMode {
  Files,  // search directories (the default)
  Text,   // --text STRING
  Stdin,  // --stdin
  Code,   // --code
  Check,  // --check
  Help,   // -h, --help
  Version,
};

// A date bound as given: local time, to the millisecond, one the search
// applies (QVXKTDateBoundInForce).
struct DateBound {
  qvx::TDateTime Value = 0;
  std::string Text;  // as written on the command line
};

struct GrepOptions {
  RunMode Mode = RunMode::Files;
  std::string Expression;
  bool ExpressionGiven = false;          // false only with --load and no operands
  std::vector<std::string> Directories;  // empty: "."

  // The match options, for every mode.
  bool MatchCase = false;
  bool WholeWords = false;
  int32_t Near = 50;

  // --text and --stdin.
  std::string Text;
  bool Detail = false;

  // The file search.
  std::string Masks = "*";
  bool NoRecurse = false;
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

  // The file-search options that were given, in the order given and as
  // spelt (for telling the user which of them a text mode cannot use).
  std::vector<std::string> FileSearchOptionsGiven;

  // Every option that was given, by its long name without dashes ("masks"
  // for -m as for --masks), each once. Settings read from elsewhere (a
  // stored search) give way to exactly these.
  std::vector<std::string> Given;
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
enum class HelpSection { Matching, FileSearch, Text, General };

// One option: what it is called, what it takes, what it sets, and how
// --help shows it.
struct OptionDef {
  std::string Long;                 // without dashes: "masks"
  char Short = 0;                   // 'm', or 0 for none
  const char* ValueName = nullptr;  // "LIST" for an option that takes a value, else nullptr
  HelpSection Section = HelpSection::General;
  // The help text, one sentence without line breaks ("\n" starts a new
  // line). Options that share one text (the date bounds) carry the same
  // pointer, one after the other, and --help lists their names together
  // above it.
  const char* Help = "";
  bool FileSearchOnly = false;    // refused with the text modes
  RunMode Mode = RunMode::Files;  // the mode the option chooses; Files: none
  // Sets the value (an error message, or empty). Name is the option as
  // spelt ("-m" or "--masks"); Value is empty for an option without one.
  std::function<std::string(GrepOptions&, const std::string& Name, const std::string& Value)> Apply = nullptr;

  bool TakesValue() const { return ValueName != nullptr; }
};

// Every option, in the order of --help.
const std::vector<OptionDef>& OptionTable();

// "-m, --masks LIST", or "    --near N" for an option without a short name.
std::string OptionSpelling(const OptionDef& Def);
// The long option that chooses Mode ("--text"); empty for Files.
std::string ModeOptionName(RunMode Mode);
// The option of one date bound ("--created-after").
std::string DateOptionName(qvx::TQVXKTCheckDate Check);

// The usage text: the synopsis, the options laid out from OptionTable, the
// notes after them.
std::string UsageText();
std::string VersionText();

}  // namespace qvxgrep
