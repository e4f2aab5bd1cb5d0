#include "SavedSearch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/DateBound.h>
#include <qvx/platform/DateTime.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FormText.h>
#include <qvx/platform/MessageDialog.h>

#include "Configure.h"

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

// The message box of a rejected SearchString, caught while it would show:
// the command line has a better way to say it.
class MessageCatcher {
public:
  MessageCatcher()
      : FPrevious(qvx::SetMessageDialogHook([this](const std::string& Msg, qvx::TMsgDlgType, qvx::TMsgDlgButtons,
                                                   int32_t) {
          Caught.push_back(Msg);
          return qvx::mrYes;
        })) {}
  ~MessageCatcher() { qvx::SetMessageDialogHook(FPrevious); }
  MessageCatcher(const MessageCatcher&) = delete;
  MessageCatcher& operator=(const MessageCatcher&) = delete;

  std::vector<std::string> Caught;

private:
  qvx::TMessageDialogHook FPrevious;
};

struct BoundName {
  const char* Option;
  qvx::TQVXKTDateTime* (qvx::TQVXSearchFileGrep::*Bound)() const;
};
const BoundName Bounds[] = {
    {"--created-after", &qvx::TQVXSearchFileGrep::CreatedAfter},
    {"--created-before", &qvx::TQVXSearchFileGrep::CreatedBefore},
    {"--accessed-after", &qvx::TQVXSearchFileGrep::AccessedAfter},
    {"--accessed-before", &qvx::TQVXSearchFileGrep::AccessedBefore},
    {"--modified-after", &qvx::TQVXSearchFileGrep::ModifiedAfter},
    {"--modified-before", &qvx::TQVXSearchFileGrep::ModifiedBefore},
};

// Whether the search would start: a malformed expression is left for the
// search to report with the parser's message, and nothing is saved.
bool ExpressionCompiles(qvx::TQVXSearchFileGrep& Search) {
  return Search.Refine()->ParseTemplate(Search.SearchString());
}

}  // namespace

void LoadSearch(const std::string& Path, qvx::TQVXSearchFileGrep& Search) {
  const std::string Text = ReadFile(Path);
  MessageCatcher Messages;
  try {
    qvx::ComponentFromFormText(Text, &Search);
  } catch (const qvx::EReadError& E) {
    Refuse(Path, std::string("not a saved search: ") + E.what());
  }
  if (!Messages.Caught.empty()) {
    const qvx::TStringList& Parser = *Search.Refine()->Messages();
    Refuse(Path, "the stored SearchString is not a valid search expression" +
                     (Parser.Count() > 0 ? " (" + Parser.Get(0) + ")" : std::string()));
  }
}

void SaveSearch(qvx::TQVXSearchFileGrep& Search, const std::string& Path) {
  for (const BoundName& B : Bounds) {
    uint16_t Y, Mo, D, H, Mi, S, Ms;
    qvx::DecodeDateTime((Search.*B.Bound)()->DateTime(), Y, Mo, D, H, Mi, S, Ms);
    if (Ms != 0)
      throw std::runtime_error(std::string("cannot save ") + B.Option +
                               " with milliseconds: a saved search keeps date bounds to the second");
  }
  if (Search.Name().empty()) Search.SetName("Search");
  // How many threads this run uses is not part of the search kept.
  const int32_t Threads = Search.ContentThreads();
  Search.SetContentThreads(1);
  std::string Text;
  try {
    Text = qvx::ComponentToFormText(&Search);
  } catch (...) {
    Search.SetContentThreads(Threads);
    throw;
  }
  Search.SetContentThreads(Threads);
  File F(std::fopen(Path.c_str(), "wb"));
  if (!F) Refuse(Path, std::strerror(errno));
  const bool Written = std::fwrite(Text.data(), 1, Text.size(), F.get()) == Text.size();
  const int WriteErrno = errno;
  if (!Written) Refuse(Path, std::strerror(WriteErrno));
  if (std::fclose(F.release()) != 0) Refuse(Path, std::strerror(errno));
}

int RunSavedSearch(const GrepOptions& O, const OutputStreams& Streams, const BuilderStep& OpenBuilder) {
  if (O.Mode != RunMode::Files)
    throw std::runtime_error("--save and --load apply to searching files; they cannot be used with " +
                             std::string(O.Mode == RunMode::Text    ? "--text"
                                         : O.Mode == RunMode::Stdin ? "--stdin"
                                         : O.Mode == RunMode::Code  ? "--code"
                                                                    : "--check"));
  qvx::TQVXSearchFileGrep Search(nullptr);
  if (!O.LoadFile.empty()) {
    LoadSearch(O.LoadFile, Search);
    // ConfigureSearch always takes the EXPRESSION operand; without one the
    // stored expression stays.
    const std::string Stored = Search.SearchString();
    ConfigureSearch(O, Search, true);
    if (!O.ExpressionGiven) Search.Refine()->SetTemplate(Stored);
  } else {
    ConfigureSearch(O, Search, false);
  }

  BuilderStep Step = OpenBuilder;
  if (!O.SaveFile.empty()) {
    // SearchFiles runs its step once the directories are known to exist and
    // just before it compiles the expression: the last moment before the
    // search, and after the builder, if any, has had its say.
    Step = [&](qvx::TQVXSearchFileGrep& S) {
      if (OpenBuilder && !OpenBuilder(S)) return false;
      if (ExpressionCompiles(S)) SaveSearch(S, O.SaveFile);
      return true;
    };
  }
  return SearchFiles(Search, ReportFor(O), Streams, Step);
}

}  // namespace qvxgrep
