/*
 * Sends a message to the installed hook, or to standard error when there is none, and answers with
 * a modal result either way.
 */
#include <qvx/platform/MessageDialog.h>

#include <qvx/platform/HookSlot.h>

#include <cstdio>
#include <utility>

namespace qvx {

namespace {

// Built on first use, so a hook can be installed even during static initialisation.
THookSlot<TMessageDialogHook>& Hook() {
  static THookSlot<TMessageDialogHook> Instance;
  return Instance;
}

int32_t ToStandardError(const std::string& Msg, TMsgDlgButtons Buttons) {
  std::fprintf(stderr, "%s\n", Msg.c_str());
  std::fflush(stderr);
  // First means lowest in the enumeration: mbOK with mbCancel answers mrOk. An empty set gives
  // mrNone.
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
  // Called through a copy, with the slot's lock released, so the hook may itself replace the hook.
  const TMessageDialogHook Current = Hook().Get();
  if (Current) return Current(Msg, DlgType, Buttons, HelpCtx);
  return ToStandardError(Msg, Buttons);
}

TMessageDialogHook SetMessageDialogHook(TMessageDialogHook NewHook) { return Hook().Set(std::move(NewHook)); }

}  // namespace qvx
