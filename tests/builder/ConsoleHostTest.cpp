// A program without a QApplication (a console host such as qvxgrep
// --builder) opens the builder: ShowDialog makes an application for the
// time of the dialog, and says so clearly where no GUI can start.
#include <QtTest>

#include <cstdlib>

#include <qvx/builder/QVXDialogRoutines.h>
#include <qvx/builder/QVXQtIntegration.h>
#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/FileGrep.h>
#include <qvx/platform/Application.h>
#include <qvx/platform/Exceptions.h>

using namespace qvx;

namespace {

// Presses OK once the dialog is up; the application exists by then.
void ConfirmWith(TQVXSearchBaseDlgComponent& Component, const char* Expression) {
  Component.OnDlgCustomize = [Expression](TObject* Sender) {
    auto* Form = dynamic_cast<TQVXRVEForm*>(Sender);
    QTimer::singleShot(0, Form, [Form, Expression] {
      Form->SearchMemo->setPlainText(Expression);
      Form->OKButton->click();
    });
  };
}

}  // namespace

class ConsoleHostTest : public QObject {
  Q_OBJECT

private slots:
  void showDialogBringsItsOwnApplication() {
    QVERIFY(!QCoreApplication::instance());
    TQVXRefine Refine(nullptr);
    ConfirmWith(Refine, "a OR b");
    QVERIFY(Refine.ShowDialog(nullptr, -1, -1));
    QCOMPARE(Refine.Template(), std::string("a OR b"));
    // Gone again, with its hooks.
    QVERIFY(!QCoreApplication::instance());
    QVERIFY(!QVXKTQtIntegrationInstalled());
    Application().ProcessMessages();
    // And once more.
    ConfirmWith(Refine, "c");
    QVERIFY(Refine.ShowDialog(nullptr, -1, -1));
    QCOMPARE(Refine.Template(), std::string("c"));
  }

  void theFileSearchEntryPoint() {
    TQVXSearchFileGrep Search(nullptr);
    Search.SetSearchString("x");
    ConfirmWith(Search, "x NEAR y");
    QVERIFY(QVXKTRunBuilderDialog(Search));
    QCOMPARE(Search.SearchString(), std::string("x NEAR y"));
  }

  void noDisplayIsAClearError() {
    const QByteArray Platform = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    std::string Why;
    QVERIFY(!QVXKTGuiAvailable(&Why));
    QVERIFY(Why.find("display") != std::string::npos);
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate("keep");
    QVERIFY_THROWS_EXCEPTION(Exception, Refine.ShowDialog(nullptr, -1, -1));
    QCOMPARE(Refine.Template(), std::string("keep"));
    qputenv("QT_QPA_PLATFORM", Platform);
  }
};

QTEST_APPLESS_MAIN(ConsoleHostTest)
#include "ConsoleHostTest.moc"
