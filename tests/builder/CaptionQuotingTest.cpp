// Term captions through the builder: a term's caption, whether compiled
// code or the word box put it there, comes back from the tree's text as the
// same term, negated, under an operator and beside NEAR.
#include <QtTest>

#include <qvx/builder/QVXQtText.h>
#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/language/ExpressionCompiler.h>
#include <qvx/platform/TextModel.h>
#include <qvx/runtime/Segment.h>

#include "BuilderTestSupport.h"

using namespace qvx;
using qvxtest::Shape;

class CaptionQuotingTest : public QObject {
  Q_OBJECT

  // The tree OR(term, !term, NEAR(term, x)) with Term as every term's
  // caption, as compiled code builds it, and the text it gives back.
  static std::string TreeText(TQVXRVEForm& Form, const std::string& Term, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8,
                              int32_t Opcode = QVX_OP_TERM) {
    Form.SetTextKind(Kind);
    TSegment Code;
    Code.AddCodes(
        {Opcode, Term, Opcode, Term, QVX_OP_NOT, QVX_OP_OR, Opcode, Term, QVX_OP_TERM, "x", QVX_OP_NEAR, QVX_OP_OR});
    Form.BuildTree(Code);
    Form.SetSimpleInterface(false);
    return Form.BuildSearchString(nullptr, "AND");
  }

private slots:
  // Every caption under both text kinds, with whether it is written bare
  // under each: UTF-8 words hold every byte from 128 up, single-byte words
  // only 192 to 255.
  void captionsReadBackAsTheSameTerms_data() {
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("bare");
    struct Case {
      const char* Caption;
      bool BareUtf8, BareSingleByte;
    };
    const Case Cases[] = {
        {"cat", true, true},           {"a*b?", true, true},         {"AND", false, false},
        {"nEaR", false, false},        {"not", false, false},        {"white house", false, false},
        {"big ca?", false, false},     {"e-mail", false, false},     {"(x)|y", false, false},
        {"it's", false, false},        {"say \"hi\"", false, false}, {"\"", false, false},
        {"tab\there", false, false},   {"caf\xE9", true, true},      {"\xA0\xBF", true, false},
        {"größe", true, false},        {"ФАЙЛ", true, false},        {"日本語", true, false},
        {"grüne Wiese", false, false}, {"ANDé", true, false},        {"l’été", true, false},
        {"«Ärger»", true, false},      {"gr\xFF\xC3n", true, true},  {"\xC3 \xB6", false, false},
    };
    for (const Case& C : Cases) {
      const QByteArray Name = QVXKTToQString(C.Caption).toUtf8();
      QTest::newRow((Name + " UTF-8").constData())
          << QByteArray(C.Caption) << static_cast<int>(TQVXKTTextKind::Utf8) << C.BareUtf8;
      QTest::newRow((Name + " single-byte").constData())
          << QByteArray(C.Caption) << static_cast<int>(TQVXKTTextKind::SingleByte) << C.BareSingleByte;
    }
  }

  void captionsReadBackAsTheSameTerms() {
    QFETCH(QByteArray, caption);
    QFETCH(int, kind);
    QFETCH(bool, bare);
    const auto Kind = static_cast<TQVXKTTextKind>(kind);
    const std::string Caption = caption.toStdString();
    TQVXRVEForm Form;
    const std::string Text = TreeText(Form, Caption, Kind);
    const QString Tree = QVXKTToQString(Shape(Form));
    const QString C = QVXKTToQString(Caption);
    QCOMPARE(Tree, "OR(" + C + ",!" + C + ",NEAR(" + C + ",x))");
    QCOMPARE(Text.rfind(Caption + " OR", 0) == 0, bare);
    TQVXRVEForm Again;
    Again.SetTextKind(Kind);
    QVERIFY2(Again.BuildVE(Text), Text.c_str());
    QCOMPARE(QVXKTToQString(Shape(Again)), Tree);
  }

  // Text crosses into Qt as UTF-8 and back byte for byte, an invalid byte
  // held as the lone surrogate U+DC00 + byte; a lone surrogate that stands
  // for no byte comes back as SUB, which no expression accepts.
  void textRoundTripsThroughQString() {
    for (const std::string& Bytes : {std::string("größe ФАЙЛ 日本語 😀"), std::string("caf\xE9 \xC3\xA9\xC3"),
                                     std::string("\xED\xA0\x80\xF4\x90"), std::string("a\0b", 3)}) {
      const QString Shown = QVXKTToQString(Bytes);
      QCOMPARE(QVXKTFromQString(Shown), Bytes);
    }
    QCOMPARE(QVXKTToQString("größe"), QString::fromUtf8("größe"));
    QCOMPARE(QVXKTToQString("caf\xE9").size(), 4);
    QCOMPARE(QVXKTToQString("caf\xE9").at(3).unicode(), char16_t(0xDCE9));
    QCOMPARE(QVXKTFromQString(QString(QChar(char16_t(0xD800))) + "a"), std::string("\x1A"
                                                                                   "a"));
    QCOMPARE(QVXKTFromQString(QString(QChar(char16_t(0xDC41)))), std::string("\x1A"));
  }

  // Both quotation marks: the phrase escapes its own.
  void aCaptionWithBothMarksIsWrittenWithAnEscape() {
    TQVXRVEForm Form;
    const std::string Text = TreeText(Form, "a\"b'c");
    QVERIFY2(Text.find("NOT \"a\\\"b'c\" OR (\"a\\\"b'c\" NEAR x)") != std::string::npos, Text.c_str());
    QVERIFY(TQVXRVEForm().BuildVE(Text));
  }

  // A literal term keeps its kind through the tree: written back escaped,
  // it compiles to the same literal, and a plain term of the same text
  // stays a wildcard one.
  void aLiteralTermIsWrittenBackAsTheLiteral() {
    TQVXRVEForm Form;
    const std::string Text = TreeText(Form, "*/ a?b", TQVXKTTextKind::Utf8, QVX_OP_LITERAL);
    QVERIFY2(Text.find("NOT \"\\*/ a\\?b\" OR (\"\\*/ a\\?b\" NEAR x)") != std::string::npos, Text.c_str());
    TSegment Code;
    QVERIFY(CompileSearchExpression(Text, Code, nullptr));
    QCOMPARE(std::get<int32_t>(Code.GetCode(0)), QVX_OP_LITERAL);
    QCOMPARE(std::get<std::string>(Code.GetCode(1)), std::string("*/ a?b"));
    const std::string Plain = TreeText(Form, "*/ a?b");
    QVERIFY2(Plain.find("NOT \"*/ a?b\"") != std::string::npos, Plain.c_str());
  }

  // A regex term is a term in the tree, its caption the term as written,
  // and written back it compiles to the same regex of the same kind.
  void aRegexTermIsShownAndWrittenBackAsWritten() {
    for (const int32_t Opcode : {QVX_OP_REGEX, QVX_OP_PERL_REGEX}) {
      TQVXRVEForm Form;
      const std::string Caption = Opcode == QVX_OP_REGEX ? "/a\\/b[0-9]+/" : "/a\\/b[0-9]+/p";
      const std::string Text = TreeText(Form, "a/b[0-9]+", TQVXKTTextKind::Utf8, Opcode);
      QVERIFY2(Text.find("NOT " + Caption + " OR (" + Caption + " NEAR x)") != std::string::npos, Text.c_str());
      QTreeWidgetItem* First = Form.VETree->topLevelItem(0);
      while (First->childCount() > 0) First = First->child(0);
      QCOMPARE(QVXKTFromQString(First->text(0)), Caption);
      TSegment Code;
      QVERIFY(CompileSearchExpression(Text, Code, nullptr));
      QCOMPARE(std::get<int32_t>(Code.GetCode(0)), Opcode);
      QCOMPARE(std::get<std::string>(Code.GetCode(1)), std::string("a/b[0-9]+"));
    }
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
