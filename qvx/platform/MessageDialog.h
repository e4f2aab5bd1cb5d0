// Message dialogs: the framework's MessageDlg, routed through a hook.
//
// The library shows a message in only one place (a rejected search
// expression of the file search). Without a hook the text goes to standard
// error, one line, and the dialog answers as if its first button had been
// pressed; the Qt builder installs a hook that shows a real message box.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <qvx/platform/Set.h>

namespace qvx {

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : uint8_t {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// Modal results, as the framework numbers them.
constexpr int32_t mrNone = 0;
constexpr int32_t mrOk = 1;
constexpr int32_t mrCancel = 2;
constexpr int32_t mrAbort = 3;
constexpr int32_t mrRetry = 4;
constexpr int32_t mrIgnore = 5;
constexpr int32_t mrYes = 6;
constexpr int32_t mrNo = 7;
constexpr int32_t mrClose = 8;
constexpr int32_t mrHelp = 9;
constexpr int32_t mrAll = 12;
constexpr int32_t mrNoToAll = 13;
constexpr int32_t mrYesToAll = 14;

// The modal result a button gives.
int32_t ModalResultOf(TMsgDlgBtn Button);

using TMessageDialogHook =
    std::function<int32_t(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx)>;

// Shows Msg modally and answers the modal result of the button pressed.
int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx);

// Installs the hook (an empty function restores standard error); answers
// the previous one.
TMessageDialogHook SetMessageDialogHook(TMessageDialogHook Hook);

}  // namespace qvx
