// Opening the builder for a component: placement, set-up from the dialog
// options, values in and out, and ShowDialog driven from a timer.
#include <QtTest>

#include <QMainWindow>
#include <QScreen>

#include <qvx/builder/QVXDialogRoutines.h>
#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/FileGrep.h>

#include "BuilderTestSupport.h"

using namespace qvx;

namespace {

// A dialog component other than the refine: it keeps its expression
// behind the virtual pair and counts its option notifications.
class TExpressionHolder : public TQVXSearchBaseDlgComponent {
public:
  using TQVXSearchBaseDlgComponent::TQVXSearchBaseDlgComponent;
  // Leaves Changes alone, so the count covers option notifications only and not the expression
  // being written.
  void SetTemplate(const TQVXSearchTemplate& Value) override { Stored = Value; }
  TQVXSearchTemplate GetTemplate() const override { return Stored; }
  TQVXSearchTemplate Stored;
  int Changes = 0;

protected:
  // Replaces the base handling and only counts; the file search below also passes the call on.
  void GetChange(TObject*) override { ++Changes; }
};

// Works on a copy of the defaults, adding first and removing second, so an option named in both
// lists ends up off. With({}, {vboSimpleInterface}) is the defaults minus that one option.
TQVXKTDialogOptions With(std::initializer_list<TQVXKTDialogOption> Added,
                         std::initializer_list<TQVXKTDialogOption> Removed = {}) {
  TQVXKTDialogOptions O = QVXKTDefaultDialogOptions;
  for (auto A : Added) O.Include(A);
  for (auto R : Removed) O.Exclude(R);
  return O;
}

// A file search that counts the notifications of its SearchOptions.
class TCountingFileGrep : public TQVXSearchFileGrep {
public:
  using TQVXSearchFileGrep::TQVXSearchFileGrep;
  int Changes = 0;

protected:
  // Counts first and then hands the call to the base, so the search still reacts to its options as
  // usual while the test watches.
  void GetChange(TObject* Sender) override {
    ++Changes;
    TQVXSearchFileGrep::GetChange(Sender);
  }
};

// The full geometry of the first screen, not the area left free by panels. It needs a running
// QGuiApplication with at least one screen, since front() on an empty list is undefined.
QSize Monitor() { return QGuiApplication::screens().front()->geometry().size(); }

}  // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Forms and components are local to each test; the registered main form is
// not, so a test that sets it has to clear it again.
class DialogTest : public QObject {
  Q_OBJECT

private slots:
  // Each axis is the parent's start plus half the size difference, then limited to the monitor.
  // For the row past the edges, x is 900 + (200 - 349) / 2 = 826, pulled back to 1024 - 349 = 675.
  void centerChildArithmetic_data() {
    QTest::addColumn<QRect>("parent");
    QTest::addColumn<QSize>("child");
    QTest::addColumn<QPoint>("expected");
    const QSize C(400, 300);
    QTest::newRow("narrower parent") << QRect(100, 100, 300, 200) << C << QPoint(50, 50);
    QTest::newRow("negative quotient truncates, then clamps")
        << QRect(0, 0, 200, 100) << QSize(349, 309) << QPoint(0, 0);
    QTest::newRow("odd difference truncates toward zero")
        << QRect(10, 10, 301, 201) << QSize(300, 200) << QPoint(10, 10);
    QTest::newRow("past the right and bottom edges")
        << QRect(900, 700, 200, 100) << QSize(349, 309) << QPoint(1024 - 349, 768 - 309);
    // The limit at zero has to win over the one at the far edge: y starts as 500 + (100 - 900) / 2
    // = 100, the bottom edge would make it 768 - 900 = -132, and the result is 0.
    QTest::newRow("wider and taller than the monitor") << QRect(500, 500, 100, 100) << QSize(1200, 900) << QPoint(0, 0);
    QTest::newRow("parent off the monitor's left") << QRect(-500, 10, 100, 100) << QSize(50, 50) << QPoint(0, 35);
  }

  void centerChildArithmetic() {
    QFETCH(QRect, parent);
    QFETCH(QSize, child);
    QFETCH(QPoint, expected);
    QCOMPARE(QVXKTCenterChildPosition(parent, child, QSize(1024, 768)), expected);
  }

  // Centring on the monitor has no limits, so a form wider than the screen starts left of it:
  // (1024 - 2000) / 2 = -488. Halves are cut toward zero: (0 - 3) / 2 gives -1, where rounding
  // down would give -2.
  void centerFormArithmetic() {
    QCOMPARE(QVXKTCenterFormPosition(QSize(2000, 309), QSize(1024, 768)), QPoint(-488, 229));
    QCOMPARE(QVXKTCenterFormPosition(QSize(349, 309), QSize(1024, 768)), QPoint(337, 229));
    QCOMPARE(QVXKTCenterFormPosition(QSize(3, 3), QSize(0, 0)), QPoint(-1, -1));
  }

  void centeringRoutinesMoveRealWindows() {
    QWidget Parent;
    Parent.setGeometry(100, 50, 300, 200);
    TQVXRVEForm Form;
    QVXKTCenterChild(&Parent, &Form);
    // Taken before the form moves on, from frame sizes, because window borders count toward the
    // centring. Only the position changes in the call above, so the form's size is still the one
    // that was used.
    const QPoint Expected = QVXKTCenterChildPosition(Parent.frameGeometry(), Form.frameGeometry().size(), Monitor());
    QCOMPARE(Form.frameGeometry().topLeft(), Expected);
    QVXKTCenterForm(&Form);
    QCOMPARE(Form.frameGeometry().topLeft(), QVXKTCenterFormPosition(Form.frameGeometry().size(), Monitor()));
    // Missing forms are ignored.
    QVXKTCenterChild(nullptr, &Form);
    QVXKTCenterChild(&Parent, nullptr);
    QVXKTCenterForm(nullptr);
    QVXKTSetUpDialog(nullptr, nullptr);
    QVXKTAssignDialogValues(nullptr, nullptr);
  }

  // With no main form the dialog goes to the first screen; a visible QMainWindow is found without
  // being registered, and then its own screen counts.
  void monitorChoice() {
    QCOMPARE(QVXKTMainForm(), static_cast<QWidget*>(nullptr));
    QCOMPARE(QVXKTDialogMonitor(), QGuiApplication::screens().front());
    QMainWindow Main;
    Main.show();
    QCOMPARE(QVXKTMainForm(), static_cast<QWidget*>(&Main));
    QCOMPARE(QVXKTDialogMonitor(), Main.screen());
    Main.hide();
    QWidget Chosen;
    QVXKTSetMainForm(&Chosen);
    QCOMPARE(QVXKTMainForm(), &Chosen);
    // Chosen is about to go out of scope, and the registration would otherwise outlast it into the
    // tests that follow.
    QVXKTSetMainForm(nullptr);
  }

  void defaultSetUp() {
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate("cat OR dog");
    Refine.SetWholeWordsOnly(true);
    TQVXRVEForm Form;
    QVXKTSetUpDialog(&Form, &Refine);
    // isHidden() is asked because this form is never shown: isVisible() would be false for every
    // button on it, whatever the options say.
    QVERIFY(!Form.EvaluateButton->isHidden() && Form.EvaluateButton->isEnabled());
    QVERIFY(!Form.CancelButton->isHidden());
    QVERIFY(Form.HelpButton->isHidden());
    QVERIFY(Form.PageControl->isTabVisible(Form.PageControl->indexOf(Form.OptionsPage)));
    QCOMPARE(Form.Pages->currentWidget(), Form.SimplePage);
    QVERIFY(Form.SimpleInterface());
    QCOMPARE(Form.SearchText(), std::string("cat OR dog"));
    QVERIFY(Form.WWCheck->isChecked() && !Form.MCCheck->isChecked());
    QVERIFY(!Form.SearchMemo->textCursor().hasSelection());
    // The caret stands after the last of the ten characters of "cat OR dog", so that typing
    // continues the expression.
    QCOMPARE(Form.SearchMemo->textCursor().position(), 10);
    QCOMPARE(Form.focusWidget(), static_cast<QWidget*>(Form.SearchMemo));
    QVERIFY(Form.UpdateTimer->isActive());
    // Set-up only starts the timer; the tree appears once it fires. QTRY_COMPARE runs the event
    // loop until then, where a plain comparison would still see an empty tree.
    QTRY_COMPARE(qvxtest::Shape(Form), std::string("OR(cat,dog)"));
    QCOMPARE(Form.OKButton->Kind(), TQVXButton::bkCustom);
  }

  // The component's text shows as its characters and comes back as its
  // bytes; the kind given decides how the form's own compiles read words.
  void setUpCarriesUtf8TextAndTheKind() {
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate("größe OR ФАЙЛ");
    TQVXRVEForm Form;
    QVXKTSetUpDialog(&Form, &Refine);
    QCOMPARE(Form.TextKind(), TQVXKTTextKind::Utf8);
    QCOMPARE(Form.SearchMemo->toPlainText(), QString::fromUtf8("größe OR ФАЙЛ"));
    // The caret counts characters, not bytes: 5 + 1 + 2 + 1 + 4 = 13, while the same text takes 19
    // bytes in UTF-8.
    QCOMPARE(Form.SearchMemo->textCursor().position(), 13);
    QTRY_COMPARE(qvxtest::Shape(Form), std::string("OR(größe,ФАЙЛ)"));
    Form.SearchMemo->setPlainText(QString::fromUtf8("«мир» AND Straße"));
    QVXKTAssignDialogValues(&Form, &Refine);
    QCOMPARE(Refine.Template(), std::string("«мир» AND Straße"));

    TQVXRVEForm SingleByte;
    QVXKTSetUpDialog(&SingleByte, &Refine, TQVXKTTextKind::SingleByte);
    QCOMPARE(SingleByte.TextKind(), TQVXKTTextKind::SingleByte);
    // The template now holds the text assigned above. Read as single bytes, its first letter is
    // 0xC2 0xAB, and the second byte is below 192 and so no word character; the compile fails and
    // leaves no tree.
    QVERIFY(!SingleByte.BuildVE(SingleByte.SearchText()));
    QCOMPARE(SingleByte.VETree->topLevelItemCount(), 0);
  }

  void setUpFollowsTheOptions() {
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate("x");
    // This set replaces the defaults instead of adding to them, so each option not named here,
    // such as the Cancel button, is off.
    Refine.SetDlgBuilderOptions(TQVXKTDialogOptions{vboShowHelpButton, vboAutoSelect, vboSimpleInterface});
    TQVXRVEForm Form;
    QVXKTSetUpDialog(&Form, &Refine);
    QVERIFY(Form.EvaluateButton->isHidden() && Form.CancelButton->isHidden());
    QVERIFY(!Form.HelpButton->isHidden());
    QVERIFY(!Form.PageControl->isTabVisible(Form.PageControl->indexOf(Form.OptionsPage)));
    QCOMPARE(Form.SearchMemo->textCursor().selectedText(), QString("x"));

    // The extended interface: the memo's selection and focus are left alone.
    Refine.SetDlgBuilderOptions(TQVXKTDialogOptions{vboAutoSelect});
    TQVXRVEForm Ext;
    QVXKTSetUpDialog(&Ext, &Refine);
    QCOMPARE(Ext.Pages->currentWidget(), Ext.ExtPage);
    QVERIFY(!Ext.SimpleInterface());
    QVERIFY(!Ext.SearchMemo->textCursor().hasSelection());
    QVERIFY(Ext.focusWidget() != Ext.SearchMemo);
  }

  void glyphsGiveStockKinds() {
    TQVXRefine Refine(nullptr);
    Refine.SetDlgBuilderOptions(With({vboShowGlyphs}));
    TQVXRVEForm Form;
    QVXKTSetUpDialog(&Form, &Refine);
    QCOMPARE(Form.OKButton->Kind(), TQVXButton::bkOK);
    QCOMPARE(Form.CancelButton->Kind(), TQVXButton::bkCancel);
    // A hidden Help button keeps its kind.
    QCOMPARE(Form.HelpButton->Kind(), TQVXButton::bkCustom);
    QVERIFY(!Form.OKButton->icon().isNull());
    // The stock kind brings the button's role with it: OK answers Enter but not Escape, and Cancel
    // below carries its own modal result.
    QVERIFY(Form.OKButton->isDefault() && !Form.OKButton->Cancel());
    QCOMPARE(Form.CancelButton->ModalResult(), mrCancel);

    Refine.SetDlgBuilderOptions(With({vboShowGlyphs, vboShowHelpButton}, {vboShowCancelButton}));
    TQVXRVEForm Help;
    QVXKTSetUpDialog(&Help, &Refine);
    QCOMPARE(Help.HelpButton->Kind(), TQVXButton::bkHelp);
    // No modal result, so a click on Help leaves the dialog open.
    QCOMPARE(Help.HelpButton->ModalResult(), mrNone);
    QCOMPARE(Help.CancelButton->Kind(), TQVXButton::bkCustom);
    QCOMPARE(Help.OKButton->Kind(), TQVXButton::bkOK);
  }

  void helpIsWiredOnlyWhenShown() {
    TQVXRefine Refine(nullptr);
    TObject* HelpSender = nullptr;
    int Clicks = 0;
    Refine.OnDlgHelpClick = [&](TObject* Sender) {
      HelpSender = Sender;
      ++Clicks;
    };
    TQVXRVEForm Hidden;
    QVXKTSetUpDialog(&Hidden, &Refine);
    QVERIFY(Hidden.HelpButton->isHidden());
    // click() works on a hidden button as long as it is enabled, so a count of zero shows that no
    // handler was connected, not that the click was lost.
    Hidden.HelpButton->click();
    QCOMPARE(Clicks, 0);

    Refine.SetDlgBuilderOptions(With({vboShowHelpButton}));
    TQVXRVEForm Shown;
    QVXKTSetUpDialog(&Shown, &Refine);
    Shown.show();
    Shown.HelpButton->click();
    QCOMPARE(Clicks, 1);
    // The handler is given the button that was pressed, not the form.
    QCOMPARE(HelpSender, static_cast<TObject*>(Shown.HelpButton));
    QVERIFY(Shown.isVisible());

    // Shown without a handler: a click does nothing, and the dialog stays.
    TQVXRefine Bare(nullptr);
    Bare.SetDlgBuilderOptions(With({vboShowHelpButton}));
    TQVXRVEForm Plain;
    QVXKTSetUpDialog(&Plain, &Bare);
    Plain.show();
    Plain.HelpButton->click();
    QVERIFY(Plain.isVisible());
    QCOMPARE(Plain.result(), 0);
  }

  void otherComponentsGoThroughTheirVirtualsAndOptions() {
    TExpressionHolder Holder(nullptr);
    Holder.Stored = "a NEAR b";
    Holder.SearchOptions()->SetMatchCase(true);
    // Setting MatchCase just above has already notified; the count restarts so that only the
    // dialog's own changes are seen.
    Holder.Changes = 0;
    TQVXRVEForm Form;
    QVXKTSetUpDialog(&Form, &Holder);
    QCOMPARE(Form.SearchText(), std::string("a NEAR b"));
    QVERIFY(Form.MCCheck->isChecked() && !Form.WWCheck->isChecked());

    Form.SearchMemo->setPlainText("c OR d");
    Form.MCCheck->setChecked(false);
    Form.WWCheck->setChecked(true);
    QVXKTAssignDialogValues(&Form, &Holder);
    QCOMPARE(Holder.Stored, std::string("c OR d"));
    QVERIFY(!Holder.SearchOptions()->MatchCase() && Holder.SearchOptions()->WholeWordsOnly());
    // The test never sets the nearest length, so 50 is the default, and assigning the dialog's
    // values leaves it as it was.
    QCOMPARE(Holder.SearchOptions()->NearestLength(), 50);
    // One notification for MatchCase going off and one for WholeWordsOnly going on. Assigning
    // directly does not merge them, unlike ShowBuilderDialog, which is expected to notify once.
    QCOMPARE(Holder.Changes, 2);
  }

  // In the extended interface the tree is what the user edits: the refine
  // gets the tree's text after an edit, and the expression as it was given,
  // byte for byte, when the tree was only looked at.
  void theRefineGetsWhatTheTreeShowsInTheExtendedInterface() {
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate("a OR b");
    Refine.SetNearestLength(7);
    Refine.SetDlgBuilderOptions(With({}, {vboSimpleInterface}));
    TQVXRVEForm Form;
    QVXKTSetUpDialog(&Form, &Refine);
    std::string Reported;
    Form.SetOnChangeSearchString([&](TObject*, const std::string& Text) { Reported = Text; });
    QTRY_COMPARE(qvxtest::Shape(Form), std::string("OR(a,b)"));
    // The menu action works on the current item, so the operator node has to be made current
    // before AND1 can turn OR into AND.
    Form.VETree->setCurrentItem(Form.VETree->topLevelItem(0));
    Form.AND1->trigger();
    QCOMPARE(Reported, std::string("a AND b"));
    Form.MCCheck->setChecked(true);
    QVXKTAssignDialogValues(&Form, &Refine);
    QCOMPARE(Refine.Template(), std::string("a AND b"));
    QVERIFY(Refine.MatchCase());
    QCOMPARE(Refine.NearestLength(), 7);

    Refine.SetTemplate("cat -mouse");
    TQVXRVEForm Untouched;
    QVXKTSetUpDialog(&Untouched, &Refine);
    QTRY_COMPARE(qvxtest::Shape(Untouched), std::string("AND(cat,!mouse)"));
    QVXKTAssignDialogValues(&Untouched, &Refine);
    // The tree holds the minus as a negated node, which is written back with NOT; getting the '-'
    // back shows that the text was kept and not rebuilt from the tree.
    QCOMPARE(Refine.Template(), std::string("cat -mouse"));
  }

  // A user's edits outlive the rebuild the set-up started: an edit made
  // before the timer fires is not replaced by the tree of the old text.
  void anEarlyTreeEditIsNotRebuiltAway() {
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate("a OR b OR c");
    Refine.SetDlgBuilderOptions(With({}, {vboSimpleInterface}));
    TQVXRVEForm Form;
    QVXKTSetUpDialog(&Form, &Refine);
    // Builds the tree at once, so there is something to edit while the timer's rebuild is still
    // pending; the next check makes sure that it is.
    Form.BuildVE(Form.SearchText());
    QVERIFY(Form.UpdateTimer->isActive());
    QTreeWidgetItem* Or = Form.VETree->topLevelItem(0);
    Form.VETree->setCurrentItem(Or->child(1));
    Or->child(1)->setSelected(true);
    Or->child(2)->setSelected(true);
    Form.GroupBtn->click();
    // Runs the event loop to give a pending rebuild its chance. Rebuilt from the old text, the
    // tree would be the flat OR(a,b,c) and the group would be gone.
    QTest::qWait(250);
    QCOMPARE(qvxtest::Shape(Form), std::string("OR(a,G(b,c))"));
    QCOMPARE(Form.SearchText(), std::string("a OR (b OR c)"));
  }

  void showDialogConfirmed() {
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate("cat");
    TObject* Customized = nullptr;
    Refine.OnDlgCustomize = [&](TObject* Sender) { Customized = Sender; };
    // Has to be set up before ShowDialog, which does not return until the dialog closes; the
    // action runs from the dialog's own event loop.
    qvxtest::WhenModal<TQVXRVEForm>([](TQVXRVEForm* Form) {
      QCOMPARE(Form->SearchText(), std::string("cat"));
      // The button adds the operator at the caret, which set-up left at the end of "cat", so the
      // typed word completes "cat AND dog".
      Form->AndBtn->click();
      QTest::keyClicks(Form->SearchMemo, "dog");
      Form->MCCheck->setChecked(true);
      Form->OKButton->click();
    });
    QVERIFY(Refine.ShowDialog(nullptr, -1, -1));
    QVERIFY(Customized != nullptr);
    QCOMPARE(Refine.Template(), std::string("cat AND dog"));
    QVERIFY(Refine.MatchCase() && !Refine.WholeWordsOnly());
  }

  void showDialogCancelled() {
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate("cat");
    qvxtest::WhenModal<TQVXRVEForm>([](TQVXRVEForm* Form) {
      Form->SearchMemo->setPlainText("other");
      Form->MCCheck->setChecked(true);
      // Escape is sent to the memo, which has the focus in the simple interface, and must still
      // reach the dialog and cancel it.
      QTest::keyClick(Form->SearchMemo, Qt::Key_Escape);
    });
    QVERIFY(!Refine.ShowDialog(nullptr, -1, -1));
    QCOMPARE(Refine.Template(), std::string("cat"));
    QVERIFY(!Refine.MatchCase());
  }

  void showDialogPlacement_data() {
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("ownedByForm");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QPoint>("expected");
    const QSize M = Monitor();
    const QPoint Centred((M.width() - 349) / 2, (M.height() - 309) / 2);
    // The defaults include centring on the monitor, which overrides X and Y, so it has to be
    // removed before the coordinates can have an effect. A coordinate of -1 means not given, and
    // that axis keeps its designed value, 332 or 444.
    const int Plain = With({}, {vboCenterDialog}).ToBits();
    QTest::newRow("default centres on the monitor, ignoring X and Y")
        << int(QVXKTDefaultDialogOptions.ToBits()) << false << 10 << 20 << Centred;
    QTest::newRow("X and Y") << Plain << false << 10 << 20 << QPoint(10, 20);
    QTest::newRow("only Y") << Plain << false << -1 << 20 << QPoint(332, 20);
    QTest::newRow("neither") << Plain << false << -1 << -1 << QPoint(332, 444);
    // Centring on the monitor is still on here, yet the owner option takes precedence: without an
    // owner form the dialog keeps its designed position, and neither the monitor's centre nor X
    // and Y are used.
    QTest::newRow("owner is no form: designed position")
        << int(With({vboCenterOwnerForm}).ToBits()) << false << 10 << 20 << QPoint(332, 444);
    // The rectangle has to match the geometry given to OwnerWindow in the test. On a monitor with
    // room for it the result is x = 40 + (500 - 349) / 2 = 115 and y = 30 + (400 - 309) / 2 = 75.
    QTest::newRow("owner is a form") << int(With({vboCenterOwnerForm}).ToBits()) << true << 10 << 20
                                     << QVXKTCenterChildPosition(QRect(40, 30, 500, 400), QSize(349, 309), M);
  }

  void showDialogPlacement() {
    QFETCH(int, options);
    QFETCH(bool, ownedByForm);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QPoint, expected);
    QWidget OwnerWindow;
    OwnerWindow.setGeometry(40, 30, 500, 400);
    TQVXFormOwner Owner(&OwnerWindow);
    TQVXRefine Refine(ownedByForm ? &Owner : nullptr);
    Refine.SetDlgBuilderOptions(TQVXKTDialogOptions::FromBits(static_cast<uint16_t>(options)));
    QPoint Placed;
    // The position is read in this hook because the form has been placed by the time it runs, and
    // it needs no access to the form after ShowDialog returns.
    Refine.OnDlgCustomize = [&](TObject* Sender) {
      Placed = dynamic_cast<TQVXRVEForm*>(Sender)->frameGeometry().topLeft();
    };
    qvxtest::WhenModal<TQVXRVEForm>([](TQVXRVEForm* Form) { Form->CancelButton->click(); });
    QVERIFY(!Refine.ShowDialog(nullptr, x, y));
    QCOMPARE(Placed, expected);
  }

  void showDialogCentresOnTheGivenForm() {
    QWidget Parent;
    Parent.setGeometry(300, 200, 200, 100);
    TQVXRefine Refine(nullptr);
    Refine.SetDlgBuilderOptions(With({}, {vboCenterDialog}));
    QPoint Placed;
    Refine.OnDlgCustomize = [&](TObject* Sender) {
      Placed = dynamic_cast<TQVXRVEForm*>(Sender)->frameGeometry().topLeft();
    };
    qvxtest::WhenModal<TQVXRVEForm>([](TQVXRVEForm* Form) { Form->reject(); });
    // A form passed in wins over X and Y even with centring on the monitor turned off. Where the
    // screen has room, x is 300 + (200 - 349) / 2 = 226 and y is 200 + (100 - 309) / 2 = 96.
    QVERIFY(!Refine.ShowDialog(&Parent, 10, 20));
    QCOMPARE(Placed, QVXKTCenterChildPosition(Parent.frameGeometry(), QSize(349, 309), Monitor()));
  }

  void showBuilderDialogCancelledChangesNothing() {
    TCountingFileGrep Search(nullptr);
    Search.SetSearchString("cat");
    Search.SearchOptions()->SetNearestLength(9);
    // The SetNearestLength call above may notify too; from here on, a count above zero could only
    // come from the dialog.
    Search.Changes = 0;
    qvxtest::WhenModal<TQVXRVEForm>([](TQVXRVEForm* Form) {
      Form->SearchMemo->setPlainText("dog");
      Form->MCCheck->setChecked(true);
      Form->CancelButton->click();
    });
    QVERIFY(!Search.ShowBuilderDialog(nullptr, -1, -1));
    QCOMPARE(Search.Changes, 0);
    QCOMPARE(Search.SearchString(), std::string("cat"));
    QVERIFY(!Search.SearchOptions()->MatchCase());
  }

  void showBuilderDialogConfirmedNotifiesOnce() {
    TCountingFileGrep Search(nullptr);
    Search.SetSearchString("cat");
    Search.SearchOptions()->SetWholeWordsOnly(true);
    Search.SearchOptions()->SetNearestLength(9);
    Search.SetDlgBuilderOptions(With({vboShowHelpButton}, {vboSimpleInterface}));
    int HelpClicks = 0;
    Search.OnDlgHelpClick = [&](TObject*) { ++HelpClicks; };
    Search.Changes = 0;
    qvxtest::WhenModal<TQVXRVEForm>([](TQVXRVEForm* Form) {
      // The search's options and dialog options reached the form.
      QVERIFY(Form->WWCheck->isChecked());
      QVERIFY(!Form->SimpleInterface());
      Form->HelpButton->click();
      Form->SearchMemo->setPlainText("cat NEAR dog");
      Form->MCCheck->setChecked(true);
      Form->WWCheck->setChecked(false);
      Form->OKButton->click();
    });
    QVERIFY(Search.ShowBuilderDialog(nullptr, 5, 5));
    // Expression, MatchCase and WholeWordsOnly all changed, yet the search hears of it once, after
    // OK.
    QCOMPARE(Search.Changes, 1);
    QCOMPARE(HelpClicks, 1);
    QCOMPARE(Search.SearchString(), std::string("cat NEAR dog"));
    QVERIFY(Search.SearchOptions()->MatchCase() && !Search.SearchOptions()->WholeWordsOnly());
    QCOMPARE(Search.SearchOptions()->NearestLength(), 9);
    // The new options must also arrive in the search's own refine, not just in its SearchOptions.
    QVERIFY(Search.Refine()->MatchCase());
  }

  void aFormOwnerDestroysWhatItOwns() {
    auto* Window = new QWidget;
    auto* Owner = new TQVXFormOwner(Window);
    // Not kept in a variable because the owner takes it over; deleting Owner at the end is what
    // frees it.
    new TQVXRefine(Owner);
    QCOMPARE(Owner->ComponentCount(), 1);
    QCOMPARE(QVXKTOwnerForm(Owner->Components(0)), Window);
    // The window goes first on purpose: the owner outlives it, still holds its component, and must
    // then report no form instead of a dangling pointer.
    delete Window;
    QCOMPARE(QVXKTOwnerForm(Owner->Components(0)), static_cast<QWidget*>(nullptr));
    delete Owner;
  }
};

// Creates the QApplication that the widgets here need before the first test runs. The moc file is
// included after the class because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(DialogTest)
#include "DialogTest.moc"
