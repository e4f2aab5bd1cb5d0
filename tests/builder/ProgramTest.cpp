// qvxbuilder's command line and its run of the dialog, in this process.
#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <qvx/builder/QVXRVEFormUnit.h>

#include "BuilderProgram.h"
#include "BuilderTestSupport.h"

using namespace qvxbuilder;

class ProgramTest : public QObject {
  Q_OBJECT

  static BuilderOptions Parse(std::initializer_list<const char*> Args) {
    return ParseOptions(std::vector<std::string>(Args.begin(), Args.end()));
  }

private slots:
  void parsesTheCommandLine() {
    BuilderOptions O = Parse({"--extended", "-c", "--options", "0x1ff", "a AND b"});
    QVERIFY(O.Extended && O.MatchCase && !O.WholeWords);
    QCOMPARE(O.DialogOptions, uint16_t(0x1FF));
    QCOMPARE(O.Expression, std::string("a AND b"));
    O = Parse({"--whole-words", "--screenshot", "x.png", "--", "-b"});
    QVERIFY(O.WholeWords);
    QCOMPARE(O.Screenshot, std::string("x.png"));
    QCOMPARE(O.Expression, std::string("-b"));
    QCOMPARE(Parse({"--options", "48"}).DialogOptions, uint16_t(0x48));
    QCOMPARE(Parse({}).DialogOptions, uint16_t(0x153));
    QVERIFY(Parse({"-h"}).Help && Parse({"--version"}).Version);
  }

  void rejectsMalformedLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList{"--simple"};
    QTest::newRow("options without value") << QStringList{"--options"};
    QTest::newRow("options not hexadecimal") << QStringList{"--options", "0xZZ"};
    QTest::newRow("options beyond the nine") << QStringList{"--options", "0x200"};
    QTest::newRow("empty options") << QStringList{"--options", "0x"};
    QTest::newRow("screenshot without file") << QStringList{"--screenshot"};
    QTest::newRow("two expressions") << QStringList{"a", "b"};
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
    qvxtest::WhenModal<qvx::TQVXRVEForm>([](qvx::TQVXRVEForm* Form) {
      Form->OrBtn->click();
      QTest::keyClicks(Form->SearchMemo, "dog");
      QTest::keyClick(Form->SearchMemo, Qt::Key_Return);
    });
    std::string Out, Err;
    QCOMPARE(RunBuilder(O, Out, Err), ExitConfirmed);
    QCOMPARE(Out, std::string("cat OR dog\n"));
    QVERIFY(Err.empty());
  }

  void cancelPrintsNothing() {
    BuilderOptions O;
    O.Expression = "cat";
    O.Extended = true;
    qvxtest::WhenModal<qvx::TQVXRVEForm>([](qvx::TQVXRVEForm* Form) {
      QVERIFY(!Form->SimpleInterface());
      Form->CancelButton->click();
    });
    std::string Out, Err;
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
    QCOMPARE(RunBuilder(O, Out, Err), ExitConfirmed);
    QVERIFY(Out.empty());
    QImage Shot(QString::fromStdString(O.Screenshot));
    QCOMPARE(Shot.size() / Shot.devicePixelRatio(), QSize(349, 309));

    O.Screenshot = Dir.filePath("missing/dir/shot.png").toStdString();
    QCOMPARE(RunBuilder(O, Out, Err), ExitError);
    QVERIFY(!Err.empty());

    // Only a regular file is replaced: a FIFO there is named and stays.
    O.Screenshot = Dir.filePath("fifo").toStdString();
    QCOMPARE(::mkfifo(O.Screenshot.c_str(), 0644), 0);
    Err.clear();
    QCOMPARE(RunBuilder(O, Out, Err), ExitError);
    QCOMPARE(Err,
             "cannot write the screenshot to " + O.Screenshot + ": is a FIFO, not a regular file; nothing was written");
    struct stat St {};
    QVERIFY(::lstat(O.Screenshot.c_str(), &St) == 0 && S_ISFIFO(St.st_mode));
  }
};

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
