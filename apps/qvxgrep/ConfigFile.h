// qvxgrep's defaults file: the options a user always wants, one argument a
// line, read before the command line's (which win, as a later option
// does), from the file the environment variable QVXGREP_CONFIG_PATH names.
//
// The format is rg's: each line is one argument, as a shell would pass it
// but without any quoting ("--glob=!*.min.js", or "--glob" and "!*.min.js"
// on two lines); blanks at either end of a line are dropped; a line that
// begins with "#" (after blanks) is a comment, and a blank line is nothing.
// The file holds options and their values only: a line that is neither is
// an error, as is an option the command line would refuse, each named with
// the file and the line, before anything is searched.
//
// The file is never read, not even opened, when the command line holds
// --no-config (before a "--"). A variable that names a file that cannot be
// read is an error too (rg only warns): a search run without the defaults
// its user set would answer something else without a word.
#pragma once

#include <string>
#include <vector>

namespace qvxgrep {

struct ConfiguredArguments {
  std::vector<std::string> Args;  // the file's arguments, then the command line's
  std::string Error;              // for standard error, without the program name
  bool Ok() const { return Error.empty(); }
};

// The arguments of the file Path holds as Text, each with its line, or an
// error naming the file and the line.
struct ConfigLines {
  std::vector<std::string> Args;
  std::vector<int> Lines;  // of each argument, from 1
};
ConfigLines SplitConfigText(const std::string& Text);

// CommandLine with the arguments of the defaults file before it. Path is
// the variable's value (nullptr or empty: no file).
ConfiguredArguments WithDefaults(const std::vector<std::string>& CommandLine, const char* Path);

}  // namespace qvxgrep
