// Term captions through the builder: a term's caption, whether compiled
// code or the word box put it there, comes back from the tree's text as the
// same term, negated, under an operator and beside NEAR.
#include <QtTest>

#include <qvx/builder/QVXQtText.h>
#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/runtime/Segment.h>

#include "BuilderTestSupport.h"

using namespace qvx;
using qvxtest::Shape;

class CaptionQuotingTest : public QObject {
  Q_OBJECT

  // The tree OR(term, !term, NEAR(term, x)) with Term as every term's
  // caption, as compiled code builds it, and the text it gives back.
  static std::string TreeText(TQVXRVEForm& Form, const std::string& Term) {
    TSegment Code;
    Code.AddCodes({QVX_OP_TERM, Term, QVX_OP_TERM, Term, QVX_OP_NOT, QVX_OP_OR, QVX_OP_TERM, Term, QVX_OP_TERM, "x",
                   QVX_OP_NEAR, QVX_OP_OR});
    Form.BuildTree(Code);
    Form.SetSimpleInterface(false);
    return Form.BuildSearchString(nullptr, "AND");
  }

private slots:
  void captionsReadBackAsTheSameTerms_data() {
    QTest::addColumn<QByteArray>("caption");
    for (const char* Caption : {"cat", "a*b?", "AND", "nEaR", "not", "white house", "big ca?", "e-mail", "(x)|y",
                                "it's", "say \"hi\"", "\"", "tab\there", "caf\xE9", "\xA0\xBF"})
      QTest::newRow(QVXKTToQString(Caption).toUtf8().constData()) << QByteArray(Caption);
  }

  void captionsReadBackAsTheSameTerms() {
    QFETCH(QByteArray, caption);
    TQVXRVEForm Form;
    const std::string Text = TreeText(Form, caption.toStdString());
    const QString Tree = QString::fromStdString(Shape(Form));
    const QString C = QVXKTToQString(caption.toStdString());
    QCOMPARE(Tree, "OR(" + C + ",!" + C + ",NEAR(" + C + ",x))");
    TQVXRVEForm Again;
    QVERIFY2(Again.BuildVE(Text), Text.c_str());
    QCOMPARE(QString::fromStdString(Shape(Again)), Tree);
  }

  void aCaptionTheLanguageCannotWriteStaysAsItStands() {
    TQVXRVEForm Form;
    const std::string Text = TreeText(Form, "a\"b'c");
    QVERIFY2(Text.find("NOT a\"b'c OR (a\"b'c NEAR x)") != std::string::npos, Text.c_str());
    QVERIFY(!TQVXRVEForm().BuildVE(Text));
  }

  // Too long for a token: written as a phrase, which the compiler refuses
  // as too long, never read as its words.
  void aCaptionTooLongForATokenFailsToCompile() {
    TQVXRVEForm Form;
    const std::string Long = "a OR b " + std::string(300, 'x');
    const std::string Text = TreeText(Form, Long);
    QVERIFY2(Text.find("\"" + Long + "\"") != std::string::npos, Text.c_str());
    TQVXRVEForm Again;
    QVERIFY(!Again.BuildVE(Text));
  }
};

QTEST_MAIN(CaptionQuotingTest)
#include "CaptionQuotingTest.moc"
