// Opening the builder for a component: placing the form on the screen and
// moving the expression and the match options between a dialog component
// (components/QVXSearchBase.h) and the form (QVXRVEFormUnit.h).
//
// TQVXRefine::ShowDialog and TQVXSearchFileGrep::ShowBuilderDialog belong
// to their components, which know nothing of Qt: they open the builder
// through the refine's dialog hook (engine/QVXRefineUnit.h), which this
// unit fills with QVXKTShowBuilderForm. A program that links qvx::builder
// has it filled before main; one that does not has no Qt dependency.
//
// Geometry follows the framework's forms: a window's left, top, width and
// height are those of its frame, and only a monitor's width and height
// count (its limits run from 0 to them, wherever it lies on the desktop).
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <qvx/platform/Component.h>
#include <qvx/platform/ParentForm.h>
#include <qvx/platform/TextModel.h>

class QScreen;
class QWidget;

namespace qvx {

class TQVXRefine;
class TQVXRVEForm;
class TQVXSearchBaseDlgComponent;
class TQVXSearchFileGrep;

// Centres Child on Parent, kept inside the monitor's width and height.
// Nothing happens when either is missing.
void QVXKTCenterChild(QWidget* Parent, QWidget* Child);
// Moves Form to the centre of the monitor, without clamping.
void QVXKTCenterForm(QWidget* Form);

// Applies the component's dialog options to the form and loads its
// expression and match options into it; Kind is the text kind of the
// component's text model, which the form's own compiles read words by
// (TQVXRVEForm::SetTextKind). Nothing happens without a form; the component
// is required (qvx::Exception without one).
void QVXKTSetUpDialog(TQVXRVEForm* Form, TQVXSearchBaseDlgComponent* Component,
                      TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);
// Writes the form's expression (the memo text, which in the extended
// interface is the tree's text once the user has edited the tree) and match
// options back through the component's setters.
void QVXKTAssignDialogValues(TQVXRVEForm* Form, TQVXSearchBaseDlgComponent* Component);

// The placement arithmetic of the two centring routines, divisions
// truncating toward zero.
QPoint QVXKTCenterChildPosition(const QRect& Parent, const QSize& Child, const QSize& Monitor);
QPoint QVXKTCenterFormPosition(const QSize& Form, const QSize& Monitor);

// The application's main form: the one set here, else the first visible
// QMainWindow among the top-level widgets, else none.
void QVXKTSetMainForm(QWidget* Form);
QWidget* QVXKTMainForm();
// The monitor the centring routines use: with a main form, the one showing
// the active window, else the one showing the main form; without, the first
// monitor.
QScreen* QVXKTDialogMonitor();

// A Qt form as the owner of components. The framework's components can be
// owned by a form; here forms are widgets and components are not, so a form
// that owns components does it through one of these (vboCenterOwnerForm
// centres the builder on it). It is a component like any other and destroys
// what it owns.
class TQVXFormOwner : public TComponent {
public:
  explicit TQVXFormOwner(QWidget* Form, TComponent* AOwner = nullptr);
  std::string ClassName() const override { return "TQVXFormOwner"; }
  // Null once the widget is gone.
  QWidget* Form() const { return FForm.data(); }

private:
  QPointer<QWidget> FForm;
};

// The form a component's owner stands for, or null.
QWidget* QVXKTOwnerForm(const TComponent* Component);

// Opens the builder for Refine over Form (a QWidget, or none) at X, Y: the
// dialog hook of TQVXRefine::ShowDialog, which places the form, raises
// OnDlgCustomize, shows it modally and on OK writes the values back.
bool QVXKTShowBuilderForm(TQVXRefine& Refine, TParentForm Form, int32_t X, int32_t Y);
// Installs QVXKTShowBuilderForm as the dialog hook. The library does it by
// itself when it is linked, so a host calls this only to put it back after
// installing a hook of its own.
void QVXKTInstallBuilderDialog();

// The entry point for a program that opens the builder on a file search
// (qvxgrep --builder): makes sure a QApplication exists for the time of the
// dialog, opens the builder unparented at its centred position and answers
// whether the user confirmed. Raises qvx::Exception when no GUI can start.
bool QVXKTRunBuilderDialog(TQVXSearchFileGrep& Search);

}  // namespace qvx
