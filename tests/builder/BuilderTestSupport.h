// Helpers of the builder's tests: the shape of the tree as a short text,
// a message-dialog hook that records instead of showing, and driving a
// modal dialog from a timer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <qvx/builder/QVXQtText.h>
#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/platform/MessageDialog.h>

namespace qvxtest {

// AND(a,!b): an operator by its word, a group as G(...), a term by its
// caption, "!" before a negated node, siblings separated by commas.
inline std::string Shape(const QTreeWidgetItem* Node) {
  std::string Text = qvx::TQVXRVEForm::GetNOT(Node) ? "!" : "";
  if (qvx::TQVXRVEForm::IsTerm(Node)) return Text + qvx::QVXKTFromQString(Node->text(0));
  Text += qvx::TQVXRVEForm::IsGroup(Node) ? std::string("G") : qvx::QVXKTTagWord(qvx::TQVXRVEForm::GetTag(Node));
  Text += "(";
  for (int I = 0; I < Node->childCount(); ++I) Text += (I ? "," : "") + Shape(Node->child(I));
  return Text + ")";
}

inline std::string Shape(const qvx::TQVXRVEForm& Form) {
  std::string Text;
  for (int I = 0; I < Form.VETree->topLevelItemCount(); ++I)
    Text += (I ? " " : "") + Shape(Form.VETree->topLevelItem(I));
  return Text;
}

struct RecordedMessage {
  std::string Msg;
  qvx::TMsgDlgType Type;
  qvx::TMsgDlgButtons Buttons;
};

// Replaces the message-dialog hook for its lifetime; every message is
// recorded and answered with Answer.
class MessageRecorder {
public:
  explicit MessageRecorder(int32_t Answer = qvx::mrOk) {
    FPrevious = qvx::SetMessageDialogHook(
        [this, Answer](const std::string& Msg, qvx::TMsgDlgType Type, qvx::TMsgDlgButtons Buttons, int32_t) {
          Messages.push_back({Msg, Type, Buttons});
          return Answer;
        });
  }
  ~MessageRecorder() { qvx::SetMessageDialogHook(FPrevious); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  std::vector<RecordedMessage> Messages;

private:
  qvx::TMessageDialogHook FPrevious;
};

// Runs Action on the first modal widget of type W once one is up (polling
// from the event loop, so it works from inside exec()).
template <typename W>
void WhenModal(std::function<void(W*)> Action, int TimeoutMs = 5000) {
  auto* Poll = new QTimer;
  auto Waited = std::make_shared<int>(0);
  QObject::connect(Poll, &QTimer::timeout, [Poll, Action, Waited, TimeoutMs] {
    *Waited += 10;
    if (auto* Found = qobject_cast<W*>(QApplication::activeModalWidget())) {
      Poll->stop();
      Poll->deleteLater();
      Action(Found);
    } else if (*Waited > TimeoutMs) {
      Poll->stop();
      Poll->deleteLater();
    }
  });
  Poll->start(10);
}

}  // namespace qvxtest
