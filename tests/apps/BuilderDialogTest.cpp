// qvxgrep --builder with the real dialog, on the offscreen platform: what
// the command line gives is what the dialog shows, and what the dialog
// confirms is what is searched. The module's code is linked in rather than
// loaded, so that the test can reach the form, but every value still goes
// through the module's C interface as it does from qvxgrep. A modal dialog
// cannot be answered from outside the program, so this is as close to the
// command line as a test of the OK path gets.
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/filesearch/FileGrep.h>

#include "Builder.h"
#include "BuilderModule.h"
#include "Configure.h"
#include "ExitStatus.h"
#include "FileSearch.h"
#include "Options.h"
#include "support/MemoryFile.h"
#include "support/TempTree.h"

namespace fs = std::filesystem;
using namespace qvxgrep;

namespace {

struct Seen {
  QString Memo;
  bool MatchCase = false, WholeWords = false, CancelShown = false;
};

// Once the dialog runs: notes what it shows, then Act.
void WhenShown(Seen& Shown, std::function<void(qvx::TQVXRVEForm*)> Act) {
  qvxgrep_builder::SetFormHook([&Shown, Act](qvx::TQVXRVEForm* Form) {
    QTimer::singleShot(0, Form, [Form, &Shown, Act] {
      Shown = {Form->SearchMemo->toPlainText(), Form->MCCheck->isChecked(), Form->WWCheck->isChecked(),
               !Form->CancelButton->isHidden()};
      Act(Form);
    });
  });
}

// The module's entry points, linked in.
bool OpenLinkedBuilder(qvx::TQVXSearchFileGrep& Search) {
  return OpenBuilderWith({qvxgrep_builder_run, qvxgrep_builder_release}, Search);
}

struct Outcome {
  int Status;
  std::string Out, Err;
};

Outcome SearchWithBuilder(qvx::TQVXSearchFileGrep& Search, const GrepOptions& O) {
  qvx::testing::TMemoryFile Out, Err;
  Outcome R;
  R.Status = SearchFiles(Search, ReportFor(O), {Out.File(), Err.File()}, OpenLinkedBuilder);
  R.Out = Out.Text();
  R.Err = Err.Text();
  return R;
}

}  // namespace

class BuilderDialogTest : public QObject {
  Q_OBJECT

  qvx::testing::TTempTree FTree{"qvxgrep-builder-"};
  const fs::path FRoot{FTree.Root()};

  GrepOptions Parse(std::vector<std::string> Args) {
    Args.push_back(FRoot.string());
    ParseResult P = ParseCommandLine(Args);
    if (!P.Ok()) qFatal("%s", P.Error.c_str());
    return P.Options;
  }

private slots:
  void initTestCase() {
    FTree.File("a.txt", "the fox");
    FTree.File("b.txt", "the DOG");
    FTree.File("c.txt", "a dog");
  }
  void cleanup() { qvxgrep_builder::SetFormHook({}); }

  void okSearchesWithTheConfirmedExpressionAndOptions() {
    const GrepOptions O = Parse({"-w", "fox"});
    qvx::TQVXSearchFileGrep Search(nullptr);
    ConfigureSearch(O, Search, false);
    Seen Shown;
    WhenShown(Shown, [](qvx::TQVXRVEForm* Form) {
      Form->SearchMemo->setPlainText("DOG");
      Form->MCCheck->setChecked(true);
      Form->OKButton->click();
    });
    const Outcome R = SearchWithBuilder(Search, O);
    QCOMPARE(Shown.Memo, QString("fox"));
    QVERIFY(!Shown.MatchCase);
    QVERIFY(Shown.WholeWords);
    QCOMPARE(R.Status, ExitFound);
    // The lines too are those of what was confirmed.
    QCOMPARE(R.Out, (FRoot / "b.txt").string() + ":the DOG\n");
    QCOMPARE(R.Err, std::string());
  }

  void cancelSearchesNothing() {
    const GrepOptions O = Parse({"the"});
    qvx::TQVXSearchFileGrep Search(nullptr);
    ConfigureSearch(O, Search, false);
    Seen Shown;
    WhenShown(Shown, [](qvx::TQVXRVEForm* Form) {
      Form->SearchMemo->setPlainText("dog");
      Form->reject();
    });
    const Outcome R = SearchWithBuilder(Search, O);
    QCOMPARE(Shown.Memo, QString("the"));
    QCOMPARE(R.Status, ExitNotFound);
    QCOMPARE(R.Out, std::string());
    QCOMPARE(Search.SearchString(), std::string("the"));
  }

  // The text modes take the confirmed expression and options as well.
  void theTextModesToo() {
    MatchSettings Settings{"cat", false, false, 7};
    Seen Shown;
    WhenShown(Shown, [](qvx::TQVXRVEForm* Form) {
      Form->SearchMemo->setPlainText("bird OR cat");
      Form->WWCheck->setChecked(true);
      Form->OKButton->click();
    });
    const bool Confirmed = EditInBuilder(Settings, OpenLinkedBuilder);
    QVERIFY(Confirmed);
    QCOMPARE(Shown.Memo, QString("cat"));
    QCOMPARE(Settings.Expression, std::string("bird OR cat"));
    QVERIFY(Settings.WholeWords);
    QVERIFY(!Settings.MatchCase);
    QCOMPARE(Settings.Near, 7);
  }

  // A malformed expression is opened as it is, to be mended; bytes beyond
  // ASCII and the component's dialog options cross the interface too.
  void whatCrossesTheInterface() {
    qvx::TQVXSearchFileGrep Search(nullptr);
    Search.Refine()->SetTemplate("fox AND");  // unchecked, as ConfigureSearch sets it
    Search.SetDlgBuilderOptions(qvx::QVXKTDefaultDialogOptions - qvx::TQVXKTDialogOptions{qvx::vboShowCancelButton});
    Search.SearchOptions()->SetNearestLength(12);
    Seen Shown;
    WhenShown(Shown, [](qvx::TQVXRVEForm* Form) {
      Form->SearchMemo->setPlainText(QString::fromUtf8("café NEAR лиса"));
      Form->OKButton->click();
    });
    QVERIFY(OpenLinkedBuilder(Search));
    QCOMPARE(Shown.Memo, QString("fox AND"));
    QVERIFY(!Shown.CancelShown);
    QCOMPARE(Search.SearchString(), std::string("café NEAR лиса"));
    QCOMPARE(Search.SearchOptions()->NearestLength(), 12);
  }

  // Where no window can open, the module's message arrives and nothing
  // changes.
  void noDisplayIsTheModulesMessage() {
    const QByteArray Platform = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qvx::TQVXSearchFileGrep Search(nullptr);
    Search.SetSearchString("keep");
    QString Message;
    try {
      OpenLinkedBuilder(Search);
    } catch (const std::runtime_error& E) {
      Message = E.what();
    }
    qputenv("QT_QPA_PLATFORM", Platform);
    QVERIFY2(Message.contains("needs a display"), qPrintable(Message));
    QCOMPARE(Search.SearchString(), std::string("keep"));
  }
};

QTEST_APPLESS_MAIN(BuilderDialogTest)
#include "BuilderDialogTest.moc"
