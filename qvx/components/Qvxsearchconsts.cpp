/*
 * Pairs each identifier with its fixed number and built-in English text, then gathers the
 * addresses of all these objects into one table that a host can walk. Including the header is what
 * gives the constants external linkage: a namespace-scope const without a prior extern declaration
 * would be private to this file, and other users would fail to link.
 */
#include <qvx/components/Qvxsearchconsts.h>

namespace qvx {

const TResourceString QVXKT_DBRefineDialogCloseButtonCaption{65504, "Close"};
const TResourceString QVXKT_RVEFormCaption{65505, "Visual Search Builder"};
const TResourceString QVXKT_RVEFormVESheetCaption{65506, "Visual Editor"};
const TResourceString QVXKT_RVEFormOptionsPageCaption{65507, "&Options"};
const TResourceString QVXKT_RVEFormEvaluateButtonCaption{65508, "&Evaluate"};
const TResourceString QVXKT_RVEFormHELPButtonCaption{65509, "&Help"};
const TResourceString QVXKT_RVEFormCancelButtonCaption{65510, "Cancel"};
const TResourceString QVXKT_RVEFormOKButtonCaption{65511, "OK"};
const TResourceString MSG_MAX_PROCESS_CONST{65512, "Dead lock"};
// The ids jump from 65512 to 65520 here, so a table position cannot be computed from an id: this
// entry sits at index 9, although 65520 - 65504 is 16.
const TResourceString QVXKT_MathWholeCheckBoxCaption{65520, "&Whole Words"};
const TResourceString QVXKT_MatchCaseCheckBoxCaption{65521, "Match &Case"};
const TResourceString QVXKT_FinishedSearchingDocument{65522, "Search expression was not found."};
const TResourceString QVXKT_InvalidTemplate{65523, "Invalid search expression"};
const TResourceString QVXKT_CriteriaCaption{65524, "Cr&iteria"};
const TResourceString QVXKT_GROUP_S{65525, "Group"};
const TResourceString QVXKT_OPERATOR_S{65526, "Operator"};
const TResourceString QVXKT_CorrectTemplate{65527, "Expression syntax is correct!"};
const TResourceString QVXKT_InCorrectTemplate{65528, "Syntax error! Please check expression and fix syntax error."};
const TResourceString QVXKT_DBRefineDialogFormCaption{65529, "Find"};
// The accelerator is N because "&Find Next" takes F. The DBRefineDialog captions mark N, U, D, B
// and F, and a repeated letter would make the shortcut ambiguous.
const TResourceString QVXKT_DBRefineDialogFindWhatLabelCaption{65530, "Fi&nd what:"};
const TResourceString QVXKT_DBRefineDialogDirectionGroupBoxCaption{65531, "Direction"};
const TResourceString QVXKT_DBRefineDialogUpRadioButtonCaption{65532, "&Up"};
const TResourceString QVXKT_DBRefineDialogDownRadioButtonCaption{65533, "&Down"};
const TResourceString QVXKT_DBRefineDialogBuildButtonCaption{65534, "&Build..."};
const TResourceString QVXKT_DBRefineDialogFindNextButtonCaption{65535, "&Find Next"};

// Keep the entries in step with the declared count: an extra one fails to compile, but a forgotten
// one silently leaves a null pointer at the end.
const TResourceString* const QVXKTResourceStrings[QVXKTResourceStringCount] = {
    &QVXKT_DBRefineDialogCloseButtonCaption,
    &QVXKT_RVEFormCaption,
    &QVXKT_RVEFormVESheetCaption,
    &QVXKT_RVEFormOptionsPageCaption,
    &QVXKT_RVEFormEvaluateButtonCaption,
    &QVXKT_RVEFormHELPButtonCaption,
    &QVXKT_RVEFormCancelButtonCaption,
    &QVXKT_RVEFormOKButtonCaption,
    &MSG_MAX_PROCESS_CONST,
    &QVXKT_MathWholeCheckBoxCaption,
    &QVXKT_MatchCaseCheckBoxCaption,
    &QVXKT_FinishedSearchingDocument,
    &QVXKT_InvalidTemplate,
    &QVXKT_CriteriaCaption,
    &QVXKT_GROUP_S,
    &QVXKT_OPERATOR_S,
    &QVXKT_CorrectTemplate,
    &QVXKT_InCorrectTemplate,
    &QVXKT_DBRefineDialogFormCaption,
    &QVXKT_DBRefineDialogFindWhatLabelCaption,
    &QVXKT_DBRefineDialogDirectionGroupBoxCaption,
    &QVXKT_DBRefineDialogUpRadioButtonCaption,
    &QVXKT_DBRefineDialogDownRadioButtonCaption,
    &QVXKT_DBRefineDialogBuildButtonCaption,
    &QVXKT_DBRefineDialogFindNextButtonCaption,
};

}  // namespace qvx
