// The Qt side of the platform hooks: the pump services Qt's event loop,
// synchronous calls from worker threads run on Qt's main thread while the
// loop sleeps, and message dialogs become QMessageBox.
#include <QtTest>

#include <atomic>
#include <thread>

#include <QMessageBox>
#include <QTemporaryDir>

#include <qvx/builder/QVXQtIntegration.h>
#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/components/Qvxsearchconsts.h>
#include <qvx/filesearch/FileGrep.h>
#include <qvx/platform/Application.h>

#include "BuilderTestSupport.h"

using namespace qvx;

// Runs the library's platform hooks inside a live Qt application and checks what reaches Qt:
// pumped events, calls handed over by worker threads, a threaded search and message dialogs. Qt
// Test calls init and cleanup around each test, so a test starts with the hooks installed, and one
// that removes them itself relies on a second removal being harmless. A dialog call blocks until
// it is answered, so the dialog tests arm their answer first and compare what was seen afterwards.
class IntegrationTest : public QObject {
  Q_OBJECT

  // What the Qt hook showed, read while the box is up, then pressed.
  struct Shown {
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    QWidget* Parent = nullptr;
  };

  // Call this before the dialog opens. Into is held by reference and filled later, so it must
  // outlive the box. The properties are copied before the click because the click ends the dialog.
  // A box without the Press button is read but not answered.
  static void AnswerNextBox(Shown& Into, QMessageBox::StandardButton Press) {
    qvxtest::WhenModal<QMessageBox>([&Into, Press](QMessageBox* Box) {
      Into = {Box->windowTitle(), Box->text(), Box->icon(), Box->standardButtons(), Box->parentWidget()};
      if (QAbstractButton* B = Box->button(Press)) B->click();
    });
  }

private slots:
  void init() { QVXKTInstallQtIntegration(); }
  void cleanup() { QVXKTRemoveQtIntegration(); }

  // Installs are not counted: after two of them a single removal leaves nothing installed.
  void installingTwiceChangesNothing() {
    QVERIFY(QVXKTQtIntegrationInstalled());
    QVXKTInstallQtIntegration();
    QVXKTRemoveQtIntegration();
    QVERIFY(!QVXKTQtIntegrationInstalled());
  }

  void thePumpServicesQtEvents() {
    bool Ran = false;
    // Queued, so the call waits in Qt's event queue; a direct call would set Ran at once and prove
    // nothing about the pump.
    QMetaObject::invokeMethod(
        qApp, [&] { Ran = true; }, Qt::QueuedConnection);
    Application().ProcessMessages();
    QVERIFY(Ran);
  }

  void thePumpChainsToThePreviousHook() {
    // The host's hook has to be in place before the install, which then finds it as the previous
    // one.
    QVXKTRemoveQtIntegration();
    int Host = 0;
    auto Before = Application().SetPumpHook([&] { ++Host; });
    QVXKTInstallQtIntegration();
    Application().ProcessMessages();
    QCOMPARE(Host, 1);
    // Removal must hand the pump back to the host's hook, so the next pump raises Host from 1 to
    // 2.
    QVXKTRemoveQtIntegration();
    Application().ProcessMessages();
    QCOMPARE(Host, 2);
    // The hook refers to the local Host, so it must not stay set after this function returns.
    Application().SetPumpHook(Before);
  }

  void synchronousCallsRunOnQtsMainThreadWhileItSleeps() {
    const auto Main = std::this_thread::get_id();
    std::atomic<int> OnMain{0};
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
      for (int I = 0; I < 20; ++I)
        Application().Synchronize([&] {
          if (std::this_thread::get_id() == Main) ++OnMain;
        });
      // Set after the last Synchronize has returned, so the count is final once Done is seen.
      Done = true;
    });
    // Qt's own loop, which knows nothing of the library's queue.
    QTRY_VERIFY_WITH_TIMEOUT(Done.load(), 5000);
    // Joined only after Done: a main thread blocked in join could not run the calls the worker
    // waits for.
    Worker.join();
    QCOMPARE(OnMain.load(), 20);
  }

  void aThreadedFileSearchRunsInsideQtsLoop() {
    QTemporaryDir Dir;
    for (const char* Name : {"a.txt", "b.txt", "c.log"}) {
      QFile F(Dir.filePath(Name));
      QVERIFY(F.open(QIODevice::WriteOnly));
      F.write("x");
    }
    TQVXSearchFileGrep Search(nullptr);
    Search.SetDirs(Dir.path().toStdString());
    Search.SetFileMasks("*.txt");
    QVERIFY(Search.ThreadedSearch());
    int Ends = 0;
    Search.OnEnd = [&](TObject*) { ++Ends; };
    Search.Execute();
    // Execute returns before the end is reported; the handler runs once the loop below turns.
    QCOMPARE(Ends, 0);
    QTRY_COMPARE_WITH_TIMEOUT(Ends, 1, 5000);
    // The mask takes a.txt and b.txt and leaves c.log out.
    QCOMPARE(Search.FoundList()->Count(), 2);
  }

  void messageDialogsBecomeMessageBoxes() {
    Shown Box;
    AnswerNextBox(Box, QMessageBox::Yes);
    const int32_t Result = MessageDlg(QVXKT_InvalidTemplate.Text(), mtError, TMsgDlgButtons{mbYes}, 0);
    QCOMPARE(Result, mrYes);
    QCOMPARE(Box.Text, QString("Invalid search expression"));
    QCOMPARE(Box.Title, QString("Error"));
    QCOMPARE(Box.Icon, QMessageBox::Critical);
    QCOMPARE(Box.Buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
  }

  void aBoxClosedWithoutAButtonAnswersCancel() {
    qvxtest::WhenModal<QMessageBox>([](QMessageBox* Box) { Box->reject(); });
    QCOMPARE(MessageDlg("sure?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0), mrCancel);
  }

  void theSyntaxCheckBoxesHaveNoTitle_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");
    QTest::newRow("correct") << "a AND b" << int(QMessageBox::Information)
                             << QString::fromStdString(QVXKT_CorrectTemplate.Text());
    // The trailing newline marks this text as a beginning only; the text of the other row must
    // match in full.
    QTest::newRow("syntax error") << "a AND" << int(QMessageBox::Critical)
                                  << QString::fromStdString(QVXKT_InCorrectTemplate.Text()) + "\n";
  }

  void theSyntaxCheckBoxesHaveNoTitle() {
    QFETCH(QString, memo);
    QFETCH(int, icon);
    QFETCH(QString, text);
    TQVXRVEForm Form;
    Form.show();
    Form.SearchMemo->setPlainText(memo);
    Shown Box;
    AnswerNextBox(Box, QMessageBox::Ok);
    Form.EvaluateButton->click();
    // The verdict first; the place of an error follows it (FormTest).
    QVERIFY2(Box.Text.startsWith(text) && (text.endsWith('\n') || Box.Text == text), qPrintable(Box.Text));
    QCOMPARE(int(Box.Icon), icon);
    QVERIFY(Box.Title.isEmpty());
    QCOMPARE(Box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(Box.Parent, static_cast<QWidget*>(&Form));
    QVERIFY(Form.isVisible());
  }

  void messagesFromWorkerThreadsShowOnTheMainThread() {
    Shown Box;
    AnswerNextBox(Box, QMessageBox::Ok);
    // Here -1 means not answered yet; the wait below ends when the worker stores the dialog's
    // result.
    std::atomic<int32_t> Result{-1};
    std::thread Worker([&] { Result = MessageDlg("from a worker", mtWarning, TMsgDlgButtons{mbOK}, 0); });
    QTRY_VERIFY_WITH_TIMEOUT(Result.load() != -1, 5000);
    Worker.join();
    QCOMPARE(Result.load(), mrOk);
    QCOMPARE(Box.Title, QString("Warning"));
  }

  void guiAvailability() {
    std::string Why;
    QVERIFY(QVXKTGuiAvailable(&Why));
    // QTEST_MAIN has already made the application, so the session has none to create.
    TQVXGuiSession Session;
    QVERIFY(!Session.Created());
  }
};

QTEST_MAIN(IntegrationTest)
#include "IntegrationTest.moc"
