#include "SavedSearch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/DateBoundTable.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/language/ExpressionTokens.h>
#include <qvx/platform/AtomicFile.h>
#include <qvx/platform/DateTime.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FormText.h>

#include "Configure.h"
#include "IndexedSearch.h"

namespace qvxgrep {

namespace {

struct FileCloser {
  void operator()(std::FILE* F) const { std::fclose(F); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void Refuse(const std::string& Path, const std::string& Why) {
  throw std::runtime_error(Path + ": " + Why);
}

std::string ReadFile(const std::string& Path) {
  File F(std::fopen(Path.c_str(), "rb"));
  if (!F) Refuse(Path, std::strerror(errno));
  std::string Text;
  char Buffer[8192];
  while (true) {
    const size_t N = std::fread(Buffer, 1, sizeof Buffer, F.get());
    Text.append(Buffer, N);
    if (static_cast<long>(Text.size()) > MaxSavedSearchBytes)
      Refuse(Path, "too large for a saved search (more than " + std::to_string(MaxSavedSearchBytes) + " bytes)");
    if (N < sizeof Buffer) break;
  }
  if (std::ferror(F.get())) Refuse(Path, std::strerror(errno));
  return Text;
}

}  // namespace

std::string HyphenWarning(const std::string& Path, const qvx::TQVXSearchFileGrep& Search) {
  const std::vector<std::string> Words = qvx::QVXKTHyphenatedWords(Search.SearchString(), Search.Refine()->TextKind());
  if (Words.empty()) return {};
  std::string List, Before;
  for (const std::string& Word : Words) List += (List.empty() ? "" : ", ") + Word;
  for (const char C : Words[0]) Before += C == '-' ? std::string(" AND NOT ") : std::string(1, C);
  return Path + ": the stored SearchString reads " + List + (Words.size() > 1 ? " each" : "") +
         " as one term, since a hyphen between letters is part of a word; before, " + Words[0] + " meant " + Before +
         ": write that to keep the old meaning";
}

std::string EscapeWarning(const std::string& Path, const qvx::TQVXSearchFileGrep& Search) {
  const std::vector<qvx::TQVXKTEscapingPhrase> Phrases =
      qvx::QVXKTEscapingPhrases(Search.SearchString(), Search.Refine()->TextKind());
  if (Phrases.empty()) return {};
  std::string List;
  for (const qvx::TQVXKTEscapingPhrase& P : Phrases) List += (List.empty() ? "" : ", ") + P.Written;
  std::string Warning = Path + ": in the stored SearchString " + List +
                        ", a backslash makes the next *, ?, quotation mark or backslash stand for itself; in a "
                        "search saved before that, the backslash was part of the text";
  if (!Phrases[0].Before.empty()) Warning += ": write " + Phrases[0].Before + " to keep the old meaning";
  return Warning;
}

void LoadSearch(const std::string& Path, qvx::TQVXSearchFileGrep& Search) {
  const std::string Text = ReadFile(Path);
  // A refused SearchString is said here, with the parser's words, not in a
  // message box.
  Search.SetInvalidSearchStringDialog(false);
  try {
    qvx::ComponentFromFormText(Text, &Search);
  } catch (const qvx::EReadError& E) {
    Refuse(Path, std::string("not a saved search: ") + E.what());
  }
  if (!Search.SearchStringError().empty()) {
    // A phrase that ended in a backslash, saved before escapes, now runs on
    // past its mark. The refused expression is not kept, so the file's text
    // is asked.
    const bool EscapedMark = Text.find("\\\"") != std::string::npos || Text.find("\\'") != std::string::npos;
    Refuse(Path, "the stored SearchString is not a valid search expression (" + Search.SearchStringError() + ")" +
                     (EscapedMark ? "; a backslash before a quotation mark escapes it, and a phrase ending in a "
                                    "backslash is written with two (\"C:\\\\\")"
                                  : ""));
  }
}

void SaveSearch(qvx::TQVXSearchFileGrep& Search, const std::string& Path) {
  for (const qvx::TQVXKTDateBoundInfo& B : qvx::QVXKTDateBounds) {
    uint16_t Y, Mo, D, H, Mi, S, Ms;
    qvx::DecodeDateTime((Search.*B.Bound)()->DateTime(), Y, Mo, D, H, Mi, S, Ms);
    if (Ms != 0)
      throw std::runtime_error("cannot save " + DateOptionName(B.Check) +
                               " with milliseconds: a saved search keeps date bounds to the second");
  }
  if (Search.Name().empty()) Search.SetName("Search");
  // Kept as absolute paths, so that the search finds the same places
  // wherever it is loaded; this run goes on with the paths as given.
  const std::string Dirs = Search.Dirs();
  std::vector<std::string> Absolute;
  for (const std::string& Dir : qvx::QVXKTSplitList(Dirs)) {
    if (Dir == "-") throw std::runtime_error("cannot save a search of standard input (-): it is not there to load");
    std::error_code Error;
    const std::filesystem::path Path = std::filesystem::absolute(Dir, Error);
    if (Error) Refuse(Dir, Error.message());
    Absolute.push_back(Path.lexically_normal().string());
  }
  Search.SetDirs(qvx::QVXKTJoinList(Absolute));
  // How many threads this run uses is not part of the search kept.
  const int32_t Threads = Search.ContentThreads();
  Search.SetContentThreads(1);
  // A hyphenated word is kept as a phrase, the same term to every reader:
  // a file written before such words were one term reads them otherwise,
  // and its reader warns (HyphenWarning), which one written now must not.
  const std::string Expression = Search.SearchString();
  Search.Refine()->SetTemplate(qvx::QVXKTQuoteHyphenatedWords(Expression, Search.Refine()->TextKind()));
  auto Restore = [&] {
    Search.Refine()->SetTemplate(Expression);
    Search.SetContentThreads(Threads);
    Search.SetDirs(Dirs);
  };
  std::string Text;
  try {
    Text = qvx::ComponentToFormText(&Search);
  } catch (...) {
    Restore();
    throw;
  }
  Restore();
  // Written beside the old file and renamed over it: a full disk leaves the
  // old search whole, and a FIFO or a device there is refused, untouched.
  try {
    qvx::QVXKTWriteFileAtomically(Path, Text);
  } catch (const qvx::EFileWriteError& E) {
    Refuse(Path, E.Reason());
  }
}

int RunSavedSearch(const GrepOptions& O, const OutputStreams& Streams, const BuilderStep& OpenBuilder) {
  if (O.Mode != RunMode::Files)
    throw std::runtime_error("--save and --load apply to searching files; they cannot be used with " +
                             ModeOptionName(O.Mode));
  qvx::TQVXSearchFileGrep Search(nullptr);
  if (!O.LoadFile.empty()) {
    LoadSearch(O.LoadFile, Search);
    if (!O.ExpressionGiven)
      for (const std::string& Warning : {HyphenWarning(O.LoadFile, Search), EscapeWarning(O.LoadFile, Search)})
        if (!Warning.empty()) std::fprintf(Streams.Err, "qvxgrep: warning: %s\n", Warning.c_str());
    // ConfigureSearch always takes the EXPRESSION; without -e the stored
    // one stays.
    const std::string Stored = Search.SearchString();
    ConfigureSearch(O, Search, true);
    if (!O.ExpressionGiven) Search.Refine()->SetTemplate(Stored);
  } else {
    ConfigureSearch(O, Search, false);
  }

  BuilderStep Step = OpenBuilder;
  if (!O.SaveFile.empty()) {
    // SearchFiles runs its step just before it compiles the expression: the
    // last moment before the search, and after the builder, if any, has had
    // its say. A malformed expression is left for the search to report.
    Step = [&](qvx::TQVXSearchFileGrep& S) {
      if (OpenBuilder && !OpenBuilder(S)) return false;
      if (ExpressionProblem(S).empty()) SaveSearch(S, O.SaveFile);
      return true;
    };
  }
  return SearchWithIndex(O, Search, ReportFor(O), Streams, Step);
}

}  // namespace qvxgrep
