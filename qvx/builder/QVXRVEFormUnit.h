// TQVXRVEForm: the visual search builder, the modal dialog in which a user
// writes a search expression with operator buttons (the simple interface)
// or assembles it as a tree of terms, operators and groups (the extended
// interface), checks its syntax and sets the match options.
//
// The controls come from the Designer form QVXRVEFormUnit.ui and carry its
// names (SearchMemo, VETree, ...) as public members, as the form's published
// fields. The tree is a view of compiled code: BuildVE compiles a text
// (language/ExpressionCompiler.h, under the form's TextKind) and BuildTree
// turns the postfix code into nodes; BuildSearchString turns nodes back into
// text. In the simple interface the memo holds the expression and the tree
// follows it; in the extended interface the user edits the tree, and the
// memo (hidden there) takes the tree's text after every edit. Text moves in
// and out of the widgets as UTF-8 (QVXQtText.h), so captions and the memo
// show any script. QVXDialogRoutines.h opens the form for the components and
// moves values in and out of it.
//
// The form is laid out with Qt layouts: it opens at its designed size and
// grows with its window, the memo, the word box and the tree taking the
// room; captioned controls keep their designed widths, which is what
// FitCaptionFonts fits captions to.
//
// Every node of VETree carries a kind (group, term, operator) and a 32-bit
// data word: the operator tag in bits 0 to 14 and the NOT flag in bit 15.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <qvx/builder/QVXControls.h>
#include <qvx/builder/QVXRVEImages.h>
#include <qvx/builder/ui_QVXRVEFormUnit.h>
#include <qvx/platform/Object.h>
#include <qvx/platform/TextModel.h>

namespace qvx {

class TSegment;

using TTreeNode = QTreeWidgetItem;

enum TQVXNodeKind : int32_t { nkGroup = 0, nkTerm = 1, nkOperator = 2 };

// Operator tags, as the nodes, the radio buttons and the menu items carry
// them.
inline constexpr int32_t QVXKT_TAG_OR = 0;
inline constexpr int32_t QVXKT_TAG_AND = 1;
inline constexpr int32_t QVXKT_TAG_NEAR = 2;
inline constexpr int32_t QVXKT_NOT_FLAG = 0x8000;
// On a term node: the term is literal, its * and ? themselves, and is
// written back as the escaped phrase that says so.
inline constexpr int32_t QVXKT_LITERAL_FLAG = 0x4000;
// On a term node: the term is a regular expression, its caption the term as
// written (/k[mz]alloc/, /(?<=a)b/p for a Perl one), and written back so.
inline constexpr int32_t QVXKT_REGEX_FLAG = 0x2000;

// The word of a tag: 0 "OR", 2 "NEAR", anything else "AND".
std::string QVXKTTagWord(int32_t Tag);

// Where the form opens unless it is placed: its stored position.
inline const QPoint QVXKTDesignedFormPosition{332, 444};

// Notification of the current expression text.
using TOnQVXRVEChange = std::function<void(TObject* Sender, const std::string& szText)>;

class TQVXRVEForm : public QDialog, public TObject, public Ui::QVXRVEForm {
  Q_OBJECT
  Q_PROPERTY(bool SimpleInterface READ SimpleInterface WRITE SetSimpleInterface)

public:
  explicit TQVXRVEForm(QWidget* Parent = nullptr);
  ~TQVXRVEForm() override;
  std::string ClassName() const override { return "TQVXRVEForm"; }

  // Which interface is in use. The setter only stores the value: the page
  // is switched by QVXKTSetUpDialog and UpdateOnShow.
  bool SimpleInterface() const { return FSimpleInterface; }
  void SetSimpleInterface(bool Value) { FSimpleInterface = Value; }

  // How the form's own compiles (the tree, the check on OK) and the quoting
  // of captions read the bytes of the expression: the text kind of the
  // component served (platform/TextModel.h), UTF-8 unless set.
  TQVXKTTextKind TextKind() const { return FTextKind; }
  void SetTextKind(TQVXKTTextKind Value) { FTextKind = Value; }

  const TOnQVXRVEChange& OnChangeSearchString() const { return FOnChangeSearchString; }
  void SetOnChangeSearchString(TOnQVXRVEChange Value) { FOnChangeSearchString = std::move(Value); }

  // The controls that the Designer form cannot hold.
  QTimer* UpdateTimer;
  QMenu* OperatorMenu;
  TQVXImageList TreeImageList;

  // The expression: the text of SearchMemo, in both interfaces.
  std::string SearchText() const;

  // The reaction to every change of the memo text: ChangedSS, the rebuild
  // timer restarted, Evaluate enabled exactly when the memo is not empty.
  void UpdateBuilder();
  // Appends Text at the end of the memo, whatever the caret, and puts the
  // caret after it.
  void AddSearchString(const std::string& Text);
  // Replaces the memo text and rebuilds the tree from it at once.
  void SetSearchString(const std::string& Text);
  // Shows the page SimpleInterface names and empties the word box, the memo
  // and the tree.
  void UpdateOnShow();
  // The enabling rules of the extended interface.
  void UpdateBtn();
  // Raises OnChangeSearchString with the text of the whole tree (in the
  // simple interface: the memo text).
  void ChangedSS();
  // The reaction to every edit of the tree. In the extended interface the
  // tree is the expression the user works on, so its text replaces the memo
  // text (the expression OK confirms and Evaluate checks) without a rebuild;
  // in the simple interface the memo stays the expression, and a tree edit
  // lasts until the next rebuild. Then ChangedSS.
  void TreeChanged();
  // SyntaxLabel, under the tree, says where Expression stops parsing and
  // what the parser met there (language/SyntaxErrorPlace.h), so that a tree
  // left empty by a broken expression explains itself; it is hidden for an
  // expression that compiles and for a blank one.
  void ShowSyntaxProblem(const std::string& Expression);

  // Node data.
  static int32_t NodeKind(const TTreeNode* Node);
  static bool IsGroup(const TTreeNode* Node);
  static bool IsTerm(const TTreeNode* Node);
  static bool IsOperator(const TTreeNode* Node);
  static int32_t NodeData(const TTreeNode* Node);
  static int32_t GetTag(const TTreeNode* Node);
  void SetTag(TTreeNode* Node, int32_t Tag);
  static bool GetNOT(const TTreeNode* Node);
  void SetNOT(TTreeNode* Node, bool Flag);
  // The tag the radio buttons choose: AND, else OR, else NEAR.
  int32_t GetUITag() const;

  // Tree operations.
  TTreeNode* CurrentNode() const;
  // A new node with an empty caption: the last at the root level when Node
  // is missing or at the root level, else the last child of Node's parent.
  TTreeNode* AddNewNode(TTreeNode* Node, TQVXNodeKind Kind = nkTerm);
  // At least two nodes selected, all with the parent of the first.
  bool CheckSelected() const;
  bool CheckForNearParam(const TTreeNode* Node) const;
  // The selected nodes in display order.
  std::vector<TTreeNode*> SelectedNodes() const;

  // Conversions.
  // The tree of Text, or an empty tree and the parser's complaint in
  // SyntaxLabel when Text does not compile; answers whether it compiled.
  bool BuildVE(const std::string& Text);
  // The tree of Code, in place of the one shown. Code that is not well
  // formed leaves the tree empty and raises ECodeError (runtime/CodeFold.h),
  // which the form's handlers show as they show every error.
  void BuildTree(const TSegment& Code);
  // The text of Node, or of the whole tree when Node is missing, joining
  // with OperatorWord where no operator node says otherwise.
  std::string BuildSearchString(const TTreeNode* Node, const std::string& OperatorWord) const;

  // Shrinks the font of every caption that does not fit its control's
  // bounds at the form's font; the bounds never change.
  void FitCaptionFonts();

  // The handlers, named as the stored form names them.
  void FormCreate();
  void FormDeactivate() {}
  void SearchMemoChange();
  void SearchMemo1Change() { SearchMemoChange(); }
  void OpenBBtnClick() { AddSearchString("("); }
  void CloseBBtnClick() { AddSearchString(")"); }
  void AsteriskButtonClick() { AddSearchString("*"); }
  void QuestButtonClick() { AddSearchString("?"); }
  void AndBtnClick() { AddSearchString(" AND "); }
  void OrBtnClick() { AddSearchString(" OR "); }
  void NotBtnClick() { AddSearchString(" NOT "); }
  void NearBtnClick() { AddSearchString(" NEAR "); }
  void WordEditChange() { UpdateBtn(); }
  // Enter runs Add when AddButton is enabled; true when the key was Enter,
  // which then goes no further.
  bool WordEditKeyDown(int Key);
  void NEARRadioClick() { UpdateBtn(); }
  void NEARRadio1Click() { NEARRadioClick(); }
  void AddButtonClick();
  void AddOperatorBtnClick();
  void AddOperatorBtn1Click() { AddOperatorBtnClick(); }
  void DelBtnClick();
  void GroupBtnClick();
  void UngroupBtnClick();
  void AND1Click(QAction* Item);
  void VETreeChange() { UpdateBtn(); }
  void VETreeEditing(TTreeNode* Node, bool& AllowEdit);
  void VETreeEdited(TTreeNode* Node, const QString& Text);
  void VETreeGetImageIndex(TTreeNode* Node);
  void VETreeMouseDown(Qt::MouseButton Button, const QPoint& Pos);
  void UpdateTimerTimer();
  // Says whether the expression compiles, and when not, where it stops and
  // what the parser met there, as OK does.
  void EvaluateButtonClick();

  // The first visible, enabled button flagged as a cancel button in tab
  // order, which Escape presses; and the default button, which Enter does.
  TQVXButton* CancelRoleButton() const;
  TQVXButton* DefaultRoleButton() const;

  // Closing with the window's close button gives the modal result Cancel.
  void reject() override;
  // OK (the result mrOk) closes the form only on an expression that
  // compiles: otherwise the parser's message, with the line and column
  // where it failed (language/SyntaxErrorPlace.h), is shown, the failing
  // token is selected in the memo, and the form stays open to be mended.
  void done(int Result) override;

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // Evaluate is enabled exactly when the memo is not empty (unless hidden).
  void UpdateEvaluateButton();
  TTreeNode* MakeNode(TQVXNodeKind Kind, const QString& Caption, int32_t Data);
  void SetNodeData(TTreeNode* Node, int32_t Data);
  std::string NodeText(const TTreeNode* Node, const std::string& OperatorWord) const;
  std::string OperatorCaption(int32_t Tag) const;
  void MoveNode(TTreeNode* Node, TTreeNode* NewParent, int Index);
  // Puts Wrapper where the first of Nodes stands and moves Nodes (not
  // empty) into it, in their order.
  void WrapNodes(const std::vector<TTreeNode*>& Nodes, TTreeNode* Wrapper);
  void PressDefaultButton();
  void Connect();
  // Runs a handler from Qt's event loop: an error it raises is shown as the
  // framework shows an unhandled error, and goes no further.
  template <typename F>
  void Guarded(F&& Handler);

  bool FSimpleInterface = true;
  TQVXKTTextKind FTextKind = TQVXKTTextKind::Utf8;
  TOnQVXRVEChange FOnChangeSearchString;
};

}  // namespace qvx
