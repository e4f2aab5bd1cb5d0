// The library's platform hooks served by Qt.
//
// The core library knows nothing of Qt: its application object pumps
// messages through a hook, wakes the main thread through a hook when a
// worker thread queues a synchronous call, and shows message dialogs
// through a hook (platform/Application.h, platform/MessageDialog.h). This
// unit fills the three with Qt: the pump services Qt's event loop, the wake
// posts an event to the main thread whose handler runs the queued calls (so
// a threaded file search works while Qt's loop sleeps), and message dialogs
// become QMessageBox.
//
// ShowDialog installs the integration by itself; a Qt application that
// runs threaded searches without ever opening the builder installs it once
// after creating its QApplication.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QString>

#include <qvx/platform/MessageDialog.h>

class QApplication;
class QWidget;

namespace qvx {

// Installs the three hooks; main thread only. A second call does nothing.
// The hooks chain to whatever was installed before: the previous pump hook
// still runs after Qt's, and the previous ones come back on removal.
void QVXKTInstallQtIntegration();
void QVXKTRemoveQtIntegration();
bool QVXKTQtIntegrationInstalled();

// Shows Msg through the library's message dialog, so that whoever replaced
// the hook (a host, a test) sees it, and tells the Qt hook which window
// owns the box and what its title is.
int32_t QVXKTOwnedMessageDlg(QWidget* Owner, const QString& Title, const std::string& Msg, TMsgDlgType DlgType,
                             TMsgDlgButtons Buttons);

// The title the Qt hook gives a message dialog of a kind when the caller
// names none: "Warning", "Error", "Information", "Confirm"; the
// application's name for mtCustom.
QString QVXKTMessageDialogTitle(TMsgDlgType DlgType);

// True when a Qt GUI can start here: a QApplication exists already, or a
// platform is named (QT_QPA_PLATFORM) or a display is reachable (DISPLAY,
// WAYLAND_DISPLAY). Why receives the reason when it cannot.
bool QVXKTGuiAvailable(std::string* Why = nullptr);

// Makes sure a QApplication exists while it lives: a program without one
// (a console host that opens the builder) gets one for that time. Raises
// qvx::Exception when no GUI can start (see QVXKTGuiAvailable) or when the
// process has a QCoreApplication without widgets.
class TQVXGuiSession {
public:
  TQVXGuiSession();
  ~TQVXGuiSession();
  TQVXGuiSession(const TQVXGuiSession&) = delete;
  TQVXGuiSession& operator=(const TQVXGuiSession&) = delete;

  // True when this session made the application.
  bool Created() const { return FApplication != nullptr; }

private:
  std::unique_ptr<QApplication> FApplication;
  bool FInstalledIntegration = false;
};

}  // namespace qvx
