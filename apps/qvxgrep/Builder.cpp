#include "Builder.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <qvx/components/QVXSearchBase.h>
#include <qvx/engine/QVXRefineUnit.h>

namespace qvxgrep {

namespace {

std::string ProgramFolder() {
  char Path[PATH_MAX];
  const ssize_t N = ::readlink("/proc/self/exe", Path, sizeof Path);
  if (N <= 0 || static_cast<size_t>(N) >= sizeof Path) return {};
  std::string Folder(Path, static_cast<size_t>(N));
  const size_t Slash = Folder.rfind('/');
  return Slash == std::string::npos ? std::string() : Folder.substr(0, Slash);
}

std::string JoinPath(const std::string& Folder, const std::string& Name) {
  if (!Name.empty() && Name.front() == '/') return Name;
  return Folder + "/" + Name;
}

// Loading never fails silently and never runs twice: a module that could
// not be loaded is not tried again in this process, nor unloaded once it
// was (Qt does not come apart cleanly before exit).
BuilderEntry Load() {
  const std::vector<std::string> Candidates = BuilderModuleCandidates();
#ifndef QVXGREP_HAS_BUILDER
  if (std::getenv("QVXGREP_BUILDER_MODULE") == nullptr)
    throw std::runtime_error("--builder is not available in this build: it was made without Qt");
#endif
  std::string Path;
  for (const std::string& Candidate : Candidates)
    if (::access(Candidate.c_str(), F_OK) == 0) {
      Path = Candidate;
      break;
    }
  if (Candidates.empty())
    throw std::runtime_error(
        "--builder cannot run: qvxgrep cannot tell where it runs from (/proc/self/exe), so it "
        "cannot find the visual builder module; name it in QVXGREP_BUILDER_MODULE");
  if (Path.empty()) {
    std::string Looked;
    for (const std::string& Candidate : Candidates) Looked += (Looked.empty() ? "" : ", ") + Candidate;
    throw std::runtime_error("--builder cannot run: the visual builder module is not installed (looked for " + Looked +
                             ")");
  }
  // RTLD_NOW: a Qt library or symbol that is missing is found out here,
  // with a message, not half-way through the dialog.
  void* Handle = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Handle == nullptr) {
    const char* Error = ::dlerror();
    const std::string Why = Error != nullptr ? Error : "unknown error";
    // The loader names the library it missed; say what that means.
    const bool QtMissing = Why.find("libQt") != std::string::npos;
    throw std::runtime_error("--builder cannot run: cannot load the visual builder module " + Path + ": " + Why +
                             (QtMissing ? " (the builder needs Qt 6 Widgets, which cannot be loaded here)" : ""));
  }
  auto Version = reinterpret_cast<QvxgrepBuilderAbiVersionFn>(::dlsym(Handle, QVXGREP_BUILDER_ABI_SYMBOL));
  BuilderEntry Entry;
  Entry.Run = reinterpret_cast<QvxgrepBuilderRunFn>(::dlsym(Handle, QVXGREP_BUILDER_RUN_SYMBOL));
  Entry.Release = reinterpret_cast<QvxgrepBuilderReleaseFn>(::dlsym(Handle, QVXGREP_BUILDER_RELEASE_SYMBOL));
  if (Version == nullptr || Entry.Run == nullptr || Entry.Release == nullptr)
    throw std::runtime_error("--builder cannot run: " + Path + " is not a qvxgrep builder module");
  if (const int Found = Version(); Found != QVXGREP_BUILDER_ABI_VERSION)
    throw std::runtime_error("--builder cannot run: the visual builder module " + Path + " has interface " +
                             std::to_string(Found) + ", this qvxgrep needs " +
                             std::to_string(QVXGREP_BUILDER_ABI_VERSION));
  return Entry;
}

}  // namespace

std::vector<std::string> BuilderModuleCandidates() {
  if (const char* Override = std::getenv("QVXGREP_BUILDER_MODULE"); Override != nullptr && *Override != '\0')
    // A bare name would send dlopen down the library path, not to the file
    // checked here.
    return {std::string(Override).find('/') == std::string::npos ? "./" + std::string(Override) : Override};
  std::vector<std::string> Candidates;
#ifdef QVXGREP_BUILDER_MODULE_NAME
  const std::string Folder = ProgramFolder();
  if (!Folder.empty()) {
    Candidates.push_back(JoinPath(Folder, QVXGREP_BUILDER_MODULE_FROM_BIN "/" QVXGREP_BUILDER_MODULE_NAME));
    Candidates.push_back(JoinPath(Folder, QVXGREP_BUILDER_MODULE_NAME));
  }
#endif
  return Candidates;
}

const BuilderEntry& LoadBuilder() {
  // The outcome of the one attempt, kept: the entry points or the message.
  static std::optional<BuilderEntry> Loaded;
  static std::string Failure;
  if (!Loaded && Failure.empty()) {
    try {
      Loaded = Load();
    } catch (const std::exception& E) {
      Failure = E.what();
    }
  }
  if (!Loaded) throw std::runtime_error(Failure);
  return *Loaded;
}

bool OpenBuilder(qvx::TQVXSearchFileGrep& Search) { return OpenBuilderWith(LoadBuilder(), Search); }

bool OpenBuilderWith(const BuilderEntry& Entry, qvx::TQVXSearchFileGrep& Search) {
  // Taken unchecked, as the file search takes it: the builder is where a
  // malformed expression gets mended, and the search compiles it after.
  const std::string Expression = Search.SearchString();
  qvx::TQVXSearchOptions* Options = Search.SearchOptions();
  QvxgrepBuilderRequest Request{};
  Request.Expression = Expression.data();
  Request.ExpressionLength = Expression.size();
  Request.MatchCase = Options->MatchCase() ? 1 : 0;
  Request.WholeWords = Options->WholeWordsOnly() ? 1 : 0;
  Request.Near = Options->NearestLength();
  Request.DialogOptions = Search.DlgBuilderOptions().ToBits();

  QvxgrepBuilderResult Result{};
  const int Outcome = Entry.Run(&Request, &Result);
  // Released whatever happens below; the strings are the module's.
  std::unique_ptr<QvxgrepBuilderResult, QvxgrepBuilderReleaseFn> Owned(&Result, Entry.Release);
  if (Outcome == QVXGREP_BUILDER_CANCELLED) return false;
  if (Outcome != QVXGREP_BUILDER_CONFIRMED)
    throw std::runtime_error(Result.Error != nullptr ? Result.Error : "the visual builder failed");

  Search.Refine()->SetTemplate(std::string(Result.Expression != nullptr ? Result.Expression : "",
                                           Result.Expression != nullptr ? Result.ExpressionLength : 0));
  // One bracket, so the component hears of the new options once.
  Options->BeginUpdate();
  Options->SetNearestLength(Result.Near);
  Options->SetWholeWordsOnly(Result.WholeWords != 0);
  Options->SetMatchCase(Result.MatchCase != 0);
  Options->EndUpdate(true);
  return true;
}

bool EditInBuilder(MatchSettings& Settings, const BuilderStep& Open) {
  qvx::TQVXSearchFileGrep Search(nullptr);
  Search.Refine()->SetTemplate(Settings.Expression);
  qvx::TQVXSearchOptions* Options = Search.SearchOptions();
  Options->SetMatchCase(Settings.MatchCase);
  Options->SetWholeWordsOnly(Settings.WholeWords);
  Options->SetNearestLength(Settings.Near);
  if (!Open(Search)) return false;
  Settings.Expression = Search.SearchString();
  Settings.MatchCase = Options->MatchCase();
  Settings.WholeWords = Options->WholeWordsOnly();
  Settings.Near = Options->NearestLength();
  return true;
}

}  // namespace qvxgrep
