// The library's user-visible texts under their fixed identifiers.
//
// Each text is looked up when it is used (TResourceString::Text), so a
// translation table installed with SetResourceStringTable replaces it without
// new code. Some identifiers name texts that no component of the library
// shows; they are kept because hosts refer to them. "&" in a caption marks
// the following letter as the control's keyboard accelerator.
#pragma once

#include <qvx/platform/ResourceString.h>

namespace qvx {

extern const TResourceString QVXKT_DBRefineDialogCloseButtonCaption;  // 65504
extern const TResourceString QVXKT_RVEFormCaption;                    // 65505
extern const TResourceString QVXKT_RVEFormVESheetCaption;             // 65506
extern const TResourceString QVXKT_RVEFormOptionsPageCaption;         // 65507
extern const TResourceString QVXKT_RVEFormEvaluateButtonCaption;      // 65508
extern const TResourceString QVXKT_RVEFormHELPButtonCaption;          // 65509
extern const TResourceString QVXKT_RVEFormCancelButtonCaption;        // 65510
extern const TResourceString QVXKT_RVEFormOKButtonCaption;            // 65511
// Named by the wildcard unit (engine/QVXWildcardUnit.h), which no component
// of the library shows; kept here with the rest of the table.
extern const TResourceString MSG_MAX_PROCESS_CONST;                         // 65512, "Dead lock"
extern const TResourceString QVXKT_MathWholeCheckBoxCaption;                // 65520
extern const TResourceString QVXKT_MatchCaseCheckBoxCaption;                // 65521
extern const TResourceString QVXKT_FinishedSearchingDocument;               // 65522
extern const TResourceString QVXKT_InvalidTemplate;                         // 65523
extern const TResourceString QVXKT_CriteriaCaption;                         // 65524
extern const TResourceString QVXKT_GROUP_S;                                 // 65525
extern const TResourceString QVXKT_OPERATOR_S;                              // 65526
extern const TResourceString QVXKT_CorrectTemplate;                         // 65527
extern const TResourceString QVXKT_InCorrectTemplate;                       // 65528
extern const TResourceString QVXKT_DBRefineDialogFormCaption;               // 65529
extern const TResourceString QVXKT_DBRefineDialogFindWhatLabelCaption;      // 65530
extern const TResourceString QVXKT_DBRefineDialogDirectionGroupBoxCaption;  // 65531
extern const TResourceString QVXKT_DBRefineDialogUpRadioButtonCaption;      // 65532
extern const TResourceString QVXKT_DBRefineDialogDownRadioButtonCaption;    // 65533
extern const TResourceString QVXKT_DBRefineDialogBuildButtonCaption;        // 65534
extern const TResourceString QVXKT_DBRefineDialogFindNextButtonCaption;     // 65535

// Every resource string of the library, in id order, for hosts that build a
// translation table (and for checking that none is missing).
inline constexpr int QVXKTResourceStringCount = 25;
extern const TResourceString* const QVXKTResourceStrings[QVXKTResourceStringCount];

}  // namespace qvx
