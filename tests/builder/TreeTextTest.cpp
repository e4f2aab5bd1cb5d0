// The builder's conversions: memo text to tree (BuildVE, BuildTree) and
// tree to text (BuildSearchString).
#include <QtTest>

#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/language/ExpressionCompiler.h>
#include <qvx/runtime/Segment.h>

#include "BuilderTestSupport.h"
#include "support/BadCode.h"

using namespace qvx;
using qvxtest::Shape;

class TreeTextTest : public QObject {
  Q_OBJECT

  // A node made by hand: at the root level, or as the last child of Parent.
  static QTreeWidgetItem* Node(TQVXRVEForm& Form, QTreeWidgetItem* Parent, TQVXNodeKind Kind, const QString& Caption,
                               int32_t Tag = 0, bool Negated = false) {
    QTreeWidgetItem* N = Form.AddNewNode(nullptr, Kind);
    // AddNewNode with no parent puts the node at the root level. Qt adds an item as a child only
    // when it has no other owner, so it is taken out of the tree first.
    if (Parent) Parent->addChild(Form.VETree->takeTopLevelItem(Form.VETree->indexOfTopLevelItem(N)));
    N->setText(0, Caption);
    Form.SetTag(N, Tag);
    Form.SetNOT(N, Negated);
    return N;
  }

  static std::string TextBack(TQVXRVEForm& Form) {
    // In the simple interface BuildSearchString returns the memo's text and ignores the tree, so
    // the form is switched over before the tree is read.
    Form.SetSimpleInterface(false);
    return Form.BuildSearchString(nullptr, "AND");
  }

private slots:
  void memoToTreeToText_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("back");
    auto Row = [](const char* Memo, const char* Tree, const char* Back) {
      QTest::newRow(Memo) << QString(Memo) << QString(Tree) << QString(Back);
    };
    Row("a AND b", "AND(a,b)", "a AND b");
    Row("a and b", "AND(a,b)", "a AND b");
    Row("a + b", "AND(a,b)", "a AND b");
    Row("a - b", "AND(a,!b)", "a AND NOT b");
    Row("NOT a", "!a", "NOT a");
    Row("NOT NOT a", "a", "a");
    Row("a AND (b OR c)", "AND(a,OR(b,c))", "a AND (b OR c)");
    Row("NOT (a OR b) AND c", "AND(!OR(a,b),c)", "NOT (a OR b) AND c");
    Row("a NEAR b", "NEAR(a,b)", "a NEAR b");
    Row("a b", "", "");
    Row("", "", "");
    Row("a | b", "OR(a,b)", "a OR b");
    Row("NOT a NEAR b", "!NEAR(a,b)", "NOT (a NEAR b)");
    // Chains of one operator become one node, from either side.
    Row("a AND b AND c OR d", "OR(AND(a,b,c),d)", "(a AND b AND c) OR d");
    Row("a + b + c", "AND(a,b,c)", "a AND b AND c");
    Row("(a OR b) OR (c OR d)", "OR(a,b,c,d)", "a OR b OR c OR d");
    // A negated operand keeps its own node.
    Row("a - b - c", "AND(a,!AND(b,!c))", "a AND NOT (b AND NOT c)");
    Row("a AND NOT (b AND c)", "AND(a,!AND(b,c))", "a AND NOT (b AND c)");
    Row("(a OR b) AND (c OR d)", "AND(OR(a,b),OR(c,d))", "(a OR b) AND (c OR d)");
    // Phrases and keywords as terms come back quoted, so that they read as
    // one term again.
    Row("\"white house\" OR cat", "OR(white house,cat)", "\"white house\" OR cat");
    Row("'and' AND x", "AND(and,x)", "\"and\" AND x");
    Row("'say \"hi\"' OR y", "OR(say \"hi\",y)", "'say \"hi\"' OR y");
    Row("\"(x)\" AND (y OR z)", "AND((x),OR(y,z))", "\"(x)\" AND (y OR z)");
    Row("a*b? NEAR \"c d\"", "NEAR(a*b?,c d)", "a*b? NEAR \"c d\"");
    // Words of any script are terms, and come back as they were typed.
    Row("größe AND ФАЙЛ", "AND(größe,ФАЙЛ)", "größe AND ФАЙЛ");
    Row("\"grüne Wiese\" OR 日本語", "OR(grüne Wiese,日本語)", "\"grüne Wiese\" OR 日本語");
    Row("'ÉTÉ' NEAR l’été", "NEAR(ÉTÉ,l’été)", "ÉTÉ NEAR l’été");
    Row("(ANDé OR \"AND\") - мир", "AND(OR(ANDé,AND),!мир)", "(ANDé OR \"AND\") AND NOT мир");
    // A hyphen between letters is part of the word; the word comes back as a
    // phrase, which reads as the same term.
    Row("read-only OR x86-64 -dog", "OR(read-only,AND(x86-64,!dog))", "\"read-only\" OR (\"x86-64\" AND NOT dog)");
  }

  // A form serving single-byte text reads words as that scanner does: the
  // bytes 128 to 191 are no word characters there.
  void theFormReadsWordsByItsTextKind() {
    TQVXRVEForm Form;
    QCOMPARE(Form.TextKind(), TQVXKTTextKind::Utf8);
    QVERIFY(Form.BuildVE("größe"));
    Form.SetTextKind(TQVXKTTextKind::SingleByte);
    QVERIFY(!Form.BuildVE("größe"));
    QVERIFY(Form.BuildVE("\"größe\" OR caf\xE9"));
    QCOMPARE(TextBack(Form), std::string("\"größe\" OR caf\xE9"));
  }

  void memoToTreeToText() {
    QFETCH(QString, memo);
    QFETCH(QString, tree);
    QFETCH(QString, back);
    TQVXRVEForm Form;
    Form.BuildVE(memo.toStdString());
    QCOMPARE(QString::fromStdString(Shape(Form)), tree);
    // TextBack changes the form's interface, so the tree's shape is checked before it.
    const std::string Back = TextBack(Form);
    QCOMPARE(QString::fromStdString(Back), back);
    // The text given back is the same expression: it builds the same tree.
    TQVXRVEForm Again;
    Again.BuildVE(Back);
    QCOMPARE(QString::fromStdString(Shape(Again)), tree);
  }

  void buildVEAnswersWhetherTheTextCompiled() {
    TQVXRVEForm Form;
    QVERIFY(Form.BuildVE("a OR b"));
    // A failed compile still clears the tree that "a OR b" had built; the count below would be 1
    // if the old one stayed.
    QVERIFY(!Form.BuildVE("a AND"));
    QCOMPARE(Form.VETree->topLevelItemCount(), 0);
    // Empty text counts as compiled, though it makes no nodes.
    QVERIFY(Form.BuildVE(""));
  }

  void nodesCarryKindTagAndCaption() {
    TQVXRVEForm Form;
    // NEAR binds tighter than OR, so the root is OR with the NEAR node first and the negated c
    // second.
    Form.BuildVE("a NEAR b OR NOT c");
    QTreeWidgetItem* Or = Form.VETree->topLevelItem(0);
    QVERIFY(TQVXRVEForm::IsOperator(Or));
    QCOMPARE(TQVXRVEForm::GetTag(Or), QVXKT_TAG_OR);
    QCOMPARE(Or->text(0), QString("Operator OR"));
    QTreeWidgetItem* Near = Or->child(0);
    QCOMPARE(Near->text(0), QString("Operator NEAR"));
    QCOMPARE(TQVXRVEForm::NodeData(Near), QVXKT_TAG_NEAR);
    QTreeWidgetItem* C = Or->child(1);
    QVERIFY(TQVXRVEForm::IsTerm(C));
    // A term has tag 0, so its data consists of the NOT flag alone.
    QCOMPARE(TQVXRVEForm::NodeData(C), QVXKT_NOT_FLAG);
    // The whole tree is open.
    QVERIFY(Or->isExpanded() && Near->isExpanded());
  }

  // Bad code is refused with the fold's error, and the tree it replaces is
  // gone: no part of it is shown as if it were an expression.
  void buildTreeRefusesBadCode() {
    for (const qvx::testing::TBadCode& Case : qvx::testing::BadCodes()) {
      TQVXRVEForm Form;
      Form.BuildVE("a OR b");
      const qvx::testing::TBadSegment Code(Case);
      QCOMPARE(qvx::testing::RefusalOf([&] { Form.BuildTree(Code); }), std::string(Case.Message));
      QCOMPARE(Form.VETree->topLevelItemCount(), 0);
    }
  }

  void rebuildingReplacesTheTree() {
    TQVXRVEForm Form;
    Form.BuildVE("a OR b");
    Form.BuildVE("c");
    QCOMPARE(QString::fromStdString(Shape(Form)), QString("c"));
  }

  void twoRootOperatorsJoinWithAndAndKeepTheirParentheses() {
    TQVXRVEForm Form;
    for (const char* Pair : {"ab", "cd"}) {
      QTreeWidgetItem* Or = Node(Form, nullptr, nkOperator, "Operator OR", QVXKT_TAG_OR);
      Node(Form, Or, nkTerm, QString(Pair[0]));
      Node(Form, Or, nkTerm, QString(Pair[1]));
    }
    QCOMPARE(TextBack(Form), std::string("(a OR b) AND (c OR d)"));
  }

  void groupsAreParenthesesJoinedByTheEnclosingOperator() {
    TQVXRVEForm Form;
    QTreeWidgetItem* Group = Node(Form, nullptr, nkGroup, "Group");
    Node(Form, Group, nkTerm, "a");
    Node(Form, Group, nkTerm, "b");
    // As the only root, the group loses its parentheses, and its terms are joined by the AND
    // handed down to it.
    QCOMPARE(TextBack(Form), std::string("a AND b"));

    TQVXRVEForm Under;
    QTreeWidgetItem* Or = Node(Under, nullptr, nkOperator, "Operator OR", QVXKT_TAG_OR);
    Node(Under, Or, nkTerm, "a");
    QTreeWidgetItem* Inner = Node(Under, Or, nkGroup, "Group");
    Node(Under, Inner, nkTerm, "b");
    Node(Under, Inner, nkTerm, "c");
    // The group has no operator of its own, so b and c are joined by the OR above it. Beside
    // another operand it keeps its parentheses.
    QCOMPARE(TextBack(Under), std::string("a OR (b OR c)"));
    // A group on its own node gives its text alone.
    QCOMPARE(Under.BuildSearchString(Inner, "NEAR"), std::string("(b NEAR c)"));
  }

  void emptyNodesContributeNothing() {
    TQVXRVEForm Form;
    Form.SetSimpleInterface(false);
    QTreeWidgetItem* And = Node(Form, nullptr, nkOperator, "Operator AND", QVXKT_TAG_AND);
    QCOMPARE(Form.BuildSearchString(And, "AND"), std::string());
    Form.SetNOT(And, true);
    // The NOT is written even when there is nothing for it to apply to, and its trailing space
    // stays.
    QCOMPARE(Form.BuildSearchString(And, "AND"), std::string("NOT "));
    QTreeWidgetItem* Group = Node(Form, nullptr, nkGroup, "Group");
    QCOMPARE(Form.BuildSearchString(Group, "AND"), std::string("()"));
    QTreeWidgetItem* Blank = Node(Form, nullptr, nkTerm, "", 0, true);
    // A blank term gives nothing at all, not even its NOT. In the joined text below, the two
    // spaces before AND are the one after NOT and the one that belongs to the joining word.
    QCOMPARE(Form.BuildSearchString(Blank, "AND"), std::string());
    // The blank term is skipped when the root level is joined.
    QCOMPARE(Form.BuildSearchString(nullptr, "AND"), std::string("NOT  AND ()"));
  }

  void nearReadsOnlyItsFirstTwoCaptions() {
    TQVXRVEForm Form;
    QTreeWidgetItem* Near = Node(Form, nullptr, nkOperator, "Operator NEAR", QVXKT_TAG_NEAR);
    Node(Form, Near, nkTerm, "a", 0, true);
    // With one operand NEAR gives no text.
    QCOMPARE(TextBack(Form), std::string());
    Node(Form, Near, nkTerm, "b");
    Node(Form, Near, nkTerm, "c");
    // Only the captions are read: the NOT on a is dropped and the third term is left out.
    QCOMPARE(TextBack(Form), std::string("a NEAR b"));
  }

  void theSimpleInterfaceHandsBackTheMemo() {
    TQVXRVEForm Form;
    Form.SearchMemo->setPlainText("x  OR   y");
    // BuildVE fills the tree and leaves the memo as it was, so tree and memo differ here on
    // purpose.
    Form.BuildVE("a AND b");
    QVERIFY(Form.SimpleInterface());
    QCOMPARE(Form.BuildSearchString(nullptr, "AND"), std::string("x  OR   y"));
    // Neither the node nor the joining word matters in this mode: the memo comes back whole, with
    // its spacing.
    QCOMPARE(Form.BuildSearchString(Form.VETree->topLevelItem(0), "OR"), std::string("x  OR   y"));
  }

  void tagWords() {
    QCOMPARE(QVXKTTagWord(0), std::string("OR"));
    QCOMPARE(QVXKTTagWord(1), std::string("AND"));
    QCOMPARE(QVXKTTagWord(2), std::string("NEAR"));
    // A tag with no word of its own falls back to AND.
    QCOMPARE(QVXKTTagWord(7), std::string("AND"));
  }

  void nodeDataKeepsTagAndFlagApart() {
    TQVXRVEForm Form;
    QTreeWidgetItem* Op = Node(Form, nullptr, nkOperator, "Operator NEAR", QVXKT_TAG_NEAR, true);
    QCOMPARE(TQVXRVEForm::NodeData(Op), QVXKT_TAG_NEAR | QVXKT_NOT_FLAG);
    // Tag and NOT flag share one value, so setting either must leave the other's bits alone: the
    // flag outlives this change of tag, and the tag outlives the clearing of the flag below.
    Form.SetTag(Op, QVXKT_TAG_OR);
    QVERIFY(TQVXRVEForm::GetNOT(Op));
    QCOMPARE(TQVXRVEForm::GetTag(Op), QVXKT_TAG_OR);
    Form.SetNOT(Op, false);
    QCOMPARE(TQVXRVEForm::NodeData(Op), QVXKT_TAG_OR);
  }

  void checkForNearParam() {
    TQVXRVEForm Form;
    Form.BuildVE("(a NEAR b) OR c");
    QTreeWidgetItem* Or = Form.VETree->topLevelItem(0);
    // What counts is the node's parent: a sits under NEAR, c sits under OR, and the root has no
    // parent, which must give false and not fail.
    QVERIFY(Form.CheckForNearParam(Or->child(0)->child(0)));
    QVERIFY(!Form.CheckForNearParam(Or->child(1)));
    QVERIFY(!Form.CheckForNearParam(Or));
  }
};

QTEST_MAIN(TreeTextTest)
#include "TreeTextTest.moc"
