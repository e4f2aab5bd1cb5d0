// The pieces of qvxbuilder: the command line and the run of the dialog,
// apart from main() so that tests can drive them in their own process.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvxbuilder {

// Exit statuses: OK, Cancel, and any error.
constexpr int ExitConfirmed = 0;
constexpr int ExitCancelled = 1;
constexpr int ExitError = 2;

struct BuilderOptions {
  std::string Expression;
  // The dialog options as a set value; --extended clears the simple
  // interface in whatever set is chosen.
  uint16_t DialogOptions = 0x153;
  bool Extended = false;
  bool MatchCase = false;
  bool WholeWords = false;
  std::string Screenshot;
  bool Help = false;
  bool Version = false;
};

class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Args without the program name. Raises UsageError for a malformed line.
BuilderOptions ParseOptions(const std::vector<std::string>& Args);
std::string UsageText();

// The match options as qvxgrep's flags: "-s", "-w", "-s -w" or "".
std::string MatchOptionFlags(bool MatchCase, bool WholeWords);

// Opens the builder as the options say (a QApplication must exist) and
// answers the exit status. Out receives what goes to standard output (the
// confirmed expression and a line feed, then its match options as
// MatchOptionFlags writes them and a line feed: the last line is always the
// options, so that an expression of several lines reads back whole and
// $(qvxbuilder ...) without ticks is the expression alone), Err an error
// message.
int RunBuilder(const BuilderOptions& Options, std::string& Out, std::string& Err);

}  // namespace qvxbuilder
