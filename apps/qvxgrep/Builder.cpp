#include "Builder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include <qvx/components/QVXSearchBase.h>
#include <qvx/engine/QVXRefineUnit.h>

#ifdef QVXGREP_HAS_BUILDER
#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
// The routines' header uses QWidget without bringing it in.
#include <QWidget>
#include <qvx/builder/QVXDialogRoutines.h>
#include <qvx/builder/QVXQtIntegration.h>
#endif

namespace qvxgrep {

namespace {

#ifdef QVXGREP_HAS_BUILDER
bool Set(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value != nullptr && *Value != '\0';
}

// Qt ends the process (abort) when its platform cannot start: no X display
// for xcb, a display that does not answer, a plugin that is missing. Found
// out here first, that is a message and status 2 like any other error: the
// plain cases by looking, the rest by letting a child process start Qt
// (while this process has no other thread yet, so forking is safe).
void CheckGuiStarts() {
  std::string Why;
  if (!qvx::QVXKTGuiAvailable(&Why)) throw std::runtime_error(Why);
  const char* Platform = std::getenv("QT_QPA_PLATFORM");
  const std::string_view Chosen = Platform != nullptr ? Platform : "";
  if (Chosen.substr(0, 3) == "xcb" && !Set("DISPLAY"))
    throw std::runtime_error("the visual builder needs a display: QT_QPA_PLATFORM is xcb and DISPLAY is not set");
  if (QCoreApplication::instance() != nullptr) return;

  std::fflush(nullptr);
  const pid_t Child = ::fork();
  if (Child < 0) return;  // no probe; the dialog itself will tell
  if (Child == 0) {
    // A probe that fails leaves no core file behind.
    struct rlimit NoCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &NoCore);
    static int Argc = 1;
    static char Name[] = "qvxgrep";
    static char* Argv[] = {Name, nullptr};
    QApplication Probe(Argc, Argv);
    ::_exit(0);
  }
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0)
    if (errno != EINTR) return;
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    throw std::runtime_error("the visual builder cannot open a window: Qt could not start its platform" +
                             std::string(Chosen.empty() ? "" : " '" + std::string(Chosen) + "'"));
}
#endif

}  // namespace

bool BuilderAvailable() {
#ifdef QVXGREP_HAS_BUILDER
  return true;
#else
  return false;
#endif
}

bool OpenBuilder(qvx::TQVXSearchFileGrep& Search) {
#ifdef QVXGREP_HAS_BUILDER
  CheckGuiStarts();
  return qvx::QVXKTRunBuilderDialog(Search);
#else
  (void)Search;
  throw std::runtime_error("--builder is not available in this build: it was made without Qt");
#endif
}

bool EditInBuilder(MatchSettings& Settings, const BuilderStep& Open) {
  qvx::TQVXSearchFileGrep Search(nullptr);
  // Unchecked, as the file search takes it: the builder is where a
  // malformed expression gets mended, and the search compiles it after.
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
