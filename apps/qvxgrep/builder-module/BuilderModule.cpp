// qvxgrep-builder: the visual builder behind qvxgrep --builder, loaded at
// run time so that qvxgrep itself never depends on Qt.
//
// It makes a file-search component of its own from the request, opens the
// builder on it through qvx::builder and hands back what the user
// confirmed. Every failure, including Qt's refusal to start, comes back as
// a message: the module never ends the process and never lets an
// exception cross into qvxgrep.
//
// QVXGREP_BUILDER_TEST_ANSWER answers the dialog once it is up, so that a
// test can tell from outside that qvxgrep found and opened this module:
// "cancel" cancels, "ok" confirms, "ok:TEXT" confirms TEXT as the
// expression; an OK the dialog refuses (an expression that does not
// compile) prints the dialog's message on standard error and cancels.
#include "BuilderModule.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <qvx/builder/QVXDialogRoutines.h>
#include <qvx/builder/QVXQtIntegration.h>
#include <qvx/builder/QVXQtText.h>
#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/components/QVXSearchBase.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/FileGrep.h>
#include <qvx/platform/MessageDialog.h>

#define QVXGREP_BUILDER_EXPORT __attribute__((visibility("default")))

namespace qvxgrep_builder {

namespace {

std::function<void(qvx::TQVXRVEForm*)>& FormHook() {
  static std::function<void(qvx::TQVXRVEForm*)> Hook;
  return Hook;
}

bool Set(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value != nullptr && *Value != '\0';
}

// Qt ends the process (abort) when its platform cannot start: no X display
// for xcb, a display that does not answer, a plugin that is missing. Found
// out here first, that is a message like any other error: the plain cases
// by looking, the rest by letting a child process start Qt (qvxgrep calls
// the module before it starts any thread, so forking is safe).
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
    struct rlimit NoCore {
      0, 0
    };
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

// The test answer, given before the dialog's loop starts and acted on by
// the first turn of it.
void AnswerFromEnvironment(qvx::TQVXRVEForm* Form) {
  const char* Value = std::getenv("QVXGREP_BUILDER_TEST_ANSWER");
  if (Value == nullptr || *Value == '\0') return;
  const std::string Answer = Value;
  QTimer::singleShot(0, Form, [Form, Answer] {
    if (Answer == "cancel") {
      Form->reject();
      return;
    }
    if (Answer.rfind("ok:", 0) == 0) Form->SearchMemo->setPlainText(qvx::QVXKTToQString(Answer.substr(3)));
    // OK on an expression that does not compile shows why and keeps the
    // dialog open: the message goes to standard error, and the dialog,
    // left with nothing more to answer, is cancelled.
    const qvx::TMessageDialogHook Previous =
        qvx::SetMessageDialogHook([](const std::string& Msg, qvx::TMsgDlgType, qvx::TMsgDlgButtons, int32_t) {
          std::fprintf(stderr, "%s\n", Msg.c_str());
          return qvx::mrOk;
        });
    Form->OKButton->click();
    qvx::SetMessageDialogHook(Previous);
    if (Form->isVisible()) Form->reject();
  });
}

char* Copy(std::string_view Text) {
  char* Out = static_cast<char*>(std::malloc(Text.size() + 1));
  if (Out == nullptr) throw std::bad_alloc();
  std::memcpy(Out, Text.data(), Text.size());
  Out[Text.size()] = '\0';
  return Out;
}

void Fail(QvxgrepBuilderResult* Result, const char* Message) {
  // The message must arrive even when memory is short.
  Result->Error = ::strdup(Message);
  if (Result->Error == nullptr) Result->Error = ::strdup("out of memory");
}

int Run(const QvxgrepBuilderRequest& Request, QvxgrepBuilderResult& Result) {
  CheckGuiStarts();
  qvx::TQVXSearchFileGrep Search(nullptr);
  // Unchecked, as the file search takes it: the builder is where a
  // malformed expression gets mended.
  Search.Refine()->SetTemplate(std::string(Request.Expression, Request.ExpressionLength));
  qvx::TQVXSearchOptions* Options = Search.SearchOptions();
  Options->SetMatchCase(Request.MatchCase != 0);
  Options->SetWholeWordsOnly(Request.WholeWords != 0);
  Options->SetNearestLength(Request.Near);
  Search.SetDlgBuilderOptions(qvx::TQVXKTDialogOptions::FromBits(Request.DialogOptions));
  Search.OnDlgCustomize = [](qvx::TObject* Sender) {
    auto* Form = dynamic_cast<qvx::TQVXRVEForm*>(Sender);
    if (Form == nullptr) return;
    if (FormHook()) FormHook()(Form);
    AnswerFromEnvironment(Form);
  };
  if (!qvx::QVXKTRunBuilderDialog(Search)) return QVXGREP_BUILDER_CANCELLED;
  const std::string Expression = Search.SearchString();
  Result.Expression = Copy(Expression);
  Result.ExpressionLength = Expression.size();
  Result.MatchCase = Options->MatchCase() ? 1 : 0;
  Result.WholeWords = Options->WholeWordsOnly() ? 1 : 0;
  Result.Near = Options->NearestLength();
  return QVXGREP_BUILDER_CONFIRMED;
}

}  // namespace

void SetFormHook(std::function<void(qvx::TQVXRVEForm*)> Hook) { FormHook() = std::move(Hook); }

}  // namespace qvxgrep_builder

extern "C" {

QVXGREP_BUILDER_EXPORT int qvxgrep_builder_abi_version(void) { return QVXGREP_BUILDER_ABI_VERSION; }

QVXGREP_BUILDER_EXPORT int qvxgrep_builder_run(const QvxgrepBuilderRequest* Request, QvxgrepBuilderResult* Result) {
  if (Result == nullptr) return QVXGREP_BUILDER_FAILED;
  *Result = QvxgrepBuilderResult{};
  if (Request == nullptr || (Request->Expression == nullptr && Request->ExpressionLength != 0)) {
    qvxgrep_builder::Fail(Result, "the visual builder was called without an expression");
    return QVXGREP_BUILDER_FAILED;
  }
  try {
    return qvxgrep_builder::Run(*Request, *Result);
  } catch (const std::exception& E) {
    qvxgrep_builder_release(Result);
    qvxgrep_builder::Fail(Result, E.what());
  } catch (...) {
    qvxgrep_builder_release(Result);
    qvxgrep_builder::Fail(Result, "the visual builder failed");
  }
  return QVXGREP_BUILDER_FAILED;
}

QVXGREP_BUILDER_EXPORT void qvxgrep_builder_release(QvxgrepBuilderResult* Result) {
  if (Result == nullptr) return;
  std::free(Result->Expression);
  std::free(Result->Error);
  *Result = QvxgrepBuilderResult{};
}

}  // extern "C"
