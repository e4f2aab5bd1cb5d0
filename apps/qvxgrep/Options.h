// qvxgrep's command line: every option of the contract, parsed and checked
// into one GrepOptions value, and the usage text.
//
// Parsing knows nothing about searching: it turns argv into values or into a
// message for standard error, and main decides what to run. Options may come
// before, between and after the operands; "--" ends them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A date bound as given: local time, to the millisecond.
struct DateBound {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  std::string Text;  // as written on the command line
};

struct GrepOptions {
  RunMode Mode = RunMode::Files;
  std::string Expression;
  bool ExpressionGiven = false;  // false only with --load and no operands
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
  std::vector<std::string> Attributes;  // readonly, hidden, system, archive
  std::optional<DateBound> CreatedAfter, CreatedBefore, AccessedAfter, AccessedBefore, ModifiedAfter,
      ModifiedBefore;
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

std::string UsageText();
std::string VersionText();

}  // namespace qvxgrep
