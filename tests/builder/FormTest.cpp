// The builder form: the simple interface and its timer, the enabling rules,
// the tree operations of the extended interface, the syntax check and the
// keyboard.
#include <QtTest>

#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/components/Qvxsearchconsts.h>

#include "BuilderTestSupport.h"

using namespace qvx;
using qvxtest::MessageRecorder;
using qvxtest::Shape;

namespace {

// A form in the extended interface with its change notifications counted.
struct Extended {
  TQVXRVEForm Form;
  // Texts in the order the form reported them. Calling back() needs at least one earlier edit,
  // since building the tree in the constructor is not something the tests count on to add an
  // entry.
  std::vector<std::string> Changes;

  // The handler captures this, so the struct must stay where it was constructed. A non-empty
  // Expression goes through BuildVE, which fills the tree but leaves the memo empty; tests that
  // need both use SetSearchString or set the memo themselves.
  explicit Extended(const std::string& Expression = "") {
    Form.SetSimpleInterface(false);
    Form.Pages->setCurrentWidget(Form.ExtPage);
    Form.SetOnChangeSearchString([this](TObject*, const std::string& Text) { Changes.push_back(Text); });
    if (!Expression.empty()) Form.BuildVE(Expression);
  }

  QTreeWidgetItem* Root(int I = 0) const { return Form.VETree->topLevelItem(I); }
  std::string Text() const { return Form.BuildSearchString(nullptr, "AND"); }
  // In this notation an operator is NAME(children), a group is G(children), a leading ! marks a
  // negated node and a space separates root nodes. Captions stand without quotes, so AND(a,white
  // house) holds two terms.
  std::string Tree() const { return Shape(Form); }
  void Current(QTreeWidgetItem* Node) { Form.VETree->setCurrentItem(Node); }
  // The first node listed becomes the current one, so the list must not be empty. The current item
  // is set before the rest are selected because setCurrentItem may itself change the selection and
  // would drop nodes already added.
  void Select(std::initializer_list<QTreeWidgetItem*> Nodes) {
    Form.VETree->clearSelection();
    Form.VETree->setCurrentItem(*Nodes.begin());
    for (QTreeWidgetItem* N : Nodes) N->setSelected(true);
  }
  // The word goes in first because the Add button is disabled while the box is empty, and click()
  // on a disabled button does nothing. The check box is set on every call, so a negated term does
  // not carry over to the next one. Where the term lands depends on the current node.
  void AddTerm(const QString& Word, bool Negated = false) {
    Form.WordEdit->setText(Word);
    Form.NOTCheckBox->setChecked(Negated);
    Form.AddButton->click();
  }
};

}  // namespace

// Qt Test runs the private slots as separate tests, and a slot named X_data supplies the rows for
// slot X. The tests construct their own form, so the tree, memo and timer state never pass from
// one to another.
class FormTest : public QObject {
  Q_OBJECT

private slots:
  void creationState() {
    TQVXRVEForm Form;
    QVERIFY(Form.SimpleInterface());
    QCOMPARE(Form.windowTitle(), QString("Visual Search Builder"));
    QCOMPARE(Form.PageControl->tabText(1), QString("&Options"));
    QCOMPARE(Form.OKButton->text(), QString("OK"));
    QCOMPARE(Form.MCCheck->text(), QString("Match &Case"));
    QCOMPARE(Form.WWCheck->text(), QString("&Whole Words"));
    QCOMPARE(Form.size(), QSize(349, 309));
    QCOMPARE(Form.pos(), QPoint(332, 444));
    QCOMPARE(Form.UpdateTimer->interval(), 100);
    QVERIFY(!Form.UpdateTimer->isActive());
    QVERIFY(Form.HelpButton->isHidden());
    // OK is both the default button and a cancel button, and Cancel is a cancel button too. The
    // Escape tests below depend on this pair of flags.
    QVERIFY(Form.OKButton->isDefault() && Form.OKButton->Cancel());
    QCOMPARE(Form.OKButton->ModalResult(), mrOk);
    QVERIFY(Form.CancelButton->Cancel() && !Form.CancelButton->isDefault());
    // With no radio button checked, joining nodes falls back to NEAR, as the "none checked" row of
    // addOperatorJoinsTheSelection shows.
    QVERIFY(!Form.ANDRadio->isChecked() && !Form.ORRadio->isChecked() && !Form.NEARRadio->isChecked());
    QCOMPARE(Form.OperatorMenu->actions().size(), 3);
    QCOMPARE(Form.NEAR1->property("tag").toInt(), 2);
    QCOMPARE(Form.TreeImageList.Count(), 5);
  }

  void captionsFollowATranslation() {
    SetResourceStringTable({{QVXKT_RVEFormOKButtonCaption.Id, "Fine"}});
    TQVXRVEForm Form;
    // The table is emptied before the comparison, because a failing QCOMPARE returns at once and
    // would leave the replaced caption to later tests. The button keeps "Fine", so the caption was
    // taken when the form was constructed.
    SetResourceStringTable({});
    QCOMPARE(Form.OKButton->text(), QString("Fine"));
  }

  void typingRebuildsTheTreeOnceAfterTheBurst() {
    TQVXRVEForm Form;
    int Changes = 0, Rebuilds = 0;
    Form.SetOnChangeSearchString([&](TObject* Sender, const std::string&) {
      // A failed QCOMPARE inside the lambda leaves only the lambda, so a wrong sender also shows
      // up as a Changes count that is too low.
      QCOMPARE(Sender, static_cast<TObject*>(&Form));
      ++Changes;
    });
    // This counts timer expiries, the event that leads to a rebuild, and not the tree changes
    // themselves.
    connect(Form.UpdateTimer, &QTimer::timeout, [&] { ++Rebuilds; });
    // Seven characters give seven change notifications, while the tree stays empty until the timer
    // expires after the last key.
    QTest::keyClicks(Form.SearchMemo, "a AND b");
    QCOMPARE(Changes, 7);
    QCOMPARE(Rebuilds, 0);
    QCOMPARE(Form.VETree->topLevelItemCount(), 0);
    QTRY_COMPARE(Shape(Form), std::string("AND(a,b)"));
    // 250 ms is more than two intervals of 100 ms, so a timer that kept repeating would push
    // Rebuilds past 1.
    QTest::qWait(250);
    QCOMPARE(Rebuilds, 1);
    QCOMPARE(Changes, 7);  // the rebuild itself notifies nobody
  }

  void operatorButtonsAppendAtTheEnd() {
    TQVXRVEForm Form;
    Form.SearchMemo->setPlainText("cat");
    QTextCursor Caret = Form.SearchMemo->textCursor();
    // The caret is put after the "c" to show that its position is ignored: " OR " still lands
    // behind "cat", and the caret ends at 3 + 4 = 7.
    Caret.setPosition(1);
    Form.SearchMemo->setTextCursor(Caret);
    Form.OrBtn->click();
    QCOMPARE(Form.SearchText(), std::string("cat OR "));
    QCOMPARE(Form.SearchMemo->textCursor().position(), 7);
    QVERIFY(!Form.SearchMemo->textCursor().hasSelection());
    // Word operators bring a space on both sides so that they cannot run into their neighbours;
    // parentheses and wildcards are added bare.
    const std::pair<TQVXButton*, const char*> Buttons[] = {
        {Form.OpenBBtn, "("},   {Form.CloseBBtn, ")"},  {Form.AsteriskButton, "*"}, {Form.QuestButton, "?"},
        {Form.AndBtn, " AND "}, {Form.NotBtn, " NOT "}, {Form.NearBtn, " NEAR "}};
    for (auto [Button, Added] : Buttons) {
      Form.SearchMemo->clear();
      Button->click();
      QCOMPARE(Form.SearchText(), std::string(Added));
    }
  }

  void openParenthesisAloneEnablesEvaluateAndBuildsNothing() {
    TQVXRVEForm Form;
    // BuildVE leaves the memo alone, so the click below yields just "(". The node x is there to
    // show that the later rebuild clears the tree when the text does not compile.
    Form.BuildVE("x");
    Form.OpenBBtn->click();
    QCOMPARE(Form.SearchText(), std::string("("));
    QVERIFY(Form.EvaluateButton->isEnabled());
    QTRY_COMPARE(Form.VETree->topLevelItemCount(), 0);
  }

  void evaluateFollowsTheMemo() {
    TQVXRVEForm Form;
    Form.SearchMemo->setPlainText("a");
    // The form is never shown here, so isVisible() would be false for the button throughout. It is
    // enabled all the same, which means that the hidden case further down turns on an explicit
    // hide().
    QVERIFY(Form.EvaluateButton->isEnabled());
    Form.SearchMemo->setPlainText("   ");
    // The rule is that the memo is not empty; blanks count as text, and whether the text compiles
    // plays no part.
    QVERIFY(Form.EvaluateButton->isEnabled());
    Form.SearchMemo->clear();
    QVERIFY(!Form.EvaluateButton->isEnabled());
    // A hidden Evaluate button is left alone.
    Form.EvaluateButton->setEnabled(false);
    Form.EvaluateButton->hide();
    Form.SearchMemo->setPlainText("a");
    QVERIFY(!Form.EvaluateButton->isEnabled());
  }

  void setSearchStringBuildsAtOnce() {
    TQVXRVEForm Form;
    Form.SetSearchString("a OR b");
    QCOMPARE(Shape(Form), std::string("OR(a,b)"));
    // The tree is already built, yet the memo change has also started the timer. A second rebuild
    // from the memo is therefore pending, and a test that edits the tree after SetSearchString has
    // to stop the timer or expect that rebuild.
    QVERIFY(Form.UpdateTimer->isActive());
  }

  void updateOnShowResets() {
    Extended E("a OR b");
    E.Form.WordEdit->setText("w");
    // The constructor filled only the tree, so the memo is filled here as well; otherwise finding
    // it empty after the reset would prove nothing.
    E.Form.SearchMemo->setPlainText("a OR b");
    E.Form.UpdateOnShow();
    QCOMPARE(E.Form.Pages->currentWidget(), E.Form.ExtPage);
    QVERIFY(E.Form.WordEdit->text().isEmpty() && E.Form.SearchMemo->toPlainText().isEmpty());
    QCOMPARE(E.Form.VETree->topLevelItemCount(), 0);
    QVERIFY(!E.Form.DelBtn->isEnabled());
  }

  // Evaluate says whether the expression compiles and, when not, where it
  // stops and what stands there, as OK does.
  void evaluateReportsTheSyntax_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("where");  // empty: correct
    // The text is five characters long, so column 6 is the place just past its end. No token
    // stands there, and the message has no "(at ...)" part.
    QTest::newRow("operator without right operand") << "a AND"
                                                    << "line 1, column 6: expected a term after AND";
    QTest::newRow("two words") << "a b"
                               << "line 1, column 3: expected an operator (AND, OR, NEAR or -) between two terms, "
                                  "before a word (at 'b')";
    QTest::newRow("correct") << "a AND b"
                             << "";
    QTest::newRow("lower-case keyword") << "a and not b"
                                        << "";
  }

  void evaluateReportsTheSyntax() {
    QFETCH(QString, memo);
    QFETCH(QString, where);
    const bool Correct = where.isEmpty();
    MessageRecorder Boxes;
    TQVXRVEForm Form;
    // Match Case is on so that the row with "and not" shows that keywords are recognised in lower
    // case regardless of this option.
    Form.MCCheck->setChecked(true);
    Form.SearchMemo->setPlainText(memo);
    Form.EvaluateButton->click();
    QCOMPARE(Boxes.Messages.size(), size_t(1));
    const auto& Box = Boxes.Messages.front();
    if (Correct) {
      QCOMPARE(Box.Msg, QVXKT_CorrectTemplate.Text());
    } else {
      // Calling rfind with position 0 allows a match only at the start, so this is a "begins with"
      // test. The box text is the general heading, a line break, and then the error with its
      // position.
      QVERIFY2(Box.Msg.rfind(QVXKT_InCorrectTemplate.Text() + "\nsyntax error at line ", 0) == 0, Box.Msg.c_str());
      QVERIFY2(Box.Msg.find(where.toStdString()) != std::string::npos, Box.Msg.c_str());
    }
    QCOMPARE(Box.Type, Correct ? mtInformation : mtError);
    QVERIFY(Box.Buttons == TMsgDlgButtons{mbOK});
  }

  // A tree left empty by a broken expression says why beneath it; an
  // expression that compiles, or none at all, says nothing.
  void theTreeSaysWhyItIsEmpty_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("where");  // empty: no note
    QTest::newRow("cut short") << "cat AND"
                               << "line 1, column 8: expected a term after AND";
    QTest::newRow("two words") << "cat dog"
                               << "line 1, column 5: expected an operator (AND, OR, NEAR or -) between two terms, "
                                  "before a word (at 'dog')";
    QTest::newRow("correct") << "cat AND dog"
                             << "";
    // A blank memo also leaves the tree empty, but it is not an error and so gets no note.
    QTest::newRow("blank") << "  "
                           << "";
  }

  void theTreeSaysWhyItIsEmpty() {
    QFETCH(QString, memo);
    QFETCH(QString, where);
    TQVXRVEForm Form;
    // isVisible() is false for a child of a window that is not shown, so the label checks below
    // need the form on screen.
    Form.show();
    // A node is put in the tree first, so that the count of 0 below shows that the broken text
    // cleared it.
    Form.BuildVE("x");
    Form.SearchMemo->setPlainText(memo);
    // The rebuild runs when the timer expires, so an inactive timer means that the note and the
    // tree are up to date with the memo.
    QTRY_VERIFY(!Form.UpdateTimer->isActive());
    QCOMPARE(Form.SyntaxLabel->isVisible(), !where.isEmpty());
    if (where.isEmpty()) return;
    QCOMPARE(Form.VETree->topLevelItemCount(), 0);
    QVERIFY2(Form.SyntaxLabel->text().startsWith("syntax error at line "), qPrintable(Form.SyntaxLabel->text()));
    QVERIFY2(Form.SyntaxLabel->text().endsWith(where), qPrintable(Form.SyntaxLabel->text()));
    // Mended, the note goes.
    Form.SearchMemo->setPlainText("cat");
    QTRY_VERIFY(!Form.SyntaxLabel->isVisible());
    QCOMPARE(Shape(Form), std::string("cat"));
  }

  // OK confirms only what compiles; otherwise the form says where it
  // fails, selects the failing token and stays open to be mended.
  void okRefusesWhatDoesNotCompile_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("where");  // empty: confirmed
    QTest::addColumn<QString>("selected");
    QTest::newRow("cut short") << "a AND"
                               << "line 1, column 6: expected a term after AND"
                               << "";
    // The '-' in column 4 is itself an operator, so the parser wants a term next and stops at '>'
    // in column 5. Only that one character is selected.
    QTest::newRow("code") << "dev->ops"
                          << "line 1, column 5: expected a term after '-' (at '>')"
                          << ">";
    QTest::newRow("two words, second line") << "a OR\nb c"
                                            << "line 2, column 3: expected an operator (AND, OR, NEAR or -) "
                                               "between two terms, before a word (at 'c')"
                                            << "c";
    QTest::newRow("correct") << "a AND (b OR c)"
                             << ""
                             << "";
    // Columns count characters, and the selection is the whole word.
    QTest::newRow("UTF-8 words")
        << QString::fromUtf8("größe ФАЙЛ")
        << QString::fromUtf8(
               "line 1, column 7: expected an operator (AND, OR, NEAR or -) between two terms, "
               "before a word (at 'ФАЙЛ')")
        << QString::fromUtf8("ФАЙЛ");
    // Three characters, a space and AND make seven, so the end is column 8. Counted in UTF-8
    // bytes, it would be 9 + 1 + 3 + 1 = 14.
    QTest::newRow("UTF-8, cut short") << QString::fromUtf8("日本語 AND")
                                      << "line 1, column 8: expected a term after AND"
                                      << "";
    QTest::newRow("UTF-8 correct") << QString::fromUtf8("größe AND NOT Ärger") << ""
                                   << "";
  }

  void okRefusesWhatDoesNotCompile() {
    QFETCH(QString, memo);
    QFETCH(QString, where);
    QFETCH(QString, selected);
    MessageRecorder Boxes;
    TQVXRVEForm Form;
    Form.show();
    Form.SearchMemo->setPlainText(memo);
    Form.OKButton->click();
    if (where.isEmpty()) {
      QVERIFY(Boxes.Messages.empty());
      // The form is shown without exec(), so a confirmed OK is recognised by its result together
      // with the form being hidden.
      QCOMPARE(Form.result(), mrOk);
      QVERIFY(!Form.isVisible());
      return;
    }
    QVERIFY(Form.isVisible());
    QCOMPARE(Boxes.Messages.size(), size_t(1));
    const auto& Box = Boxes.Messages.front();
    QVERIFY2(Box.Msg.rfind(QVXKT_InCorrectTemplate.Text() + "\nsyntax error at line ", 0) == 0, Box.Msg.c_str());
    QVERIFY2(Box.Msg.find(where.toStdString()) != std::string::npos, Box.Msg.c_str());
    QCOMPARE(Box.Type, mtError);
    // When the error lies past the end of the text there is no token to select, and the expected
    // selection is empty.
    QCOMPARE(Form.SearchMemo->textCursor().selectedText(), selected);
    // Mended, OK confirms.
    Form.SearchMemo->setPlainText("a AND b");
    Form.OKButton->click();
    QCOMPARE(Form.result(), mrOk);
    QVERIFY(!Form.isVisible());
  }

  // In the extended interface every tree edit becomes the expression: the
  // memo (what OK confirms) takes the tree's text, and the tree stays as
  // the user arranged it.
  void extendedTreeEditsBecomeTheExpression() {
    // The binary minus is read as AND NOT, so "- mouse" becomes a negated third child of the one
    // AND instead of an operator of its own.
    const std::string Given = "cat AND (dog OR \"white house\") - mouse";
    Extended E;
    E.Form.SetSearchString(Given);
    // SetSearchString left a rebuild pending. Stopping it keeps the tree as built and lets the
    // check further down show that a tree edit does not start the timer again.
    E.Form.UpdateTimer->stop();
    QCOMPARE(E.Form.SearchText(), Given);  // looked at, not rewritten
    // With no current node, the new term goes to the root level instead of into the AND.
    E.Form.VETree->setCurrentItem(nullptr);
    E.AddTerm("bird");
    // Root nodes are joined with AND, and an operator among several roots is put in parentheses.
    // The text is rewritten from the tree, so the minus comes back as AND NOT.
    const std::string Expected = "(cat AND (dog OR \"white house\") AND NOT mouse) AND bird";
    QCOMPARE(E.Changes.back(), Expected);
    QCOMPARE(E.Form.SearchText(), Expected);
    // A rebuild here would parse the new text into a single AND root and lose the two separate
    // roots that the user arranged.
    QVERIFY(!E.Form.UpdateTimer->isActive());
    QCOMPARE(E.Tree(), std::string("AND(cat,OR(dog,white house),!mouse) bird"));
    QVERIFY(E.Form.EvaluateButton->isEnabled());

    // Another kind of edit, then deleting everything.
    E.Current(E.Root(0));
    // Only the current operator changes. The nested OR stays a node of its own and keeps its
    // parentheses, and the AND that joins the two roots stays as well.
    E.Form.OR1->trigger();
    QCOMPARE(E.Form.SearchText(), std::string("(cat OR (dog OR \"white house\") OR NOT mouse) AND bird"));
    // Deleting an operator takes its whole subtree with it, so that "bird" is the only root left
    // for the next deletion.
    E.Form.DelBtn->click();
    E.Current(E.Root());
    E.Form.DelBtn->click();
    QCOMPARE(E.Form.SearchText(), std::string());
    QVERIFY(!E.Form.EvaluateButton->isEnabled());
  }

  // A caption the language cannot write (longer than a token may be) makes
  // a text that does not compile: the note says so, and OK refuses it
  // rather than confirming some other expression.
  void aTreeEditThatBreaksTheTextIsNamed() {
    MessageRecorder Boxes;
    Extended E("a OR b");
    E.Form.show();
    // Calling the handler directly stands for finishing a label edit. The 300 characters exceed
    // the token limit, which is reported as "token too long" and not as a syntax error.
    E.Form.VETreeEdited(E.Root()->child(0), QString(300, QChar('x')));
    QVERIFY(E.Form.SyntaxLabel->isVisible());
    QVERIFY(E.Form.SyntaxLabel->text().startsWith("token too long at line "));
    E.Form.OKButton->click();
    QVERIFY(E.Form.isVisible());
    // The one box comes from OK; the edit itself reported its error only through the note under
    // the tree.
    QCOMPARE(Boxes.Messages.size(), size_t(1));
    E.Form.VETreeEdited(E.Root()->child(0), "a");
    QVERIFY(!E.Form.SyntaxLabel->isVisible());
    E.Form.OKButton->click();
    QCOMPARE(E.Form.result(), mrOk);
    QCOMPARE(E.Form.SearchText(), std::string("a OR b"));
  }

  void enablingRules() {
    Extended E("a OR (b AND c)");
    QVERIFY(!E.Form.AddButton->isEnabled() && !E.Form.NOTCheckBox->isEnabled());
    E.Form.WordEdit->setText("w");
    QVERIFY(E.Form.AddButton->isEnabled() && E.Form.NOTCheckBox->isEnabled());
    // The tree has nodes, but none is current yet, so there is nothing to delete or ungroup.
    QVERIFY(!E.Form.DelBtn->isEnabled() && !E.Form.UngroupBtn->isEnabled());

    QTreeWidgetItem* Or = E.Root();
    E.Current(Or->child(0));
    QVERIFY(E.Form.DelBtn->isEnabled());
    // One node is not enough to join.
    QVERIFY(!E.Form.GroupBtn->isEnabled() && !E.Form.AddOperatorBtn->isEnabled());
    QVERIFY(!E.Form.ANDRadio->isEnabled() && !E.Form.NEARRadio->isEnabled());
    // Two with one parent are.
    E.Select({Or->child(0), Or->child(1)});
    QVERIFY(E.Form.GroupBtn->isEnabled() && E.Form.AddOperatorBtn->isEnabled());
    QVERIFY(E.Form.ANDRadio->isEnabled() && E.Form.ORRadio->isEnabled() && E.Form.NEARRadio->isEnabled());
    // Two with different parents are not.
    E.Select({Or->child(0), Or->child(1)->child(0)});
    QVERIFY(!E.Form.GroupBtn->isEnabled());
    // A term under an operator cannot be ungrouped.
    E.Select({Or->child(1)->child(0)});
    QVERIFY(!E.Form.UngroupBtn->isEnabled());
  }

  void addPlacesTheTerm() {
    Extended E;
    E.AddTerm("a");
    QCOMPARE(E.Tree(), std::string("a"));
    QCOMPARE(E.Changes.back(), std::string("a"));
    // The word box keeps its contents.
    QCOMPARE(E.Form.WordEdit->text(), QString("a"));

    Extended Op("x OR y");
    Op.Current(Op.Root());
    Op.AddTerm("z", true);
    QCOMPARE(Op.Tree(), std::string("OR(x,y,!z)"));
    // With a term current, the new one goes to the end of that term's parent, not next to it: w
    // follows !z although x was current.
    Op.Current(Op.Root()->child(0));
    Op.AddTerm("w");
    QCOMPARE(Op.Tree(), std::string("OR(x,y,!z,w)"));
    QCOMPARE(Op.Changes.back(), std::string("x OR y OR NOT z OR w"));

    // Beside a root-level group, not inside it.
    Extended G;
    G.AddTerm("a");
    G.AddTerm("b");
    G.Select({G.Root(0), G.Root(1)});
    G.Form.GroupBtn->click();
    QCOMPARE(G.Tree(), std::string("G(a,b)"));
    G.Current(G.Root());
    G.AddTerm("c");
    QCOMPARE(G.Tree(), std::string("G(a,b) c"));
  }

  void enterInTheWordBoxAdds() {
    Extended E;
    E.Form.show();
    // Enter in an empty word box adds nothing.
    QTest::keyClick(E.Form.WordEdit, Qt::Key_Return);
    QCOMPARE(E.Form.VETree->topLevelItemCount(), 0);
    QTest::keyClicks(E.Form.WordEdit, "cat");
    QTest::keyClick(E.Form.WordEdit, Qt::Key_Return);
    QCOMPARE(E.Tree(), std::string("cat"));
    QVERIFY(E.Form.isVisible());
    // A result of 0 shows that the word box kept the Enter key for itself. Had it reached the
    // default button, OK would have closed the form.
    QCOMPARE(E.Form.result(), 0);
  }

  void addOperatorJoinsTheSelection_data() {
    // The value is the object name of the radio button, which the test looks up with findChild; an
    // empty value leaves them all unchecked.
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("tree");
    QTest::newRow("none checked") << ""
                                  << "NEAR(a,b) c";
    QTest::newRow("AND") << "ANDRadio"
                         << "AND(a,b) c";
    QTest::newRow("OR") << "ORRadio"
                        << "OR(a,b) c";
  }

  void addOperatorJoinsTheSelection() {
    QFETCH(QString, radio);
    QFETCH(QString, tree);
    Extended E;
    for (const char* W : {"a", "b", "c"}) {
      // Clearing the current node before every term puts all three words at the root level.
      E.Form.VETree->setCurrentItem(nullptr);
      E.AddTerm(W);
    }
    if (!radio.isEmpty()) E.Form.findChild<QRadioButton*>(radio)->setChecked(true);
    // The nodes are selected in reverse, with b current, but the result is still (a,b): children
    // keep their order in the tree, not the order of selection.
    E.Select({E.Root(1), E.Root(0)});
    QVERIFY(E.Form.AddOperatorBtn->isEnabled());
    E.Form.AddOperatorBtn->click();
    QCOMPARE(QString::fromStdString(E.Tree()), tree);
    QVERIFY(E.Root()->isExpanded());
    QVERIFY(!TQVXRVEForm::GetNOT(E.Root()));
  }

  void groupAndUngroup() {
    Extended E("a OR b OR c");
    QTreeWidgetItem* Or = E.Root();
    E.Select({Or->child(1), Or->child(2)});
    E.Form.GroupBtn->click();
    QCOMPARE(E.Tree(), std::string("OR(a,G(b,c))"));
    QTreeWidgetItem* Group = Or->child(1);
    // A new group starts collapsed, unlike a new operator, which is expanded.
    QVERIFY(!Group->isExpanded());
    QCOMPARE(Group->text(0), QString("Group"));
    QCOMPARE(E.Changes.back(), std::string("a OR (b OR c)"));

    // A term directly under a group moves out to just before the group.
    E.Current(Group->child(1));
    QVERIFY(E.Form.UngroupBtn->isEnabled());
    E.Form.UngroupBtn->click();
    QCOMPARE(E.Tree(), std::string("OR(a,c,G(b))"));
    // A group dissolves in place, its members in order.
    E.Select({Or->child(0), Or->child(1)});
    E.Form.GroupBtn->click();
    E.Current(Or->child(0));
    E.Form.UngroupBtn->click();
    QCOMPARE(E.Tree(), std::string("OR(a,c,G(b))"));
  }

  void groupNeedsACurrentNode() {
    Extended E("a OR b");
    E.Form.VETree->setCurrentItem(nullptr);
    E.Root()->child(0)->setSelected(true);
    E.Root()->child(1)->setSelected(true);
    // The slot is called directly because click() would do nothing on a disabled button. Both
    // nodes are selected, so it is the lack of a current node alone that stops the grouping.
    E.Form.GroupBtnClick();
    QCOMPARE(E.Tree(), std::string("OR(a,b)"));
  }

  void deleteMovesToTheNextOrPreviousNode() {
    Extended E("a OR b OR c");
    QTreeWidgetItem* Or = E.Root();
    E.Current(Or->child(1));
    E.Form.DelBtn->click();
    QCOMPARE(E.Tree(), std::string("OR(a,c)"));
    // After b goes, the next sibling c takes index 1 and becomes current. Deleting c, the last
    // child, moves back to a, and deleting a leaves only the parent to move to.
    QCOMPARE(E.Form.CurrentNode(), Or->child(1));
    E.Form.DelBtn->click();
    QCOMPARE(E.Form.CurrentNode(), Or->child(0));
    E.Form.DelBtn->click();
    QCOMPARE(E.Form.CurrentNode(), Or);
    // An operator without children contributes no text, so the expression is empty although the
    // node is still in the tree.
    QCOMPARE(E.Changes.back(), std::string());
    E.Form.DelBtn->click();
    QCOMPARE(E.Form.VETree->topLevelItemCount(), 0);
    QVERIFY(!E.Form.DelBtn->isEnabled());
  }

  void operatorMenuSwitchesTheOperator() {
    Extended E("NOT (a AND b)");
    QTreeWidgetItem* And = E.Root();
    E.Current(And);
    // Asking to edit an operator opens the menu with its present kind checked, and no text editor
    // appears.
    E.Form.VETree->editItem(And);
    QVERIFY(E.Form.OperatorMenu->isVisible());
    QVERIFY(E.Form.AND1->isChecked() && !E.Form.OR1->isChecked() && !E.Form.NEAR1->isChecked());
    QVERIFY(!E.Form.VETree->isPersistentEditorOpen(And));
    E.Form.OperatorMenu->hide();
    E.Form.OR1->trigger();
    QCOMPARE(And->text(0), QString("Operator OR"));
    // The negation belongs to the node and survives the change of operator.
    QCOMPARE(E.Tree(), std::string("!OR(a,b)"));
    QCOMPARE(E.Changes.back(), std::string("NOT (a OR b)"));
  }

  void labelEditingIsForTermsOnly() {
    Extended E("a OR b");
    E.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&E.Form));
    QTreeWidgetItem* A = E.Root()->child(0);
    E.Current(A);
    E.Form.VETree->editItem(A);
    auto* Editor = E.Form.VETree->viewport()->findChild<QLineEdit*>();
    QVERIFY(Editor);
    Editor->selectAll();
    QTest::keyClicks(Editor, "white house");
    QTest::keyClick(Editor, Qt::Key_Return);
    // Enter ends the edit and does not close the dialog.
    QTRY_COMPARE(A->text(0), QString("white house"));
    QVERIFY(E.Form.isVisible());
    // A caption with a space is quoted in the expression so that it stays one term; the caption
    // itself has no quotes.
    QCOMPARE(E.Changes.back(), std::string("\"white house\" OR b"));
    // Escape drops an edit and leaves the dialog open.
    E.Form.VETree->editItem(A);
    // The editor of the first edit may still exist, hidden, until the event loop deletes it. The
    // test waits for a visible one and looks it up again instead of using the old pointer.
    QTRY_VERIFY(E.Form.VETree->viewport()->findChild<QLineEdit*>() &&
                E.Form.VETree->viewport()->findChild<QLineEdit*>()->isVisible());
    Editor = E.Form.VETree->viewport()->findChild<QLineEdit*>();
    QTest::keyClicks(Editor, "zzz");
    QTest::keyClick(Editor, Qt::Key_Escape);
    QCOMPARE(A->text(0), QString("white house"));
    QVERIFY(E.Form.isVisible());
    QCOMPARE(E.Form.result(), 0);

    TQVXRVEForm& Form = E.Form;
    Form.SetSimpleInterface(false);
    // This replaces the whole tree, so A must not be used from here on.
    Form.BuildVE("x");
    QTreeWidgetItem* Term = Form.VETree->topLevelItem(0);
    Form.VETree->setCurrentItem(Term);
    Form.GroupBtnClick();  // one node: a group all the same
    QTreeWidgetItem* Group = Form.VETree->topLevelItem(0);
    QVERIFY(TQVXRVEForm::IsGroup(Group));
    Form.VETree->editItem(Group);
    QVERIFY(!Form.OperatorMenu->isVisible());
    // A group opens neither the menu nor an editor. An editor left over from the earlier edits is
    // accepted as long as it is hidden.
    QVERIFY(!Form.VETree->viewport()->findChild<QLineEdit*>() ||
            !Form.VETree->viewport()->findChild<QLineEdit*>()->isVisible());
  }

  void iconClicksNegate() {
    Extended E("a OR b");
    E.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&E.Form));
    QTreeWidgetItem* A = E.Root()->child(0);
    auto ClickIcon = [&](QTreeWidgetItem* Node, Qt::MouseButton Button = Qt::LeftButton) {
      const QRect Icon = E.Form.VETree->IconRect(Node);
      QVERIFY(!Icon.isEmpty());
      QTest::mouseClick(E.Form.VETree->viewport(), Button, {}, Icon.center());
    };
    ClickIcon(A);
    QCOMPARE(E.Tree(), std::string("OR(!a,b)"));
    QCOMPARE(E.Changes.back(), std::string("NOT a OR b"));
    // Either mouse button toggles the flag, so the right click takes back what the left click set.
    ClickIcon(A, Qt::RightButton);
    QCOMPARE(E.Tree(), std::string("OR(a,b)"));
    ClickIcon(E.Root());
    QCOMPARE(E.Tree(), std::string("!OR(a,b)"));
    // Beside the icon, on the caption: no change.
    const QRect Row = E.Form.VETree->visualItemRect(A);
    QTest::mouseClick(E.Form.VETree->viewport(), Qt::LeftButton, {}, QPoint(Row.right() - 4, Row.center().y()));
    QCOMPARE(E.Tree(), std::string("!OR(a,b)"));

    E.Select({E.Root()->child(0), E.Root()->child(1)});
    E.Form.GroupBtn->click();
    QTreeWidgetItem* Group = E.Root()->child(0);
    // A group cannot be negated, so clicking its icon leaves the flag clear.
    ClickIcon(Group);
    QVERIFY(!TQVXRVEForm::GetNOT(Group));

    // The simple interface ignores icon clicks.
    E.Form.SetSimpleInterface(true);
    ClickIcon(E.Root());
    QCOMPARE(E.Tree(), std::string("!OR(G(a,b))"));
  }

  void imagesFollowKindAndFlag() {
    TQVXRVEForm Form;
    Form.BuildVE("NOT (a OR NOT b)");
    auto ImageOf = [&](QTreeWidgetItem* Node) {
      // Copies of a QIcon share their cache key, so an equal key identifies the list entry that a
      // node shows; -1 means it shows none of them.
      for (int I = 0; I < Form.TreeImageList.Count(); ++I)
        if (Node->icon(0).cacheKey() == Form.TreeImageList.Icon(I).cacheKey()) return I;
      return -1;
    };
    QTreeWidgetItem* Or = Form.VETree->topLevelItem(0);
    QCOMPARE(ImageOf(Or), int(tiNegatedOperator));
    QCOMPARE(ImageOf(Or->child(0)), int(tiTerm));
    QCOMPARE(ImageOf(Or->child(1)), int(tiNegatedTerm));
    Form.SetNOT(Or, false);
    QCOMPARE(ImageOf(Or), int(tiOperator));
  }

  void inTheSimpleInterfaceTreeEditsLastUntilTheRebuild() {
    TQVXRVEForm Form;
    Form.SetSearchString("a OR b");
    Form.VETree->setCurrentItem(Form.VETree->topLevelItem(0));
    Form.OR1->trigger();
    // The timer started by SetSearchString is left running on purpose. It cannot expire before the
    // next checks because nothing here runs the event loop; QTRY_COMPARE then does, and the
    // rebuild from the unchanged memo brings OR back.
    Form.AND1->trigger();
    QCOMPARE(Shape(Form), std::string("AND(a,b)"));
    QCOMPARE(Form.SearchText(), std::string("a OR b"));
    QTRY_COMPARE(Shape(Form), std::string("OR(a,b)"));
  }

  void enterInTheMemoPressesOK() {
    TQVXRVEForm Form;
    Form.show();
    Form.SearchMemo->setFocus();
    QTest::keyClicks(Form.SearchMemo, "cat");
    QTest::keyClick(Form.SearchMemo, Qt::Key_Return);
    QCOMPARE(Form.result(), mrOk);
    QVERIFY(!Form.isVisible());
    // The Enter key went to the OK button, so no line break was added to the text.
    QCOMPARE(Form.SearchText(), std::string("cat"));
  }

  void escapePressesTheFirstCancelButton() {
    {
      TQVXRVEForm Form;
      Form.show();
      QTest::keyClick(Form.SearchMemo, Qt::Key_Escape);
      QCOMPARE(Form.result(), mrCancel);
    }
    {
      // Without the Cancel button the OK button is the cancel button left.
      TQVXRVEForm Form;
      Form.CancelButton->hide();
      Form.show();
      QTest::keyClick(Form.SearchMemo, Qt::Key_Escape);
      // The memo is empty here, which shows that OK also confirms a form with no expression at
      // all.
      QCOMPARE(Form.result(), mrOk);
    }
    {
      // The stock OK kind is no cancel button: Escape finds none.
      TQVXRVEForm Form;
      Form.CancelButton->hide();
      Form.OKButton->SetKind(TQVXButton::bkOK);
      Form.show();
      QTest::keyClick(Form.SearchMemo, Qt::Key_Escape);
      QVERIFY(Form.isVisible());
      QCOMPARE(Form.result(), 0);
    }
  }

  void closingTheWindowCancels() {
    TQVXRVEForm Form;
    Form.show();
    Form.close();
    QCOMPARE(Form.result(), mrCancel);
  }

  // Every button that shows only an icon says what it does, to the eye
  // and to a screen reader.
  void iconButtonsAreNamed() {
    TQVXRVEForm Form;
    int IconOnly = 0;
    for (auto* Button : Form.findChildren<QAbstractButton*>()) {
      // The tab bar's own scroll buttons are Qt's.
      if (!Button->text().isEmpty() || qobject_cast<QTabBar*>(Button->parent())) continue;
      ++IconOnly;
      QVERIFY2(!Button->toolTip().isEmpty(), qPrintable(Button->objectName()));
      QVERIFY2(!Button->accessibleName().isEmpty(), qPrintable(Button->objectName()));
    }
    // The exact count keeps the loop from passing because it matched nothing. It has to be changed
    // whenever an icon-only button is added or removed.
    QCOMPARE(IconOnly, 5);
  }

  // The form opens at its designed size and grows with its window: the
  // tree and the memo take the room, the buttons keep their sizes and the
  // dialog buttons stay at the right edge.
  void theFormGrowsWithItsWindow() {
    TQVXRVEForm Form;
    Form.SearchMemo->setPlainText("a AND b");
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QCOMPARE(Form.size(), QSize(349, 309));
    const QRect Tree = Form.VETree->geometry();
    const QRect Memo = Form.SearchMemo->geometry();
    const QSize Ok = Form.OKButton->size();
    // The button's right edge is mapped into form coordinates, because its own position is
    // relative to its parent widget.
    const int OkGap = Form.width() - Form.OKButton->mapTo(&Form, QPoint(Form.OKButton->width(), 0)).x();
    QVERIFY(Tree.width() >= 300 && Tree.height() >= 100);

    // The window grows by 400 by 300. The tree takes all of both, while the memo takes the width
    // only.
    Form.resize(749, 609);
    QTRY_COMPARE(Form.VETree->width(), Tree.width() + 400);
    QCOMPARE(Form.VETree->height(), Tree.height() + 300);
    QCOMPARE(Form.SearchMemo->width(), Memo.width() + 400);
    QCOMPARE(Form.SearchMemo->height(), Memo.height());
    QCOMPARE(Form.OKButton->size(), Ok);
    QCOMPARE(Form.width() - Form.OKButton->mapTo(&Form, QPoint(Form.OKButton->width(), 0)).x(), OkGap);
    QCOMPARE(Form.AndBtn->size(), QSize(36, 25));

    // Not below the designed size.
    Form.resize(200, 150);
    QTRY_COMPARE(Form.size(), QSize(349, 309));
  }

  void captionsFitTheirBounds() {
    TQVXRVEForm Form;
    for (auto* Button : Form.findChildren<QAbstractButton*>()) {
      // Tool buttons and buttons without text are left out.
      if (qobject_cast<QToolButton*>(Button) || Button->text().isEmpty()) continue;
      QString Plain = Button->text();
      // The & marks the shortcut letter and is not drawn, so it must not count towards the width.
      Plain.remove('&');
      QVERIFY2(QFontMetrics(Button->font()).horizontalAdvance(Plain) < Button->width(),
               qPrintable(Button->objectName()));
    }
    QVERIFY(QFontMetrics(Form.Label1->font()).horizontalAdvance(Form.Label1->text()) <= Form.Label1->width());
  }
};

// Q_OBJECT is used in a .cpp file here, so the generated .moc has to be included after the class;
// without it the meta-object code would be missing at link time.
QTEST_MAIN(FormTest)
#include "FormTest.moc"
