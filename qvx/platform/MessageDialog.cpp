#include <qvx/platform/MessageDialog.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace qvx {

namespace {

std::mutex& HookLock() {
  static std::mutex Lock;
  return Lock;
}

TMessageDialogHook& Hook() {
  static TMessageDialogHook Instance;
  return Instance;
}

int32_t ToStandardError(const std::string& Msg, TMsgDlgButtons Buttons) {
  std::fprintf(stderr, "%s\n", Msg.c_str());
  std::fflush(stderr);
  for (int B = mbYes; B <= mbClose; ++B)
    if (Buttons.Contains(static_cast<TMsgDlgBtn>(B))) return ModalResultOf(static_cast<TMsgDlgBtn>(B));
  return mrNone;
}

}  // namespace

int32_t ModalResultOf(TMsgDlgBtn Button) {
  switch (Button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrHelp;
    case mbClose: return mrClose;
  }
  return mrNone;
}

int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx) {
  TMessageDialogHook Current;
  {
    std::lock_guard Guard(HookLock());
    Current = Hook();
  }
  if (Current) return Current(Msg, DlgType, Buttons, HelpCtx);
  return ToStandardError(Msg, Buttons);
}

TMessageDialogHook SetMessageDialogHook(TMessageDialogHook NewHook) {
  std::lock_guard Guard(HookLock());
  std::swap(Hook(), NewHook);
  return NewHook;
}

}  // namespace qvx
