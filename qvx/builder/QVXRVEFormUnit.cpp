#include <qvx/builder/QVXRVEFormUnit.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextCursor>
#include <QTreeWidgetItemIterator>

#include <qvx/builder/QVXQtIntegration.h>
#include <qvx/builder/QVXQtText.h>
#include <qvx/components/Qvxsearchconsts.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/SyntaxErrorPlace.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Utf8.h>
#include <qvx/runtime/CodeFold.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

namespace {

// Both roles sit on column 0: KindRole holds the node kind, DataRole the operator tag combined
// with the NOT flag bit. Read and write them through the helpers below, which keep the two parts
// apart.
constexpr int KindRole = Qt::UserRole;
constexpr int DataRole = Qt::UserRole + 1;

QString Text(const TResourceString& S) { return QVXKTToQString(S.Text()); }

// A term's caption as expression text. A phrase from compiled code holds
// its words without the quotation marks, and a word typed into the word box
// may hold blanks, operator characters or a keyword; written back bare, the
// compiler would read something else, so the language writes it
// (QVXKTQuoteTerm). A caption too long for a token is written as a phrase
// all the same, which the compiler refuses as too long rather than reading
// its pieces as some other expression; one it cannot write at all (a zero
// byte) stays as it stands, and the text does not read back as that term.
// A literal term's node (QVXKT_LITERAL_FLAG) is written as the literal, its
// * and ? escaped. An empty caption is no term and stays empty.
std::string QuoteCaption(const std::string& Caption, TQVXKTTextKind Kind, bool Literal = false) {
  if (Caption.empty()) return Caption;
  TQVXKTQuotedTerm Quoted = QVXKTQuoteTerm(Caption, Kind, Literal);
  if (!Quoted.Failed()) return std::move(Quoted.Text);
  const char Mark = Caption.find('"') == std::string::npos ? '"' : '\'';
  if (Caption.find(Mark) != std::string::npos || Caption.find('\0') != std::string::npos) return Caption;
  return Mark + Caption + Mark;
}

bool IsLiteral(const TTreeNode* Node) {
  return TQVXRVEForm::IsTerm(Node) && (TQVXRVEForm::NodeData(Node) & QVXKT_LITERAL_FLAG) != 0;
}

bool IsRegex(const TTreeNode* Node) {
  return TQVXRVEForm::IsTerm(Node) && (TQVXRVEForm::NodeData(Node) & QVXKT_REGEX_FLAG) != 0;
}

// A term node's caption as expression text: a regex's caption is already
// the term as written.
std::string TermText(const TTreeNode* Node, TQVXKTTextKind Kind) {
  const std::string Caption = QVXKTFromQString(Node->text(0));
  return IsRegex(Node) ? Caption : QuoteCaption(Caption, Kind, IsLiteral(Node));
}

// True when Text begins with "(" and the parenthesis that this opens closes
// at the last character. Parentheses inside quoted phrases do not count.
bool OuterPairSpansAll(const std::string& Text) {
  if (Text.size() < 2 || Text.front() != '(') return false;
  int Depth = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (QVXKTIsQuoteMark(static_cast<unsigned char>(C))) {
      // The phrase closes at the first mark no backslash escapes.
      size_t Close = I + 1;
      while (Close < Text.size() && Text[Close] != C) Close += Text[Close] == '\\' ? 2 : 1;
      if (Close < Text.size()) I = Close;
      continue;
    }
    if (C == '(') ++Depth;
    if (C == ')' && --Depth == 0) return I + 1 == Text.size();
  }
  return false;
}

void AppendJoined(std::string& Result, const std::string& Part, const std::string& Word) {
  // An empty part adds no operator word either: "a", "" and "b" joined with AND give "a AND b".
  if (Part.empty()) return;
  if (!Result.empty()) Result += " " + Word + " ";
  Result += Part;
}

QString WithoutMnemonics(const QString& Caption) {
  QString Plain;
  for (qsizetype I = 0; I < Caption.size(); ++I) {
    // Skips the marker and keeps the character behind it, so "&All" becomes "All" and "&&" becomes
    // "&". A lone ampersand at the end is kept.
    if (Caption[I] == u'&' && I + 1 < Caption.size()) ++I;
    Plain += Caption[I];
  }
  return Plain;
}

// The width a control leaves for its caption.
int CaptionRoom(QWidget* Control) {
  QStyle* Style = Control->style();
  if (auto* Push = qobject_cast<QPushButton*>(Control)) {
    QStyleOptionButton Option;
    Option.initFrom(Push);
    Option.text = Push->text();
    Option.icon = Push->icon();
    Option.iconSize = Push->iconSize();
    if (Push->isDefault()) Option.features |= QStyleOptionButton::DefaultButton;
    if (Push->autoDefault()) Option.features |= QStyleOptionButton::AutoDefaultButton;
    int Room = Style->subElementRect(QStyle::SE_PushButtonContents, &Option, Push).width() - 4;
    if (!Push->icon().isNull()) Room -= Push->iconSize().width() + 4;
    return Room;
  }
  if (qobject_cast<QRadioButton*>(Control))
    return Control->width() - Style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, Control) -
           Style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, Control) - 2;
  if (qobject_cast<QCheckBox*>(Control))
    return Control->width() - Style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, Control) -
           Style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, Control) - 2;
  return Control->width();
}

QString CaptionOf(QWidget* Control) {
  if (auto* Button = qobject_cast<QAbstractButton*>(Control)) return WithoutMnemonics(Button->text());
  if (auto* Label = qobject_cast<QLabel*>(Control)) return WithoutMnemonics(Label->text());
  return {};
}

void SaveExpansion(TTreeNode* Node, std::vector<std::pair<TTreeNode*, bool>>& States) {
  States.emplace_back(Node, Node->isExpanded());
  for (int I = 0; I < Node->childCount(); ++I) SaveExpansion(Node->child(I), States);
}

void ExpandAll(TTreeNode* Node) {
  Node->setExpanded(true);
  for (int I = 0; I < Node->childCount(); ++I) ExpandAll(Node->child(I));
}

// The node before Node in display order, collapsed branches included: the
// last descendant of the previous sibling, else the parent.
TTreeNode* PreviousInDisplayOrder(QTreeWidget* Tree, TTreeNode* Node) {
  TTreeNode* Parent = Node->parent();
  const int Index = Parent ? Parent->indexOfChild(Node) : Tree->indexOfTopLevelItem(Node);
  // A first child is preceded by its parent. For the first top-level node that is null, which
  // callers must expect.
  if (Index <= 0) return Parent;
  TTreeNode* Prev = Parent ? Parent->child(Index - 1) : Tree->topLevelItem(Index - 1);
  while (Prev->childCount() > 0) Prev = Prev->child(Prev->childCount() - 1);
  return Prev;
}

TTreeNode* NextSibling(QTreeWidget* Tree, TTreeNode* Node) {
  TTreeNode* Parent = Node->parent();
  // Asking for the index behind the last one yields null, which is the answer for a last sibling.
  if (Parent) return Parent->child(Parent->indexOfChild(Node) + 1);
  return Tree->topLevelItem(Tree->indexOfTopLevelItem(Node) + 1);
}

// What the parser said and where, as one line for a person: the parser's
// message, the line and column, and the token it stopped at or that the
// text ended too early.
std::string DescribeSyntaxError(const std::string& Text, const TQVXKTSyntaxErrorPlace& Place) {
  const std::string At = Place.Length == 0 ? std::string() : "at '" + Text.substr(Place.Offset, Place.Length) + "'";
  if (!Place.Expected.empty()) return QVXKTSyntaxErrorLine(Place) + (At.empty() ? "" : " (" + At + ")");
  const std::string Where = "line " + std::to_string(Place.Line) + ", column " + std::to_string(Place.Column);
  return Place.Message + " (" + Where + ": " + (At.empty() ? "the expression ends too early" : At) + ")";
}

bool IsBlank(const std::string& Text) { return Text.find_first_not_of(" \t\r\n") == std::string::npos; }

bool IsEnter(const QKeyEvent* Key) {
  // The Enter key of the numeric pad carries KeypadModifier, so that one is masked out. Enter with
  // Shift, Ctrl or Alt does not count.
  return (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) &&
         (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

std::string QVXKTTagWord(int32_t Tag) {
  // Expects a tag without the NOT flag, as GetTag returns it; with the flag set, OR and NEAR would
  // not match and come out as AND.
  if (Tag == QVXKT_TAG_OR) return "OR";
  if (Tag == QVXKT_TAG_NEAR) return "NEAR";
  return "AND";
}

// A tool window with only a close button that stays on top. Set before the
// form's geometry: changing the flags later would forget the designed
// position.
TQVXRVEForm::TQVXRVEForm(QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
  setupUi(this);
  // uic applies the form's stored size but not its position.
  move(QVXKTDesignedFormPosition);
  // Designed at 96 dpi for an 11-pixel sans-serif: keep the pixel size and
  // take the nearest family this system has.
  QFont FormFont = font();
  FormFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                        QStringLiteral("Tahoma"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                        QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans")});
  FormFont.setPixelSize(11);
  setFont(FormFont);

  UpdateTimer = new QTimer(this);
  UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
  UpdateTimer->setInterval(100);
  UpdateTimer->setSingleShot(true);

  OperatorMenu = new QMenu(this);
  OperatorMenu->setObjectName(QStringLiteral("OperatorMenu"));
  OperatorMenu->addActions({AND1, OR1, NEAR1});

  // The selection stays visible while the tree has no focus.
  QPalette TreePalette = VETree->palette();
  for (auto Role : {QPalette::Highlight, QPalette::HighlightedText})
    TreePalette.setColor(QPalette::Inactive, Role, TreePalette.color(QPalette::Active, Role));
  VETree->setPalette(TreePalette);

  // The note under the tree reports a fault: in the colour of one.
  QPalette NotePalette = SyntaxLabel->palette();
  NotePalette.setColor(QPalette::WindowText, QColor(176, 0, 0));
  SyntaxLabel->setPalette(NotePalette);

  AddButton->setIcon(TreeImageList.Icon(tiTerm));
  AddOperatorBtn->setIcon(TreeImageList.Icon(tiOperator));
  DelBtn->setIcon(QVXKTButtonGlyphIcon(bgDelete));
  GroupBtn->setIcon(TreeImageList.Icon(tiGroup));
  UngroupBtn->setIcon(QVXKTButtonGlyphIcon(bgUngroup));

  SearchMemo->installEventFilter(this);
  WordEdit->installEventFilter(this);
  Connect();
  FormCreate();
}

TQVXRVEForm::~TQVXRVEForm() {
  // Qt deletes the controls after this body has run; a signal that one of
  // them raised on its way out would reach a form that is half gone.
  for (QObject* Child : findChildren<QObject*>()) Child->disconnect(this);
  // These callbacks are plain function objects, not Qt connections, so disconnect does not reach
  // them and they are cleared separately.
  VETree->OnEditing = nullptr;
  VETree->OnEdited = nullptr;
  VETree->OnMouseDown = nullptr;
}

template <typename F>
void TQVXRVEForm::Guarded(F&& Handler) {
  // An exception must not travel out of a slot into Qt's event loop. What the handler changed
  // before it threw stays changed.
  try {
    Handler();
  } catch (const std::exception& Error) {
    QVXKTOwnedMessageDlg(this, QGuiApplication::applicationDisplayName(), Error.what(), mtError, TMsgDlgButtons{mbOK});
  }
}

void TQVXRVEForm::Connect() {
  auto On = [this](auto* Sender, auto Signal, auto Handler) {
    // The lambda takes none of the signal's arguments, so one helper serves signals of different
    // signatures. With the form as context object, Qt also drops the connection when the form
    // goes.
    connect(Sender, Signal, this, [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); });
  };
  On(SearchMemo, &QPlainTextEdit::textChanged, &TQVXRVEForm::SearchMemoChange);
  On(OpenBBtn, &QPushButton::clicked, &TQVXRVEForm::OpenBBtnClick);
  On(CloseBBtn, &QPushButton::clicked, &TQVXRVEForm::CloseBBtnClick);
  On(AsteriskButton, &QPushButton::clicked, &TQVXRVEForm::AsteriskButtonClick);
  On(QuestButton, &QPushButton::clicked, &TQVXRVEForm::QuestButtonClick);
  On(AndBtn, &QPushButton::clicked, &TQVXRVEForm::AndBtnClick);
  On(OrBtn, &QPushButton::clicked, &TQVXRVEForm::OrBtnClick);
  On(NotBtn, &QPushButton::clicked, &TQVXRVEForm::NotBtnClick);
  On(NearBtn, &QPushButton::clicked, &TQVXRVEForm::NearBtnClick);
  On(WordEdit, &QLineEdit::textChanged, &TQVXRVEForm::WordEditChange);
  On(NEARRadio, &QRadioButton::clicked, &TQVXRVEForm::NEARRadioClick);
  On(AddButton, &QToolButton::clicked, &TQVXRVEForm::AddButtonClick);
  On(AddOperatorBtn, &QToolButton::clicked, &TQVXRVEForm::AddOperatorBtnClick);
  On(DelBtn, &QToolButton::clicked, &TQVXRVEForm::DelBtnClick);
  On(GroupBtn, &QToolButton::clicked, &TQVXRVEForm::GroupBtnClick);
  On(UngroupBtn, &QToolButton::clicked, &TQVXRVEForm::UngroupBtnClick);
  // The current item and the selection can change independently of each other, so both signals
  // lead to the same handler.
  On(VETree, &QTreeWidget::currentItemChanged, &TQVXRVEForm::VETreeChange);
  On(VETree, &QTreeWidget::itemSelectionChanged, &TQVXRVEForm::VETreeChange);
  On(UpdateTimer, &QTimer::timeout, &TQVXRVEForm::UpdateTimerTimer);
  On(EvaluateButton, &QPushButton::clicked, &TQVXRVEForm::EvaluateButtonClick);
  for (QAction* Item : {AND1, OR1, NEAR1})
    connect(Item, &QAction::triggered, this, [this, Item] { Guarded([this, Item] { AND1Click(Item); }); });
  // AllowEdit is a reference that VETreeEditing changes before the callback returns; if the
  // handler throws earlier, it keeps the value it came with.
  VETree->OnEditing = [this](TTreeNode* Node, bool& AllowEdit) { Guarded([&] { VETreeEditing(Node, AllowEdit); }); };
  VETree->OnEdited = [this](TTreeNode* Node, const QString& NewText) { Guarded([&] { VETreeEdited(Node, NewText); }); };
  VETree->OnMouseDown = [this](Qt::MouseButton Button, const QPoint& Pos) {
    Guarded([&] { VETreeMouseDown(Button, Pos); });
  };
}

void TQVXRVEForm::FormCreate() {
  FSimpleInterface = true;
  setWindowTitle(Text(QVXKT_RVEFormCaption));
  PageControl->setTabText(PageControl->indexOf(VESheet), Text(QVXKT_RVEFormVESheetCaption));
  PageControl->setTabText(PageControl->indexOf(OptionsPage), Text(QVXKT_RVEFormOptionsPageCaption));
  EvaluateButton->setText(Text(QVXKT_RVEFormEvaluateButtonCaption));
  CancelButton->setText(Text(QVXKT_RVEFormCancelButtonCaption));
  OKButton->setText(Text(QVXKT_RVEFormOKButtonCaption));
  HelpButton->setText(Text(QVXKT_RVEFormHELPButtonCaption));
  MCCheck->setText(Text(QVXKT_MatchCaseCheckBoxCaption));
  WWCheck->setText(Text(QVXKT_MathWholeCheckBoxCaption));
  // Has to follow the captions above, because it measures them.
  FitCaptionFonts();
}

void TQVXRVEForm::FitCaptionFonts() {
  const QFont FormFont = font();
  // A font sized in points reports a pixel size of -1, hence the fallback to 11.
  const int Designed = FormFont.pixelSize() > 0 ? FormFont.pixelSize() : 11;
  std::vector<QWidget*> Controls;
  for (auto* Button : findChildren<QAbstractButton*>())
    if (!qobject_cast<QToolButton*>(Button)) Controls.push_back(Button);
  for (auto* Label : findChildren<QLabel*>()) Controls.push_back(Label);
  for (QWidget* Control : Controls) {
    const QString Caption = CaptionOf(Control);
    if (Caption.isEmpty()) continue;
    QFont Fitted = FormFont;
    // Shrinks one pixel at a time until the caption fits. From 11 it tries 11, 10, 9, 8 and 7 and
    // stays at 7 even if the caption is still too wide. The font is set before measuring so that
    // the control is measured with the size under test.
    for (int Size = Designed;; --Size) {
      Fitted.setPixelSize(Size);
      Control->setFont(Fitted);
      if (Size <= 7 || QFontMetrics(Fitted).horizontalAdvance(Caption) <= CaptionRoom(Control)) break;
    }
  }
}

std::string TQVXRVEForm::SearchText() const { return QVXKTFromQString(SearchMemo->toPlainText()); }

void TQVXRVEForm::SearchMemoChange() { UpdateBuilder(); }

void TQVXRVEForm::UpdateBuilder() {
  ChangedSS();
  UpdateTimer->stop();
  UpdateTimer->start();
  UpdateEvaluateButton();
}

void TQVXRVEForm::UpdateEvaluateButton() {
  if (!EvaluateButton->isHidden()) EvaluateButton->setEnabled(!SearchMemo->toPlainText().isEmpty());
}

void TQVXRVEForm::TreeChanged() {
  if (!FSimpleInterface) {
    // The tree is what the user sees and edits here: the expression becomes
    // its text, so that OK, Evaluate and the component get what the tree
    // shows. The tree is not rebuilt from that text, which would undo
    // groups and reorder what the user arranged.
    UpdateTimer->stop();
    const std::string TreeText = BuildSearchString(nullptr, "AND");
    {
      const QSignalBlocker Quiet(SearchMemo);
      SearchMemo->setPlainText(QVXKTToQString(TreeText));
    }
    UpdateEvaluateButton();
    ShowSyntaxProblem(TreeText);
  }
  ChangedSS();
}

void TQVXRVEForm::ShowSyntaxProblem(const std::string& Expression) {
  const TQVXKTSyntaxErrorPlace Place =
      IsBlank(Expression) ? TQVXKTSyntaxErrorPlace{} : QVXKTLocateSyntaxError(Expression, FTextKind);
  if (!Place.Failed) {
    SyntaxLabel->clear();
    SyntaxLabel->hide();
    return;
  }
  SyntaxLabel->setText(QVXKTToQString(DescribeSyntaxError(Expression, Place)));
  SyntaxLabel->show();
}

void TQVXRVEForm::AddSearchString(const std::string& Added) {
  // Appended through a cursor rather than by replacing the text, so that
  // the user can still undo it.
  QTextCursor End(SearchMemo->document());
  End.movePosition(QTextCursor::End);
  End.insertText(QVXKTToQString(Added));
  SearchMemo->setFocus();
  QTextCursor Caret = SearchMemo->textCursor();
  Caret.movePosition(QTextCursor::End);
  SearchMemo->setTextCursor(Caret);
  // A non-empty insertion has already come here through textChanged; the call makes an empty one
  // count as a change too.
  UpdateBuilder();
}

void TQVXRVEForm::SetSearchString(const std::string& NewText) {
  SearchMemo->setPlainText(QVXKTToQString(NewText));
  // Builds the tree at once, so callers need not wait for the timer. That timer was also started
  // by setPlainText and builds the tree again from the memo when it fires.
  BuildVE(NewText);
}

void TQVXRVEForm::UpdateOnShow() {
  Pages->setCurrentWidget(FSimpleInterface ? SimplePage : ExtPage);
  WordEdit->clear();
  SearchMemo->clear();
  VETree->clear();
  ShowSyntaxProblem(std::string());
  UpdateBtn();
}

void TQVXRVEForm::UpdateBtn() {
  const bool CanAdd = !WordEdit->text().isEmpty();
  AddButton->setEnabled(CanAdd);
  TTreeNode* Current = CurrentNode();
  DelBtn->setEnabled(Current != nullptr);
  // Joining needs at least two selected nodes with one parent. The operator radios follow it
  // because AddOperatorBtnClick reads them, while the NOT box follows the word box because
  // AddButtonClick reads that.
  const bool CanJoin = CheckSelected();
  GroupBtn->setEnabled(CanJoin);
  AddOperatorBtn->setEnabled(CanJoin);
  ANDRadio->setEnabled(CanJoin);
  ORRadio->setEnabled(CanJoin);
  NEARRadio->setEnabled(CanJoin);
  NOTCheckBox->setEnabled(CanAdd);
  // Available on a group, which it dissolves, and on a direct child of a group, which it lifts
  // out.
  UngroupBtn->setEnabled(Current && (IsGroup(Current) || (Current->parent() && IsGroup(Current->parent()))));
}

void TQVXRVEForm::ChangedSS() {
  // Without a listener the text is not even built. The word "AND" joins several top-level nodes
  // when the tree is the source.
  if (!FOnChangeSearchString) return;
  FOnChangeSearchString(this, BuildSearchString(nullptr, "AND"));
}

// Node data.

int32_t TQVXRVEForm::NodeKind(const TTreeNode* Node) { return Node ? Node->data(0, KindRole).toInt() : -1; }
bool TQVXRVEForm::IsGroup(const TTreeNode* Node) { return Node && NodeKind(Node) == nkGroup; }
bool TQVXRVEForm::IsTerm(const TTreeNode* Node) { return NodeKind(Node) == nkTerm; }
bool TQVXRVEForm::IsOperator(const TTreeNode* Node) { return NodeKind(Node) == nkOperator; }
int32_t TQVXRVEForm::NodeData(const TTreeNode* Node) { return Node ? Node->data(0, DataRole).toInt() : 0; }
int32_t TQVXRVEForm::GetTag(const TTreeNode* Node) { return NodeData(Node) & ~QVXKT_NOT_FLAG; }
bool TQVXRVEForm::GetNOT(const TTreeNode* Node) { return (NodeData(Node) & QVXKT_NOT_FLAG) != 0; }

void TQVXRVEForm::SetTag(TTreeNode* Node, int32_t Tag) {
  // The two parts are masked separately, so the NOT flag survives a change of operator: a negated
  // OR turned into AND remains negated. A flag bit inside Tag is ignored.
  if (Node) SetNodeData(Node, (Tag & ~QVXKT_NOT_FLAG) | (NodeData(Node) & QVXKT_NOT_FLAG));
}

void TQVXRVEForm::SetNOT(TTreeNode* Node, bool Flag) {
  if (Node) SetNodeData(Node, Flag ? NodeData(Node) | QVXKT_NOT_FLAG : NodeData(Node) & ~QVXKT_NOT_FLAG);
}

void TQVXRVEForm::SetNodeData(TTreeNode* Node, int32_t Data) {
  // DataRole is written here and nowhere else, which keeps the icon in step with the tag and the
  // NOT flag.
  Node->setData(0, DataRole, Data);
  VETreeGetImageIndex(Node);
}

int32_t TQVXRVEForm::GetUITag() const {
  if (ANDRadio->isChecked()) return QVXKT_TAG_AND;
  if (ORRadio->isChecked()) return QVXKT_TAG_OR;
  return QVXKT_TAG_NEAR;
}

void TQVXRVEForm::VETreeGetImageIndex(TTreeNode* Node) {
  // Groups never carry the NOT flag in practice; should one be set through
  // SetNOT, the group still shows as a group, so the image keeps telling
  // the kind.
  const int32_t Kind = NodeKind(Node);
  // The kind doubles as the index of the plain image, and the negated image lies two places
  // further on. New kinds or images have to keep that spacing.
  const int Image = Kind + (Kind != nkGroup && GetNOT(Node) ? 2 : 0);
  Node->setIcon(0, TreeImageList.Icon(Image));
}

TTreeNode* TQVXRVEForm::MakeNode(TQVXNodeKind Kind, const QString& Caption, int32_t Data) {
  auto* Node = new TTreeNode;
  // Every node takes part in Qt's edit triggers; VETreeEditing decides.
  Node->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
  Node->setText(0, Caption);
  // The kind goes in first, since SetNodeData chooses the icon from it.
  Node->setData(0, KindRole, static_cast<int>(Kind));
  SetNodeData(Node, Data);
  return Node;
}

std::string TQVXRVEForm::OperatorCaption(int32_t Tag) const {
  return QVXKT_OPERATOR_S.Text() + " " + QVXKTTagWord(Tag);
}

// Tree operations.

TTreeNode* TQVXRVEForm::CurrentNode() const { return VETree->currentItem(); }

TTreeNode* TQVXRVEForm::AddNewNode(TTreeNode* Node, TQVXNodeKind Kind) {
  TTreeNode* New = MakeNode(Kind, QString(), 0);
  // The new node becomes the last sibling of Node, not its child. A null or top-level Node puts it
  // at the end of the top level.
  if (!Node || !Node->parent())
    VETree->addTopLevelItem(New);
  else
    Node->parent()->addChild(New);
  return New;
}

bool TQVXRVEForm::CheckSelected() const {
  const QList<TTreeNode*> Selected = VETree->selectedItems();
  if (Selected.size() < 2) return false;
  // Top-level nodes have a null parent, so several of them count as siblings too.
  const TTreeNode* Parent = Selected.front()->parent();
  return std::all_of(Selected.begin(), Selected.end(), [Parent](TTreeNode* N) { return N->parent() == Parent; });
}

bool TQVXRVEForm::CheckForNearParam(const TTreeNode* Node) const {
  return Node && Node->parent() && IsOperator(Node->parent()) && GetTag(Node->parent()) == QVXKT_TAG_NEAR;
}

std::vector<TTreeNode*> TQVXRVEForm::SelectedNodes() const {
  std::vector<TTreeNode*> Nodes;
  // The iterator walks the tree from top to bottom, whatever order the user clicked in. WrapNodes
  // depends on that for its position and for the order of the children.
  for (QTreeWidgetItemIterator It(VETree, QTreeWidgetItemIterator::Selected); *It; ++It) Nodes.push_back(*It);
  return Nodes;
}

// NewParent null means the top level, and it must not be Node or one of its descendants. Index
// counts positions as they are before the move.
void TQVXRVEForm::MoveNode(TTreeNode* Node, TTreeNode* NewParent, int Index) {
  // Taking a node out of the view forgets its selection, its being current
  // and the expansion of its branch; a move keeps them.
  const bool WasCurrent = VETree->currentItem() == Node;
  const bool WasSelected = Node->isSelected();
  std::vector<std::pair<TTreeNode*, bool>> Expansion;
  SaveExpansion(Node, Expansion);
  TTreeNode* OldParent = Node->parent();
  const int OldIndex = OldParent ? OldParent->indexOfChild(Node) : VETree->indexOfTopLevelItem(Node);
  if (OldParent)
    OldParent->takeChild(OldIndex);
  else
    VETree->takeTopLevelItem(OldIndex);
  // Taking the node out has shifted its later siblings down by one. Moving child 1 to index 3 of
  // the same parent inserts at 2, just before the node that was at 3.
  if (OldParent == NewParent && OldIndex < Index) --Index;
  if (NewParent)
    NewParent->insertChild(Index, Node);
  else
    VETree->insertTopLevelItem(Index, Node);
  // Expansion belongs to the view, so it can be restored only once the branch is back in the tree.
  for (auto& [Item, Expanded] : Expansion) Item->setExpanded(Expanded);
  if (WasSelected) Node->setSelected(true);
  // NoUpdate makes the node current without touching the selection, which the line above has
  // restored on its own.
  if (WasCurrent) VETree->setCurrentItem(Node, 0, QItemSelectionModel::NoUpdate);
}

// Conversions.

bool TQVXRVEForm::BuildVE(const std::string& Expression) {
  TSegment Code;
  const bool Compiled = CompileSearchExpression(Expression, Code, nullptr, FTextKind);
  // A failed parse leaves no code, and so an empty tree; the note under it
  // says why.
  BuildTree(Code);
  UpdateBtn();
  if (Compiled)
    ShowSyntaxProblem(std::string());
  else
    ShowSyntaxProblem(Expression);
  return Compiled;
}

void TQVXRVEForm::BuildTree(const TSegment& Code) {
  VETree->clear();
  // The tree is assembled off the view and handed over at the end: one
  // insertion instead of one per node and move. Bad code is refused before
  // any node is made, so that nothing is left half built.
  struct TTreeMaker {
    TQVXRVEForm& Form;
    // A chain of one operator becomes one node: an operand that is an
    // operator node of the same AND or OR, not negated, hands over its
    // children. NEAR never chains (it reads its first two children only).
    static bool Mergeable(TTreeNode* Node, int32_t Tag) {
      return Tag != QVXKT_TAG_NEAR && IsOperator(Node) && GetTag(Node) == Tag && !GetNOT(Node);
    }
    TTreeNode* Term(int32_t, const std::string& Text, TQVXKTTermKind Kind) {
      if (QVXKTIsRegexKind(Kind)) {
        const TQVXKTQuotedTerm Written = QVXKTWriteTerm(Text, Kind);
        return Form.MakeNode(nkTerm, QVXKTToQString(Written.Failed() ? Text : Written.Text), QVXKT_REGEX_FLAG);
      }
      return Form.MakeNode(nkTerm, QVXKTToQString(Text), Kind == TQVXKTTermKind::Literal ? QVXKT_LITERAL_FLAG : 0);
    }
    TTreeNode* Not(int32_t, TTreeNode* Operand) {
      Form.SetNOT(Operand, !GetNOT(Operand));
      return Operand;
    }
    TTreeNode* Binary(int32_t, int32_t Opcode, TTreeNode* Left, TTreeNode* Right) {
      const int32_t Tag = Opcode == QVX_OP_AND ? QVXKT_TAG_AND : Opcode == QVX_OP_OR ? QVXKT_TAG_OR : QVXKT_TAG_NEAR;
      if (Mergeable(Left, Tag)) {
        if (Mergeable(Right, Tag)) {
          Left->addChildren(Right->takeChildren());
          delete Right;
        } else {
          Left->addChild(Right);
        }
        return Left;
      }
      if (Mergeable(Right, Tag)) {
        Right->insertChild(0, Left);
        return Right;
      }
      TTreeNode* Operator = Form.MakeNode(nkOperator, QVXKTToQString(Form.OperatorCaption(Tag)), Tag);
      Operator->addChild(Left);
      Operator->addChild(Right);
      return Operator;
    }
  };
  const std::optional<TTreeNode*> Root = QVXKTFoldCode(Code, TTreeMaker{*this});
  if (!Root) return;
  VETree->addTopLevelItem(*Root);
  // The tree shows the whole expression at once.
  VETree->expandAll();
}

std::string TQVXRVEForm::BuildSearchString(const TTreeNode* Node, const std::string& OperatorWord) const {
  // In the simple interface the memo text is returned as it stands, whatever Node is. Otherwise a
  // null Node stands for the whole tree.
  if (FSimpleInterface) return SearchText();
  if (Node) return NodeText(Node, OperatorWord);
  std::string Result;
  for (int I = 0; I < VETree->topLevelItemCount(); ++I)
    AppendJoined(Result, NodeText(VETree->topLevelItem(I), OperatorWord), OperatorWord);
  // A single top-level AND over a and b arrives as "(a AND b)" and leaves as "a AND b". Two roots
  // giving "(a OR b) AND (c OR d)" keep their parentheses, since the first pair closes before the
  // end.
  if (OuterPairSpansAll(Result)) Result = Result.substr(1, Result.size() - 2);
  return Result;
}

std::string TQVXRVEForm::NodeText(const TTreeNode* Node, const std::string& OperatorWord) const {
  const std::string Caption = QVXKTFromQString(Node->text(0));
  if (IsTerm(Node)) {
    if (Caption.empty()) return Caption;
    return (GetNOT(Node) ? "NOT " : "") + TermText(Node, FTextKind);
  }
  if (IsGroup(Node)) {
    std::string Inner;
    for (int I = 0; I < Node->childCount(); ++I)
      AppendJoined(Inner, NodeText(Node->child(I), OperatorWord), OperatorWord);
    return "(" + Inner + ")";
  }
  const int32_t Tag = GetTag(Node);
  const std::string Word = QVXKTTagWord(Tag);
  std::string Inner;
  if (Tag == QVXKT_TAG_NEAR) {
    // NEAR stands between two single terms: only the first two captions
    // count, whatever the children are.
    if (Node->childCount() >= 2)
      Inner = TermText(Node->child(0), FTextKind) + " NEAR " + TermText(Node->child(1), FTextKind);
  } else {
    for (int I = 0; I < Node->childCount(); ++I) AppendJoined(Inner, NodeText(Node->child(I), Word), Word);
  }
  if (!Inner.empty()) Inner = "(" + Inner + ")";
  if (GetNOT(Node)) Inner = "NOT " + Inner;
  return Inner;
}

// Handlers of the extended interface.

bool TQVXRVEForm::WordEditKeyDown(int Key) {
  if (Key != Qt::Key_Return && Key != Qt::Key_Enter) return false;
  if (AddButton->isEnabled()) AddButtonClick();
  // Enter counts as handled even when there is no word to add, so it does not go on to confirm the
  // dialog.
  return true;
}

void TQVXRVEForm::AddButtonClick() {
  const QString Word = WordEdit->text();
  TTreeNode* Current = CurrentNode();
  TTreeNode* Node;
  if (!Current) {
    Node = AddNewNode(nullptr);
  } else if (IsOperator(Current)) {
    Node = MakeNode(nkTerm, QString(), 0);
    Current->addChild(Node);
  } else if (Current->parent() && IsOperator(Current->parent())) {
    Node = MakeNode(nkTerm, QString(), 0);
    Current->parent()->addChild(Node);
  } else {
    Node = AddNewNode(Current);
  }
  Node->setText(0, Word);
  SetNOT(Node, NOTCheckBox->isChecked());
  // The new term is shown where it went.
  if (Node->parent()) Node->parent()->setExpanded(true);
  UpdateBtn();
  VETree->viewport()->update();
  TreeChanged();
}

// Nodes must not be empty and must be siblings in display order. With b and d chosen from a, b, c,
// d the result is a, Wrapper(b, d), c.
void TQVXRVEForm::WrapNodes(const std::vector<TTreeNode*>& Nodes, TTreeNode* Wrapper) {
  TTreeNode* First = Nodes.front();
  TTreeNode* Parent = First->parent();
  // Read before the wrapper goes in, which pushes the first node one place down.
  const int At = Parent ? Parent->indexOfChild(First) : VETree->indexOfTopLevelItem(First);
  if (Parent)
    Parent->insertChild(At, Wrapper);
  else
    VETree->insertTopLevelItem(At, Wrapper);
  for (TTreeNode* Node : Nodes) MoveNode(Node, Wrapper, Wrapper->childCount());
}

void TQVXRVEForm::AddOperatorBtnClick() {
  const int32_t Tag = GetUITag();
  const std::vector<TTreeNode*> Selected = SelectedNodes();
  if (Selected.empty()) return;
  TTreeNode* Operator = MakeNode(nkOperator, QVXKTToQString(OperatorCaption(Tag)), Tag);
  WrapNodes(Selected, Operator);
  ExpandAll(Operator);
  UpdateBtn();
  TreeChanged();
}

void TQVXRVEForm::GroupBtnClick() {
  if (!CurrentNode()) return;
  const std::vector<TTreeNode*> Selected = SelectedNodes();
  if (Selected.empty()) return;
  TTreeNode* Group = MakeNode(nkGroup, Text(QVXKT_GROUP_S), 0);
  WrapNodes(Selected, Group);
  Group->setExpanded(false);
  TreeChanged();
}

void TQVXRVEForm::UngroupBtnClick() {
  if (TTreeNode* Current = CurrentNode()) {
    if (IsGroup(Current)) {
      TTreeNode* Parent = Current->parent();
      while (Current->childCount() > 0) {
        const int At = Parent ? Parent->indexOfChild(Current) : VETree->indexOfTopLevelItem(Current);
        MoveNode(Current->child(0), Parent, At);
      }
      delete Current;
    } else if (TTreeNode* Parent = Current->parent()) {
      TTreeNode* GrandParent = Parent->parent();
      const int At = GrandParent ? GrandParent->indexOfChild(Parent) : VETree->indexOfTopLevelItem(Parent);
      MoveNode(Current, GrandParent, At);
    }
    UpdateBtn();
  }
  TreeChanged();
}

void TQVXRVEForm::DelBtnClick() {
  if (TTreeNode* Current = CurrentNode()) {
    TTreeNode* Next = NextSibling(VETree, Current);
    if (!Next) Next = PreviousInDisplayOrder(VETree, Current);
    if (Next) VETree->setCurrentItem(Next);
    delete Current;
  }
  UpdateBtn();
  VETree->viewport()->update();
  TreeChanged();
}

void TQVXRVEForm::AND1Click(QAction* Item) {
  TTreeNode* Current = CurrentNode();
  if (!Current || !Item) return;
  const int32_t Tag = Item->property("tag").toInt();
  SetTag(Current, Tag);
  Current->setText(0, QVXKTToQString(OperatorCaption(Tag)));
  TreeChanged();
}

void TQVXRVEForm::VETreeEditing(TTreeNode* Node, bool& AllowEdit) {
  // Terms keep the answer AllowEdit came with. Groups and operators are never edited in place, and
  // an operator offers a menu with its present word checked instead.
  if (IsTerm(Node)) return;
  AllowEdit = false;
  if (!IsOperator(Node)) return;
  const int32_t Tag = GetTag(Node);
  for (QAction* Item : {AND1, OR1, NEAR1}) Item->setChecked(Item->property("tag").toInt() == Tag);
  // popup returns at once; the choice arrives later through the menu action's handler.
  OperatorMenu->popup(QCursor::pos());
}

void TQVXRVEForm::VETreeEdited(TTreeNode* Node, const QString& NewText) {
  Node->setText(0, NewText);
  TreeChanged();
  VETree->viewport()->update();
}

void TQVXRVEForm::VETreeMouseDown(Qt::MouseButton, const QPoint& Pos) {
  if (FSimpleInterface) return;
  TTreeNode* Node = VETree->itemAt(Pos);
  if (!Node || IsGroup(Node) || !VETree->IconRect(Node).contains(Pos)) return;
  SetNOT(Node, !GetNOT(Node));
  TreeChanged();
}

void TQVXRVEForm::UpdateTimerTimer() {
  UpdateTimer->stop();
  // The result is not used: an expression that is still half typed just leaves the tree empty,
  // without a message.
  BuildVE(SearchText());
}

void TQVXRVEForm::EvaluateButtonClick() {
  // The check runs with the default options, whatever the options page says.
  TQVXRefine Check(nullptr);
  // Every single-byte set has the one scanner table: any of their names
  // checks as the component's would.
  if (FTextKind == TQVXKTTextKind::SingleByte) Check.SetTextModel("Latin-1");
  const std::string Expression = SearchText();
  const bool Correct = Check.ParseTemplate(Expression);
  std::string Message = Correct ? QVXKT_CorrectTemplate.Text() : QVXKT_InCorrectTemplate.Text();
  if (!Correct) {
    const TQVXKTSyntaxErrorPlace Place = QVXKTLocateSyntaxError(Expression, FTextKind);
    if (Place.Failed) Message += "\n" + DescribeSyntaxError(Expression, Place);
  }
  QVXKTOwnedMessageDlg(this, QString(), Message, Correct ? mtInformation : mtError, TMsgDlgButtons{mbOK});
}

// Keyboard.

TQVXButton* TQVXRVEForm::CancelRoleButton() const {
  // Follows the tab order and stops when the chain comes back to the form. isVisibleTo judges the
  // button as if the form were shown, so the search works before that as well.
  for (QWidget* W = nextInFocusChain(); W && W != this; W = W->nextInFocusChain()) {
    auto* Button = qobject_cast<TQVXButton*>(W);
    if (Button && Button->Cancel() && Button->isVisibleTo(this) && Button->isEnabled()) return Button;
  }
  return nullptr;
}

TQVXButton* TQVXRVEForm::DefaultRoleButton() const {
  for (auto* Button : findChildren<TQVXButton*>())
    if (Button->isDefault() && Button->isVisibleTo(this) && Button->isEnabled()) return Button;
  return nullptr;
}

void TQVXRVEForm::PressDefaultButton() {
  if (TQVXButton* Button = DefaultRoleButton()) Button->click();
}

void TQVXRVEForm::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    // Escape acts through the button, so that whatever is attached to its click runs. Without such
    // a button the key is swallowed and the dialog stays open.
    if (TQVXButton* Button = CancelRoleButton()) Button->click();
    Event->accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

bool TQVXRVEForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (Watched == WordEdit && IsEnter(Key)) {
      bool Handled = false;
      Guarded([&] { Handled = WordEditKeyDown(Key->key()); });
      // Returning true keeps the key from the word box and from the dialog behind it.
      return Handled;
    }
    // The memo takes no line breaks from Enter: it presses the default
    // button, as in any other text box of the dialog.
    if (Watched == SearchMemo && IsEnter(Key)) {
      PressDefaultButton();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TQVXRVEForm::reject() { done(mrCancel); }

void TQVXRVEForm::done(int Result) {
  if (Result != mrOk) return QDialog::done(Result);
  const std::string Text = SearchText();
  const TQVXKTSyntaxErrorPlace Place = QVXKTLocateSyntaxError(Text, FTextKind);
  if (!Place.Failed) return QDialog::done(Result);
  // The failing token selected, or the caret put where the text stops too early.
  // The memo counts UTF-16 units of whole characters; a single-byte
  // scanner may fail on a byte inside one, which selects all of it.
  QTextCursor Cursor = SearchMemo->textCursor();
  const size_t First = QVXKTUtf8CharStart(Text, Place.Offset);
  size_t Last = Place.Offset + Place.Length;
  if (Last > First && Last < Text.size()) {
    const size_t Start = QVXKTUtf8CharStart(Text, Last);
    if (Start < Last) Last = Start + static_cast<size_t>(QVXKTDecodeUtf8(Text, Start).Length);
  }
  const int Start = static_cast<int>(QVXKTToQString(Text.substr(0, First)).size());
  Cursor.setPosition(Start);
  Cursor.setPosition(Start + static_cast<int>(QVXKTToQString(Text.substr(First, Last - First)).size()),
                     QTextCursor::KeepAnchor);
  SearchMemo->setTextCursor(Cursor);
  SearchMemo->setFocus();
  QVXKTOwnedMessageDlg(this, QGuiApplication::applicationDisplayName(),
                       QVXKT_InCorrectTemplate.Text() + "\n" + DescribeSyntaxError(Text, Place), mtError,
                       TMsgDlgButtons{mbOK});
}

}  // namespace qvx
