// qvxgrep: searches directories, or a text, with a search expression. This
// file only wires the pieces: Options parses the command line, Configure and
// FileSearch run the file search, TextSearch the text modes, Builder opens
// the visual builder, Printer shapes the output.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <qvx/filesearch/FileTypes.h>
#include <qvx/platform/InputCopy.h>

#include "Builder.h"
#include "ConfigFile.h"
#include "ExitStatus.h"
#include "FileSearch.h"
#include "IndexedSearch.h"
#include "Options.h"
#include "Printer.h"
#include "SavedSearch.h"
#include "SyntaxReport.h"
#include "TextSearch.h"

namespace {

using qvxgrep::ExitError;
using qvxgrep::ExitFound;
using qvxgrep::ExitNotFound;

int Fail(const std::string& Message) {
  std::fprintf(stderr, "qvxgrep: %s\n", Message.c_str());
  return ExitError;
}

// Output that did not reach its destination is an error, not an answer.
int Emit(const std::string& Text, int Status) {
  if (!Text.empty()) std::fwrite(Text.data(), 1, Text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Fail("cannot write to standard output");
  return Status;
}

// What this build or this machine cannot do, said before anything runs:
// --builder loads its module now, so that a missing one (or a missing Qt)
// is refused before any directory is looked at.
std::string Unavailable(const qvxgrep::GrepOptions& O) {
  if (!O.Builder) return {};
  try {
    qvxgrep::LoadBuilder();
  } catch (const std::exception& E) {
    return E.what();
  }
  return {};
}

// --type-list, as rg prints it: "name: glob, glob" a line.
std::string TypeListText() {
  std::string Text;
  for (const qvx::TQVXKTFileType& Type : qvx::QVXKTFileTypes()) {
    Text += Type.Name + ":";
    for (size_t I = 0; I < Type.Masks.size(); ++I) Text += (I == 0 ? " " : ", ") + Type.Masks[I];
    Text += "\n";
  }
  return Text;
}

int RunText(const qvxgrep::GrepOptions& O) {
  using qvxgrep::RunMode;
  qvxgrep::MatchSettings Settings{O.Expression, O.MatchCase, O.WholeWords, O.Near};
  Settings.WholeLines = O.WholeLines;
  if (O.Builder && !qvxgrep::EditInBuilder(Settings)) return ExitNotFound;
  qvxgrep::TextSearcher Searcher(Settings);
  // -q: the exit status alone.
  auto Output = [&O](std::string Text) { return O.Quiet ? std::string() : Text; };
  switch (O.Mode) {
    case RunMode::Check: Searcher.Compile(); return Emit("", ExitFound);
    case RunMode::Code: Searcher.Compile(); return Emit(Output(qvxgrep::FormatCode(Searcher.Code())), ExitFound);
    case RunMode::Text:
    case RunMode::Stdin: {
      qvxgrep::Answer A;
      if (O.Mode == RunMode::Text) {
        A = Searcher.SearchText(O.Text, O.Detail);
      } else {
        auto Input = qvx::QVXKTOpenInput(STDIN_FILENO, "standard input");
        A = Searcher.SearchStream(*Input, O.Detail);
      }
      const int Status = A.Result ? ExitFound : ExitNotFound;
      return Emit(Output(O.Detail ? qvxgrep::FormatDetail(A.Result, A.Detail) : ""), Status);
    }
    default: return Fail("nothing to do");
  }
}

int Run(qvxgrep::GrepOptions O) {
  // No PATH: standard input when something is piped or redirected from a
  // file, else the current directory (or, with --load, what is stored).
  // --files lists a tree: standard input has no files to list.
  if (O.Mode == qvxgrep::RunMode::Files && O.Paths.empty() && O.LoadFile.empty() && !O.ListFiles &&
      qvx::QVXKTInputWorthSearching(STDIN_FILENO))
    O.Paths.push_back("-");
  const qvxgrep::BuilderStep Builder = O.Builder ? qvxgrep::BuilderStep(qvxgrep::OpenBuilder) : qvxgrep::BuilderStep();
  if (!O.SaveFile.empty() || !O.LoadFile.empty()) return qvxgrep::RunSavedSearch(O, {stdout, stderr}, Builder);
  if (O.Mode != qvxgrep::RunMode::Files) return RunText(O);
  return qvxgrep::RunFileSearch(O, {stdout, stderr}, Builder);
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit reached while writing (the copy of standard input, a
  // saved search) is then a failed write with a message, not a kill.
  std::signal(SIGXFSZ, SIG_IGN);
  // Output to a pipe or a file goes out in large writes; a terminal keeps
  // its line buffering.
  // (glibc sizes a buffer it allocates itself by the pipe's block, 4 KiB.)
  static char OutBuffer[size_t(64) << 10];
  if (::isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, OutBuffer, _IOFBF, sizeof OutBuffer);
  std::vector<std::string> CommandLine(argv + (argc > 0 ? 1 : 0), argv + argc);
  const qvxgrep::ConfiguredArguments Args = qvxgrep::WithDefaults(CommandLine, std::getenv("QVXGREP_CONFIG_PATH"));
  if (!Args.Ok()) return Fail(Args.Error);
  qvxgrep::ParseResult Parsed = qvxgrep::ParseCommandLine(Args.Args);
  if (!Parsed.Ok()) {
    Fail(Parsed.Error);
    std::fputs("Try 'qvxgrep --help' for more information.\n", stderr);
    return ExitError;
  }
  const qvxgrep::GrepOptions& O = Parsed.Options;
  for (const std::string& Warning : Parsed.Options.Warnings)
    std::fprintf(stderr, "qvxgrep: warning: %s\n", Warning.c_str());
  if (O.Mode == qvxgrep::RunMode::Help) return Emit(qvxgrep::UsageText(), ExitFound);
  if (O.Mode == qvxgrep::RunMode::Version) return Emit(qvxgrep::VersionText(), ExitFound);
  if (O.Mode == qvxgrep::RunMode::TypeList) return Emit(TypeListText(), ExitFound);
  if (std::string Why = Unavailable(O); !Why.empty()) return Fail(Why);
  try {
    return Run(O);
  } catch (const qvxgrep::ExpressionError& E) {
    // The parser's own line, then where it failed.
    std::fputs(qvxgrep::ReportSyntaxError(E.Expression(), E.what()).c_str(), stderr);
    return ExitError;
  } catch (const std::exception& E) {
    return Fail(E.what());
  }
}
