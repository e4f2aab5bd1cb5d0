// The two Qt controls of the builder form that carry more than Qt's own
// widgets do: a push button with a modal result and dialog roles, and the
// expression tree view with hooks for label editing and mouse presses.
//
// The form (QVXRVEFormUnit.ui) promotes its buttons and its tree to these
// classes. Both are also qvx::TObject, so that a button or the form can be
// the sender of the library's notification events (the Help button hands
// itself to OnDlgHelpClick).
#pragma once

#include <functional>
#include <string>

#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <qvx/platform/MessageDialog.h>
#include <qvx/platform/Object.h>

namespace qvx {

// A push button of a dialog form. A click on a button with a modal result
// closes the dialog it sits in with that result. A button flagged as a
// cancel button is pressed by Escape (TQVXRVEForm looks for the first
// visible one); the default button (QPushButton::isDefault) by Enter.
class TQVXButton : public QPushButton, public TObject {
  Q_OBJECT
  Q_PROPERTY(int modalResult READ ModalResult WRITE SetModalResult)
  Q_PROPERTY(bool cancel READ Cancel WRITE SetCancel)

public:
  // The toolkit's stock kinds: each brings its glyph, caption, modal result
  // and roles.
  enum TKind { bkCustom, bkOK, bkCancel, bkHelp };

  explicit TQVXButton(QWidget* Parent = nullptr);
  std::string ClassName() const override { return "TButton"; }

  int ModalResult() const { return FModalResult; }
  void SetModalResult(int Value) { FModalResult = Value; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  bool Default() const { return isDefault(); }
  void SetDefault(bool Value) { setDefault(Value); }

  TKind Kind() const { return FKind; }
  // bkOK: the default button, not a cancel button, result OK; bkCancel: a
  // cancel button, not the default, result Cancel; bkHelp: neither, no
  // result. bkCustom only records the kind.
  void SetKind(TKind Value);

  // The click handler in the framework's shape; raised after the modal
  // result (if any) has closed the dialog, with the button as sender.
  TNotifyEvent OnClick;

private:
  void Clicked();

  int FModalResult = mrNone;
  bool FCancel = false;
  TKind FKind = bkCustom;
};

// The item delegate of the tree: label edits are handed to the tree's
// OnEdited hook instead of being written into the item, and the line editor
// keeps Enter for itself so that ending an edit does not press the dialog's
// default button.
class TQVXTreeDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
  // The style option of an item as the delegate paints it, so that the tree
  // can find where the icon lies.
  void InitOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const { initStyleOption(Option, Index); }
};

// The expression tree view.
class TQVXTreeView : public QTreeWidget, public TObject {
  Q_OBJECT
public:
  explicit TQVXTreeView(QWidget* Parent = nullptr);
  std::string ClassName() const override { return "TTreeView"; }
  using QTreeWidget::edit;

  // Label editing is about to start on Node; clearing AllowEdit refuses it
  // (the handler may do something else instead, such as offer a menu).
  std::function<void(QTreeWidgetItem* Node, bool& AllowEdit)> OnEditing;
  // Label editing ended with Text accepted. Without a handler the text is
  // written into the item as Qt does.
  std::function<void(QTreeWidgetItem* Node, const QString& Text)> OnEdited;
  // Any mouse button went down at Pos (viewport coordinates), before the
  // view reacts to it.
  std::function<void(Qt::MouseButton Button, const QPoint& Pos)> OnMouseDown;

  // Where Node's icon is painted, in viewport coordinates; empty for a node
  // that is not shown or has no icon.
  QRect IconRect(QTreeWidgetItem* Node) const;

protected:
  bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
};

}  // namespace qvx
