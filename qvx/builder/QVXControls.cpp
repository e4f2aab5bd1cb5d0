#include <qvx/builder/QVXControls.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>

namespace qvx {

namespace {

// The caption the toolkit gives a standard dialog button, translated as the
// rest of Qt is.
QString StockCaption(QDialogButtonBox::StandardButton Which) {
  QDialogButtonBox Box;
  QPushButton* Button = Box.addButton(Which);
  return Button ? Button->text() : QString();
}

// The tree's label editor. QLineEdit lets Enter travel on to its parents
// after it has reported it, and in a dialog that presses the default button:
// an accepted label edit would close the builder.
class TQVXLabelEdit : public QLineEdit {
public:
  using QLineEdit::QLineEdit;

protected:
  void keyPressEvent(QKeyEvent* Event) override {
    QLineEdit::keyPressEvent(Event);
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) Event->accept();
  }
};

}  // namespace

TQVXButton::TQVXButton(QWidget* Parent) : QPushButton(Parent) {
  connect(this, &QPushButton::clicked, this, &TQVXButton::Clicked);
}

void TQVXButton::Clicked() {
  // The handler may destroy the dialog, and the dialog may destroy us.
  QPointer<TQVXButton> Self(this);
  if (FModalResult != mrNone) {
    if (auto* Dialog = qobject_cast<QDialog*>(window())) Dialog->done(FModalResult);
  }
  if (Self && OnClick) OnClick(this);
}

void TQVXButton::SetKind(TKind Value) {
  FKind = Value;
  switch (Value) {
    case bkCustom: return;
    case bkOK:
      setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
      setText(StockCaption(QDialogButtonBox::Ok));
      FModalResult = mrOk;
      SetDefault(true);
      FCancel = false;
      break;
    case bkCancel:
      setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, this));
      setText(StockCaption(QDialogButtonBox::Cancel));
      FModalResult = mrCancel;
      SetDefault(false);
      FCancel = true;
      break;
    case bkHelp:
      setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton, nullptr, this));
      setText(StockCaption(QDialogButtonBox::Help));
      FModalResult = mrNone;
      SetDefault(false);
      FCancel = false;
      break;
  }
}

QWidget* TQVXTreeDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* Editor = new TQVXLabelEdit(Parent);
  Editor->setFrame(false);
  return Editor;
}

void TQVXTreeDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
  auto* Tree = qobject_cast<TQVXTreeView*>(parent());
  auto* Line = qobject_cast<QLineEdit*>(Editor);
  if (Tree && Line && Tree->OnEdited) {
    if (QTreeWidgetItem* Node = Tree->itemFromIndex(Index)) Tree->OnEdited(Node, Line->text());
    return;
  }
  QStyledItemDelegate::setModelData(Editor, Model, Index);
}

TQVXTreeView::TQVXTreeView(QWidget* Parent) : QTreeWidget(Parent) { setItemDelegate(new TQVXTreeDelegate(this)); }

QRect TQVXTreeView::IconRect(QTreeWidgetItem* Node) const {
  if (!Node) return {};
  const QModelIndex Index = indexFromItem(Node);
  const QRect Rect = visualRect(Index);
  if (!Index.isValid() || Rect.isEmpty()) return {};
  QStyleOptionViewItem Option;
  initViewItemOption(&Option);
  Option.rect = Rect;
  if (auto* Delegate = qobject_cast<TQVXTreeDelegate*>(itemDelegate())) Delegate->InitOption(&Option, Index);
  if (!(Option.features & QStyleOptionViewItem::HasDecoration)) return {};
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &Option, this);
}

bool TQVXTreeView::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) {
  // Qt calls this for every press and click as well; an editor opens only
  // for an edit trigger the view accepts. A click on a selected item first
  // arms a timer (a double click may follow) that comes back here with
  // AllEditTriggers, so that is when the question is asked.
  const bool Opening = Trigger == AllEditTriggers ||
                       (Trigger != NoEditTriggers && Trigger != SelectedClicked && (editTriggers() & Trigger));
  if (Opening && OnEditing && Index.isValid()) {
    if (QTreeWidgetItem* Node = itemFromIndex(Index)) {
      bool AllowEdit = true;
      OnEditing(Node, AllowEdit);
      // Refused, the attempt is still dealt with (Qt would warn of a failed
      // edit otherwise).
      if (!AllowEdit) return true;
    }
  }
  return QTreeWidget::edit(Index, Trigger, Event);
}

void TQVXTreeView::mousePressEvent(QMouseEvent* Event) {
  if (OnMouseDown) OnMouseDown(Event->button(), Event->position().toPoint());
  QTreeWidget::mousePressEvent(Event);
}

}  // namespace qvx
