/*
 * Routes the core library's message pump, its wake-up for queued synchronous calls and its message
 * dialogs through Qt. Installing the hooks saves the earlier ones: the pump and wake hooks still
 * call them after Qt's part, and the message hook falls back on its predecessor when no
 * QApplication exists. A wake posts an event to a receiver object, whose handler drains the queue
 * on the thread that installed the hooks. The owner and title of a box travel beside the message
 * in a thread-local scope. A GUI session creates the application before the hooks and takes both
 * down in the reverse order.
 */
#include <qvx/builder/QVXQtIntegration.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <qvx/builder/QVXQtText.h>
#include <qvx/platform/Application.h>
#include <qvx/platform/Exceptions.h>

namespace qvx {

namespace {

// Receives, on the main thread, the event a worker posts after queueing a
// synchronous call, and runs the queue. It is ours rather than qApp so that
// a post never races with the application object going away.
class TSyncReceiver : public QObject {
public:
  static QEvent::Type EventType() {
    // Registered once for the process. A local static is initialised under a lock of its own, so a
    // worker thread may be the first to ask.
    static const auto Type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return Type;
  }

  bool event(QEvent* Event) override {
    if (Event->type() != EventType()) return QObject::event(Event);
    Application().CheckSynchronize();
    return true;
  }
};

struct TIntegration {
  bool Installed = false;
  std::function<void()> PreviousPump;
  std::function<void()> PreviousWake;
  TMessageDialogHook PreviousMessage;
  std::unique_ptr<TSyncReceiver> Receiver;
};

TIntegration& Integration() {
  static TIntegration Instance;
  return Instance;
}

// Guards the receiver against the wake hook, which runs on worker threads.
std::mutex& ReceiverLock() {
  static std::mutex Lock;
  return Lock;
}
TSyncReceiver* gReceiver = nullptr;

void WakeMainThread() {
  // The lock is held across the post, not just the test: removal clears the pointer under the same
  // lock before it destroys the receiver, so a post never reaches a deleted object. The event
  // belongs to Qt once posted.
  std::lock_guard Guard(ReceiverLock());
  if (gReceiver) QCoreApplication::postEvent(gReceiver, new QEvent(TSyncReceiver::EventType()));
}

void PumpQt() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  if (const auto& Previous = Integration().PreviousPump) Previous();
}

// Set by QVXKTOwnedMessageDlg for the one box it shows.
struct TBoxScope {
  // Tells an owner that is deliberately null from no owner given. When set, a null Owner means an
  // unowned box; otherwise ShowBox looks for the active window itself.
  bool Active = false;
  QPointer<QWidget> Owner;
  QString Title;
};
thread_local TBoxScope tBoxScope;

QMessageBox::Icon IconOf(TMsgDlgType DlgType) {
  switch (DlgType) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton StandardButtonOf(TMsgDlgBtn Button) {
  switch (Button) {
    case mbYes: return QMessageBox::Yes;
    case mbNo: return QMessageBox::No;
    case mbOK: return QMessageBox::Ok;
    case mbCancel: return QMessageBox::Cancel;
    case mbAbort: return QMessageBox::Abort;
    case mbRetry: return QMessageBox::Retry;
    case mbIgnore: return QMessageBox::Ignore;
    case mbAll: return QMessageBox::NoButton;  // Qt has no "All": a button of our own
    case mbNoToAll: return QMessageBox::NoToAll;
    case mbYesToAll: return QMessageBox::YesToAll;
    case mbHelp: return QMessageBox::Help;
    case mbClose: return QMessageBox::Close;
  }
  return QMessageBox::NoButton;
}

int32_t WithoutQt(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx) {
  // Without widgets the earlier hook decides. With none, the text goes to stderr and the answer is
  // the offered button with the lowest enum value, or mrNone when no button was offered, so a
  // console program never waits for input here.
  if (const auto& Previous = Integration().PreviousMessage) return Previous(Msg, DlgType, Buttons, HelpCtx);
  std::fprintf(stderr, "%s\n", Msg.c_str());
  std::fflush(stderr);
  for (int B = mbYes; B <= mbClose; ++B)
    if (Buttons.Contains(static_cast<TMsgDlgBtn>(B))) return ModalResultOf(static_cast<TMsgDlgBtn>(B));
  return mrNone;
}

int32_t ShowBox(const TBoxScope& Scope, const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                int32_t HelpCtx) {
  // The cast matters: a plain QCoreApplication is an instance too, but widgets cannot be created
  // under it.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return WithoutQt(Msg, DlgType, Buttons, HelpCtx);
  QWidget* Owner = Scope.Active ? Scope.Owner.data() : QApplication::activeModalWidget();
  if (!Scope.Active && !Owner) Owner = QApplication::activeWindow();
  const QString Title = Scope.Active ? Scope.Title : QVXKTMessageDialogTitle(DlgType);
  QMessageBox Box(IconOf(DlgType), Title, QVXKTToQString(Msg), QMessageBox::NoButton, Owner);
  std::map<QAbstractButton*, int32_t> Results;
  for (int B = mbYes; B <= mbClose; ++B) {
    const auto Button = static_cast<TMsgDlgBtn>(B);
    if (!Buttons.Contains(Button)) continue;
    QAbstractButton* Made = Button == mbAll ? Box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole)
                                            : Box.addButton(StandardButtonOf(Button));
    Results[Made] = ModalResultOf(Button);
  }
  // An empty button set still gets an OK button of our own, so that its click is found in the map
  // and answers mrOk.
  if (Results.empty()) Results[Box.addButton(QMessageBox::Ok)] = mrOk;
  Box.exec();
  const auto Found = Results.find(Box.clickedButton());
  // clickedButton is null when the box was dismissed without a button, and that counts as
  // mrCancel.
  return Found == Results.end() ? mrCancel : Found->second;
}

int32_t QtMessageHook(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx) {
  // Copied before any change of thread. The scope is thread-local, so the lambda below, running on
  // the main thread, would otherwise read that thread's scope and lose the worker's owner and
  // title.
  const TBoxScope Scope = tBoxScope;
  if (IsMainThread()) return ShowBox(Scope, Msg, DlgType, Buttons, HelpCtx);
  // Widgets live on the main thread only.
  int32_t Result = mrNone;
  // The captures are references to this stack frame, which relies on Synchronize returning only
  // after the call has run.
  Application().Synchronize([&] { Result = ShowBox(Scope, Msg, DlgType, Buttons, HelpCtx); });
  return Result;
}

}  // namespace

void QVXKTInstallQtIntegration() {
  TIntegration& I = Integration();
  if (I.Installed) return;
  // A QObject handles its events on the thread that created it, which is why installation belongs
  // on the main thread.
  I.Receiver = std::make_unique<TSyncReceiver>();
  {
    std::lock_guard Guard(ReceiverLock());
    gReceiver = I.Receiver.get();
  }
  I.PreviousPump = Application().SetPumpHook(PumpQt);
  I.PreviousWake = Application().SetWakeMainThreadHook([] {
    WakeMainThread();
    if (const auto& Previous = Integration().PreviousWake) Previous();
  });
  I.PreviousMessage = SetMessageDialogHook(QtMessageHook);
  I.Installed = true;
  // Calls queued before we could hear of them.
  WakeMainThread();
}

void QVXKTRemoveQtIntegration() {
  TIntegration& I = Integration();
  if (!I.Installed) return;
  // The hooks go back before the receiver is destroyed. Emptying the saved slots also leaves
  // PumpQt and the wake lambda nothing stale to chain to.
  SetMessageDialogHook(std::exchange(I.PreviousMessage, {}));
  Application().SetWakeMainThreadHook(std::exchange(I.PreviousWake, {}));
  Application().SetPumpHook(std::exchange(I.PreviousPump, {}));
  {
    std::lock_guard Guard(ReceiverLock());
    gReceiver = nullptr;
  }
  I.Receiver.reset();
  I.Installed = false;
}

bool QVXKTQtIntegrationInstalled() { return Integration().Installed; }

int32_t QVXKTOwnedMessageDlg(QWidget* Owner, const QString& Title, const std::string& Msg, TMsgDlgType DlgType,
                             TMsgDlgButtons Buttons) {
  const TBoxScope Saved = tBoxScope;
  tBoxScope = TBoxScope{true, Owner, Title};
  // The destructor restores the previous scope even when MessageDlg throws, and a call nested in
  // another one gives the outer owner and title back.
  struct TRestore {
    const TBoxScope& Saved;
    ~TRestore() { tBoxScope = Saved; }
  } Restore{Saved};
  return MessageDlg(Msg, DlgType, Buttons, 0);
}

QString QVXKTMessageDialogTitle(TMsgDlgType DlgType) {
  switch (DlgType) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
  }
  return QGuiApplication::applicationDisplayName();
}

bool QVXKTGuiAvailable(std::string* Why) {
  // A process can hold one application object, so an existing one settles the question either way
  // and the display variables are not consulted. Why may be null and is written on failure alone.
  if (QCoreApplication::instance()) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    if (Why) *Why = "the visual builder needs a QApplication, and this program runs a QCoreApplication";
    return false;
  }
#if defined(__unix__) && !defined(__APPLE__)
  auto Set = [](const char* Name) {
    const char* Value = std::getenv(Name);
    return Value && *Value;
  };
  // A variable set to an empty string counts as unset: DISPLAY="" with the other two missing is
  // refused. On other platforms this test is left out.
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    if (Why) *Why = "the visual builder needs a display: set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM";
    return false;
  }
#endif
  return true;
}

TQVXGuiSession::TQVXGuiSession() {
  std::string Why;
  // Thrown before anything is created or installed, so a failed session has nothing to undo. Past
  // this line, an existing instance is known to be a QApplication.
  if (!QVXKTGuiAvailable(&Why)) throw Exception(Why);
  if (!QCoreApplication::instance()) {
    // QApplication keeps references to both for its whole life.
    static int Argc = 1;
    static char Name[] = "qvxsearch";
    static char* Argv[] = {Name, nullptr};
    FApplication = std::make_unique<QApplication>(Argc, Argv);
  }
  // The flag records who installed the hooks. If they were there already, the destructor leaves
  // them in place.
  if (!QVXKTQtIntegrationInstalled()) {
    QVXKTInstallQtIntegration();
    FInstalledIntegration = true;
  }
}

TQVXGuiSession::~TQVXGuiSession() {
  // A host's own application keeps the hooks; ours takes them along.
  if (FApplication) {
    // The receiver is a QObject and goes while the application still exists.
    if (FInstalledIntegration) QVXKTRemoveQtIntegration();
    FApplication.reset();
  }
}

}  // namespace qvx
