/*
 * Runs the builder dialog for a search component and carries values both ways.
 * QVXKTShowBuilderForm drives a run: it fills the form from the component, places it, lets the
 * host customise it, executes it and writes back only on OK. Placement is split between pure
 * arithmetic and routines that measure the widgets and the monitor, which the shared main form
 * helps to choose. A static initializer registers the run as the dialog hook.
 */
#include <qvx/builder/QVXDialogRoutines.h>

#include <memory>

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTextCursor>

#include <qvx/builder/QVXQtIntegration.h>
#include <qvx/builder/QVXQtText.h>
#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/components/QVXSearchBase.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/FileGrep.h>
#include <qvx/platform/Exceptions.h>

namespace qvx {

namespace {

// A QPointer clears itself when the widget is destroyed, so QVXKTMainForm then falls back to
// searching the top-level windows.
QPointer<QWidget> gMainForm;

// Without a monitor the result is QSize(), which is invalid; the centring routines test isValid()
// and leave the form where it is.
QSize MonitorSize() {
  QScreen* Monitor = QVXKTDialogMonitor();
  return Monitor ? Monitor->geometry().size() : QSize();
}

void RequireComponent(const TQVXSearchBaseDlgComponent* Component, const char* Routine) {
  if (!Component) throw Exception(std::string(Routine) + ": no component");
}

}  // namespace

// On a monitor 1920 wide, a child 600 wide over a parent 400 wide at 1500 starts at 1400, would
// end at 2000 and is pulled back to 1320. The clamp to 0 comes last, so a child larger than the
// monitor keeps its left or top edge at 0 and overhangs at the far side.
QPoint QVXKTCenterChildPosition(const QRect& Parent, const QSize& Child, const QSize& Monitor) {
  auto Axis = [](int ParentStart, int ParentExtent, int ChildExtent, int MonitorExtent) {
    int Start = ParentStart + (ParentExtent - ChildExtent) / 2;
    if (Start + ChildExtent > MonitorExtent) Start = MonitorExtent - ChildExtent;
    if (Start < 0) Start = 0;
    return Start;
  };
  return {Axis(Parent.x(), Parent.width(), Child.width(), Monitor.width()),
          Axis(Parent.y(), Parent.height(), Child.height(), Monitor.height())};
}

// A form wider than the monitor gets a negative position: 2000 on 1920 gives -40, an equal
// overhang on both sides.
QPoint QVXKTCenterFormPosition(const QSize& Form, const QSize& Monitor) {
  return {(Monitor.width() - Form.width()) / 2, (Monitor.height() - Form.height()) / 2};
}

void QVXKTSetMainForm(QWidget* Form) { gMainForm = Form; }

QWidget* QVXKTMainForm() {
  if (gMainForm) return gMainForm.data();
  // Top-level widgets need a QApplication; the cast also gives null when there is no application
  // object.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(Window) && Window->isVisible()) return Window;
  return nullptr;
}

QScreen* QVXKTDialogMonitor() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  if (QWidget* Main = QVXKTMainForm()) {
    QWidget* Active = QApplication::activeWindow();
    return (Active ? Active : Main)->screen();
  }
  const QList<QScreen*> Monitors = QGuiApplication::screens();
  return Monitors.isEmpty() ? nullptr : Monitors.front();
}

void QVXKTCenterChild(QWidget* Parent, QWidget* Child) {
  if (!Parent || !Child) return;
  const QSize Monitor = MonitorSize();
  if (!Monitor.isValid()) return;
  // Parent may be a nested control, so the frame of its top-level window is used.
  const QRect ParentBounds = Parent->window()->frameGeometry();
  Child->move(QVXKTCenterChildPosition(ParentBounds, Child->frameGeometry().size(), Monitor));
}

void QVXKTCenterForm(QWidget* Form) {
  if (!Form) return;
  const QSize Monitor = MonitorSize();
  if (!Monitor.isValid()) return;
  Form->move(QVXKTCenterFormPosition(Form->frameGeometry().size(), Monitor));
}

void QVXKTSetUpDialog(TQVXRVEForm* Form, TQVXSearchBaseDlgComponent* Component, TQVXKTTextKind Kind) {
  if (!Form) return;
  RequireComponent(Component, "QVXKTSetUpDialog");
  Form->SetTextKind(Kind);
  const TQVXKTDialogOptions Options = Component->DlgBuilderOptions();

  Form->EvaluateButton->setVisible(Options.Contains(vboShowEvaluateButton));
  Form->CancelButton->setVisible(Options.Contains(vboShowCancelButton));
  Form->HelpButton->setVisible(Options.Contains(vboShowHelpButton));

  if (Options.Contains(vboShowGlyphs)) {
    // Before the form is shown isVisible() would be false for its buttons; isHidden() still tells
    // which ones were switched off above.
    if (!Form->HelpButton->isHidden()) Form->HelpButton->SetKind(TQVXButton::bkHelp);
    if (!Form->CancelButton->isHidden()) Form->CancelButton->SetKind(TQVXButton::bkCancel);
    Form->OKButton->SetKind(TQVXButton::bkOK);
    Form->FitCaptionFonts();
  }

  if (!Form->HelpButton->isHidden() && Component->OnDlgHelpClick) Form->HelpButton->OnClick = Component->OnDlgHelpClick;

  Form->PageControl->setTabVisible(Form->PageControl->indexOf(Form->OptionsPage), Options.Contains(vboShowOptionsPage));

  const bool Simple = Options.Contains(vboSimpleInterface);
  Form->Pages->setCurrentWidget(Simple ? Form->SimplePage : Form->ExtPage);
  Form->SetSimpleInterface(Simple);

  // A refine is read through its own accessors, other components through GetTemplate and
  // SearchOptions(). QVXKTAssignDialogValues makes the same split, and the two must stay matched.
  if (auto* Refine = dynamic_cast<TQVXRefine*>(Component)) {
    Form->SearchMemo->setPlainText(QVXKTToQString(Refine->Template()));
    Form->MCCheck->setChecked(Refine->MatchCase());
    Form->WWCheck->setChecked(Refine->WholeWordsOnly());
  } else {
    Form->SearchMemo->setPlainText(QVXKTToQString(Component->GetTemplate()));
    Form->MCCheck->setChecked(Component->SearchOptions()->MatchCase());
    Form->WWCheck->setChecked(Component->SearchOptions()->WholeWordsOnly());
  }

  Form->UpdateBuilder();
  if (!Form->SimpleInterface()) return;

  QTextCursor Selection = Form->SearchMemo->textCursor();
  if (Options.Contains(vboAutoSelect)) {
    Selection.movePosition(QTextCursor::Start);
    Selection.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  } else {
    Selection.movePosition(QTextCursor::End);
  }
  // textCursor() returned a copy, so the selection takes effect only once it is set back.
  Form->SearchMemo->setTextCursor(Selection);
  Form->SearchMemo->setFocus();
}

void QVXKTAssignDialogValues(TQVXRVEForm* Form, TQVXSearchBaseDlgComponent* Component) {
  if (!Form) return;
  RequireComponent(Component, "QVXKTAssignDialogValues");
  const std::string Expression = Form->SearchText();
  if (auto* Refine = dynamic_cast<TQVXRefine*>(Component)) {
    Refine->SetTemplate(Expression);
    Refine->SetMatchCase(Form->MCCheck->isChecked());
    Refine->SetWholeWordsOnly(Form->WWCheck->isChecked());
  } else {
    Component->SetTemplate(Expression);
    Component->SearchOptions()->SetMatchCase(Form->MCCheck->isChecked());
    Component->SearchOptions()->SetWholeWordsOnly(Form->WWCheck->isChecked());
  }
}

TQVXFormOwner::TQVXFormOwner(QWidget* Form, TComponent* AOwner) : TComponent(AOwner), FForm(Form) {}

QWidget* QVXKTOwnerForm(const TComponent* Component) {
  if (!Component) return nullptr;
  auto* Owner = dynamic_cast<const TQVXFormOwner*>(Component->Owner());
  return Owner ? Owner->Form() : nullptr;
}

bool QVXKTShowBuilderForm(TQVXRefine& Refine, TParentForm Parent, int32_t X, int32_t Y) {
  QWidget* Form = static_cast<QWidget*>(Parent.Window());
  // Widgets need a QApplication, so the session must be declared before Builder: destruction in
  // reverse order then deletes the form while the application still exists.
  TQVXGuiSession Session;
  bool Result = false;
  auto Builder = std::make_unique<TQVXRVEForm>();
  QVXKTSetUpDialog(Builder.get(), &Refine, Refine.TextKind());

  const TQVXKTDialogOptions Options = Refine.DlgBuilderOptions();
  if (Form) {
    QVXKTCenterChild(Form, Builder.get());
  } else if (Options.Contains(vboCenterDialog)) {
    if (Options.Contains(vboCenterOwnerForm)) {
      if (QWidget* OwnerForm = QVXKTOwnerForm(&Refine)) QVXKTCenterChild(OwnerForm, Builder.get());
    } else {
      QVXKTCenterForm(Builder.get());
    }
  } else {
    // -1 leaves that coordinate as it is: X = -1, Y = 100 moves a frame at (40, 30) to (40, 100).
    QPoint At = Builder->frameGeometry().topLeft();
    if (X != -1) At.setX(X);
    if (Y != -1) At.setY(Y);
    Builder->move(At);
  }

  // Raised after set-up and placement, so neither overwrites what the handler changes on the form.
  if (Refine.OnDlgCustomize) Refine.OnDlgCustomize(Builder.get());
  if (Builder->exec() == mrOk) {
    Result = true;
    QVXKTAssignDialogValues(Builder.get(), &Refine);
  }
  return Result;
}

void QVXKTInstallBuilderDialog() { QVXKTSetBuilderDialogHook(QVXKTShowBuilderForm); }

namespace {

// Linking qvx::builder installs the builder for TQVXRefine::ShowDialog: the
// library's link options keep this unit in every program that links it
// (qvxsearch_builder_dialog_anchor), and this runs before main.
const bool gBuilderDialogInstalled = (QVXKTInstallBuilderDialog(), true);

}  // namespace

// Null and -1, -1 name no parent and no position, which leaves placement to the dialog options.
bool QVXKTRunBuilderDialog(TQVXSearchFileGrep& Search) { return Search.ShowBuilderDialog(nullptr, -1, -1); }

}  // namespace qvx

// Named in qvx::builder's link options (--undefined), which makes the linker
// keep this unit, and with it the installation above, in a static link.
extern "C" {
// A const at namespace scope has internal linkage by default; declaring it extern first gives the
// linker a symbol to find.
extern const int qvxsearch_builder_dialog_anchor;
const int qvxsearch_builder_dialog_anchor = 1;
}
