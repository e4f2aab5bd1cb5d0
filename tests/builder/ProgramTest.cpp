// qvxbuilder's command line and its run of the dialog, in this process.
#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <qvx/builder/QVXRVEFormUnit.h>

#include "BuilderProgram.h"
#include "BuilderTestSupport.h"

using namespace qvxbuilder;

// Drives the builder's two entry points directly: ParseOptions turns words into BuilderOptions,
// and RunBuilder turns those into an exit code and the texts in Out and Err. RunBuilder does not
// return while its dialog is open, so the tests that play the user register their clicks and keys
// with WhenModal before calling it. A confirmed dialog prints two lines, the expression and then
// the match options, the second of which may be empty. The screenshot runs need no such answer.
class ProgramTest : public QObject {
  Q_OBJECT

  static BuilderOptions Parse(std::initializer_list<const char*> Args) {
    return ParseOptions(std::vector<std::string>(Args.begin(), Args.end()));
  }

private slots:
  void parsesTheCommandLine() {
    BuilderOptions O = Parse({"--extended", "-s", "--options", "0x1ff", "a AND b"});
    QVERIFY(O.Extended && O.MatchCase && !O.WholeWords);
    QCOMPARE(O.DialogOptions, uint16_t(0x1FF));
    QCOMPARE(O.Expression, std::string("a AND b"));
    O = Parse({"--whole-words", "--screenshot", "x.png", "--", "-b"});
    QVERIFY(O.WholeWords);
    QCOMPARE(O.Screenshot, std::string("x.png"));
    // The word after -- is taken as the expression even though it begins with a dash.
    QCOMPARE(O.Expression, std::string("-b"));
    // The digits are hexadecimal with or without the 0x prefix, so 48 gives 0x48, which is 72 in
    // decimal.
    QCOMPARE(Parse({"--options", "48"}).DialogOptions, uint16_t(0x48));
    QCOMPARE(Parse({}).DialogOptions, uint16_t(0x153));
    QVERIFY(Parse({"-h"}).Help && Parse({"--version"}).Version);
  }

  // The match options take qvxgrep's flags, bundled or not, the last word
  // winning; -c, the first spelling of match case, still works.
  void matchOptionsTakeQvxgrepsFlags_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::newRow("none") << QStringList{} << false << false;
    QTest::newRow("-s") << QStringList{"-s"} << true << false;
    QTest::newRow("-c, the old spelling") << QStringList{"-c"} << true << false;
    QTest::newRow("--case-sensitive") << QStringList{"--case-sensitive"} << true << false;
    QTest::newRow("--match-case") << QStringList{"--match-case"} << true << false;
    QTest::newRow("-w") << QStringList{"-w"} << false << true;
    QTest::newRow("bundled") << QStringList{"-sw"} << true << true;
    // Words apply from left to right: -s turns match case on and -i turns it off again.
    QTest::newRow("-i after -s") << QStringList{"-s", "-i"} << false << false;
    QTest::newRow("-si") << QStringList{"-si"} << false << false;
    // Only match case is cleared; whole words, set by -w, stays on.
    QTest::newRow("--ignore-case") << QStringList{"-w", "--match-case", "--ignore-case"} << false << true;
    QTest::newRow("--no-whole-words") << QStringList{"--whole-words", "--no-whole-words"} << false << false;
  }

  void matchOptionsTakeQvxgrepsFlags() {
    QFETCH(QStringList, args);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    std::vector<std::string> Args;
    for (const QString& A : args) Args.push_back(A.toStdString());
    // A plain word at the end shows that no flag swallows the word after it as a value.
    Args.push_back("cat");
    const BuilderOptions O = ParseOptions(Args);
    QCOMPARE(O.MatchCase, matchCase);
    QCOMPARE(O.WholeWords, wholeWords);
    QCOMPARE(O.Expression, std::string("cat"));
  }

  void rejectsMalformedLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList{"--simple"};
    QTest::newRow("options without value") << QStringList{"--options"};
    QTest::newRow("options not hexadecimal") << QStringList{"--options", "0xZZ"};
    // Nine bits reach up to 0x1FF, so 0x200 is the first value out of range.
    QTest::newRow("options beyond the nine") << QStringList{"--options", "0x200"};
    QTest::newRow("empty options") << QStringList{"--options", "0x"};
    QTest::newRow("screenshot without file") << QStringList{"--screenshot"};
    QTest::newRow("two expressions") << QStringList{"a", "b"};
    // One unknown letter refuses the whole bundle, although -s alone is valid.
    QTest::newRow("a flag qvxgrep has, not the builder") << QStringList{"-sl"};
    QTest::newRow("-c takes no value") << QStringList{"-c3"};
  }

  void rejectsMalformedLines() {
    QFETCH(QStringList, args);
    std::vector<std::string> Args;
    for (const QString& A : args) Args.push_back(A.toStdString());
    QVERIFY_THROWS_EXCEPTION(UsageError, ParseOptions(Args));
  }

  void okPrintsTheConfirmedExpression() {
    BuilderOptions O;
    O.Expression = "cat";
    // The button adds OR after the cat already in the memo, the typed word completes the text, and
    // Return confirms the dialog instead of starting a new line.
    qvxtest::WhenModal<qvx::TQVXRVEForm>([](qvx::TQVXRVEForm* Form) {
      Form->OrBtn->click();
      QTest::keyClicks(Form->SearchMemo, "dog");
      QTest::keyClick(Form->SearchMemo, Qt::Key_Return);
    });
    std::string Out, Err;
    QCOMPARE(RunBuilder(O, Out, Err), ExitConfirmed);
    // The options line is there, empty: nothing was ticked.
    QCOMPARE(Out, std::string("cat OR dog\n\n"));
    QVERIFY(Err.empty());
  }

  // What the user left ticked is printed as qvxgrep reads it, whatever the
  // command line started with.
  void okPrintsTheOptionsItWasLeftWith_data() {
    QTest::addColumn<bool>("startCase");
    QTest::addColumn<bool>("startWords");
    QTest::addColumn<bool>("leftCase");
    QTest::addColumn<bool>("leftWords");
    QTest::addColumn<QString>("line");
    QTest::newRow("ticked in the dialog") << false << false << true << true << "-s -w";
    QTest::newRow("kept from the command line") << true << false << true << false << "-s";
    // Both options start ticked and match case is cleared, so only -w may be printed.
    QTest::newRow("cleared in the dialog") << true << true << false << true << "-w";
  }

  void okPrintsTheOptionsItWasLeftWith() {
    QFETCH(bool, startCase);
    QFETCH(bool, startWords);
    QFETCH(bool, leftCase);
    QFETCH(bool, leftWords);
    QFETCH(QString, line);
    BuilderOptions O;
    O.Expression = "cat";
    O.MatchCase = startCase;
    O.WholeWords = startWords;
    qvxtest::WhenModal<qvx::TQVXRVEForm>([=](qvx::TQVXRVEForm* Form) {
      // Checked before anything is changed, to show that the dialog opens with the options from
      // the command line.
      QCOMPARE(Form->MCCheck->isChecked(), startCase);
      QCOMPARE(Form->WWCheck->isChecked(), startWords);
      Form->MCCheck->setChecked(leftCase);
      Form->WWCheck->setChecked(leftWords);
      Form->OKButton->click();
    });
    std::string Out, Err;
    QCOMPARE(RunBuilder(O, Out, Err), ExitConfirmed);
    QCOMPARE(QString::fromStdString(Out), "cat\n" + line + "\n");
  }

  // The extended interface returns what the tree shows after the user's
  // edits, and the expression as given when the tree was only looked at.
  void extendedOkPrintsTheEditedTree() {
    BuilderOptions O;
    O.Expression = "cat AND (dog OR \"white house\") - mouse";
    O.Extended = true;
    qvxtest::WhenModal<qvx::TQVXRVEForm>([](qvx::TQVXRVEForm* Form) {
      // The tree may not be filled yet when the dialog appears, so wait for its root node before
      // touching it.
      QTRY_COMPARE(Form->VETree->topLevelItemCount(), 1);
      // With no current node the new term goes to the root level, beside the existing operator and
      // not under it.
      Form->VETree->setCurrentItem(nullptr);
      QTest::keyClicks(Form->WordEdit, "bird");
      Form->AddButton->click();
      Form->OKButton->click();
    });
    std::string Out, Err;
    QCOMPARE(RunBuilder(O, Out, Err), ExitConfirmed);
    // The edited tree is written out afresh: the minus becomes AND NOT, and the two root nodes are
    // joined with AND, the first one in parentheses.
    QCOMPARE(Out, std::string("(cat AND (dog OR \"white house\") AND NOT mouse) AND bird\n\n"));

    qvxtest::WhenModal<qvx::TQVXRVEForm>([](qvx::TQVXRVEForm* Form) {
      QTRY_COMPARE(Form->VETree->topLevelItemCount(), 1);
      Form->OKButton->click();
    });
    // Emptied so that the first run's text cannot count towards the second comparison.
    Out.clear();
    QCOMPARE(RunBuilder(O, Out, Err), ExitConfirmed);
    // Without an edit the text comes back exactly as given, with its minus sign and without
    // rewritten operators.
    QCOMPARE(Out, O.Expression + "\n\n");
  }

  void cancelPrintsNothing() {
    BuilderOptions O;
    O.Expression = "cat";
    O.Extended = true;
    qvxtest::WhenModal<qvx::TQVXRVEForm>([](qvx::TQVXRVEForm* Form) {
      // Extended in the options must open the dialog with the tree interface.
      QVERIFY(!Form->SimpleInterface());
      Form->CancelButton->click();
    });
    std::string Out, Err;
    // Cancelling has its own exit code, so a caller can tell it from a confirmed run without
    // looking at the output.
    QCOMPARE(RunBuilder(O, Out, Err), ExitCancelled);
    QVERIFY(Out.empty() && Err.empty());
  }

  void screenshotRendersTheDialogWithItsTree() {
    QTemporaryDir Dir;
    BuilderOptions O;
    O.Expression = "a AND (b OR c)";
    O.Extended = true;
    O.Screenshot = Dir.filePath("shot.png").toStdString();
    std::string Out, Err;
    // No WhenModal here: with Screenshot set the run ends without a user, reports success and
    // prints no expression.
    QCOMPARE(RunBuilder(O, Out, Err), ExitConfirmed);
    QVERIFY(Out.empty());
    QImage Shot(QString::fromStdString(O.Screenshot));
    // Dividing by the pixel ratio compares the size in logical units, so the ratio stored with the
    // image does not matter.
    QCOMPARE(Shot.size() / Shot.devicePixelRatio(), QSize(349, 309));

    // The parent directories do not exist, and the run must fail with a message.
    O.Screenshot = Dir.filePath("missing/dir/shot.png").toStdString();
    QCOMPARE(RunBuilder(O, Out, Err), ExitError);
    QVERIFY(!Err.empty());

    // Only a regular file is replaced: a FIFO there is named and stays.
    O.Screenshot = Dir.filePath("fifo").toStdString();
    QCOMPARE(::mkfifo(O.Screenshot.c_str(), 0644), 0);
    // The failure above left its message in Err, and the next comparison is exact.
    Err.clear();
    QCOMPARE(RunBuilder(O, Out, Err), ExitError);
    QCOMPARE(Err,
             "cannot write the screenshot to " + O.Screenshot + ": is a FIFO, not a regular file; nothing was written");
    struct stat St {};
    // lstat looks at the entry itself without following a link, so this proves that the FIFO was
    // neither removed nor replaced by an image.
    QVERIFY(::lstat(O.Screenshot.c_str(), &St) == 0 && S_ISFIFO(St.st_mode));
  }
};

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
