// TQVXSearchFileGrep and its date bounds stored as forms: what is stored,
// reading it back into a new component, and the stored forms that cannot be
// taken as they are.
#include <qvx/filesearch/QVXSearchFileGrep.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/ComponentStreaming.h>
#include <qvx/platform/DateTime.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FormText.h>
#include <qvx/platform/MessageDialog.h>
#include <qvx/platform/Stream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qvx;

namespace {

std::string Binary(TComponent& C) {
  TMemoryStream S;
  // The result holds raw bytes, zeros included, so it must be compared as a std::string with a
  // length and not as a C string.
  WriteComponentToStream(S, &C);
  return S.DataString();
}

// Captures the message dialogs shown while it lives.
class TShownMessages {
public:
  // The hook answers every dialog with Yes, so a test never waits for a user. It captures this, so
  // the object has to stay where it is until its destructor puts the previous hook back.
  TShownMessages()
      : FOld(SetMessageDialogHook([this](const std::string& Msg, TMsgDlgType, TMsgDlgButtons, int32_t) {
          Shown.push_back(Msg);
          return mrYes;
        })) {}
  ~TShownMessages() { SetMessageDialogHook(FOld); }
  // Declared before FOld, so the vector already exists when the initializer of FOld installs the
  // hook that writes to it.
  std::vector<std::string> Shown;

private:
  TMessageDialogHook FOld;
};

std::string BoundForm(const std::string& Fields) { return "object TQVXSearchFileGrep\n" + Fields + "end\n"; }

TEST(FileGrepStream, ANewComponentStoresNoProperty) {
  TQVXSearchFileGrep G(nullptr);
  G.SetAbout("never stored");
  // The length is given because the literal contains zeros: 4 bytes of signature, 1 length byte
  // (0x12 = 18), the 18 letters of the class name and 3 zeros make 26. The zeros are the empty
  // component name, the end of the properties and the end of the children. The About text set
  // above leaves no trace.
  EXPECT_EQ(Binary(G), std::string("TPF0\x12TQVXSearchFileGrep\0\0\0", 26));
  EXPECT_EQ(ComponentToFormText(&G), "object TQVXSearchFileGrep\nend\n");
}

// The setters are called in another order than the expected text, which shows that the order of
// the output comes from the declaration and not from the calls: Dirs is set early but written
// after the date bounds.
TEST(FileGrepStream, AConfiguredComponentStoresWhatDiffersInDeclaredOrder) {
  TQVXSearchFileGrep G(nullptr);
  G.SetName("Grep");
  G.SetDirs("/home/ann;/srv/it's");
  G.SetFileMasks("*.txt;*.md");
  G.SetMinSize(10);
  // Larger than a 32-bit integer can hold, so the size has to be written as a 64-bit value.
  G.SetMaxSize(5000000000);
  G.SetAttributes({fmReadOnly, fmHidden});
  G.SetCheckDates({scdCreateAfter, scdModifiedBefore});
  G.SetResultValues({srsDir, srsFilename, srsSize});
  G.SetRecurseSubDirs(false);
  G.SetThreadedSearch(false);
  G.SetInternalFoundList(false);
  G.SetThreadPriority(tpLower);
  // The second is 0, as in the default, so no CreatedAfter.Second line is expected. For
  // ModifiedBefore below it is the other way round: only the second differs, and only it is
  // written.
  G.CreatedAfter()->SetDateTime(EncodeDateTime(2024, 2, 29, 13, 5, 0, 0));
  G.ModifiedBefore()->SetDateTime(EncodeDateTime(1990, 1, 1, 0, 0, 59, 0));
  G.SearchOptions()->SetMatchCase(true);
  G.SetSearchString("cat NEAR dog");
  G.SetDlgBuilderOptions({vboShowHelpButton});
  // An assigned handler has no line in the expected text.
  G.OnFound = [](TObject*, PQVXKTFileRecord) {};
  EXPECT_EQ(ComponentToFormText(&G),
            "object Grep: TQVXSearchFileGrep\n"
            "  InternalFoundList = False\n"
            "  ResultValues = [srsDir, srsFilename, srsSize]\n"
            "  Attributes = [fmReadOnly, fmHidden]\n"
            "  CheckDates = [scdCreateAfter, scdModifiedBefore]\n"
            "  CreatedAfter.Day = 29\n"
            "  CreatedAfter.Month = 2\n"
            "  CreatedAfter.Year = 2024\n"
            "  CreatedAfter.Hour = 13\n"
            "  CreatedAfter.Minute = 5\n"
            "  Dirs = '/home/ann;/srv/it''s'\n"
            "  FileMasks = '*.txt;*.md'\n"
            "  MinSize = 10\n"
            "  MaxSize = 5000000000\n"
            "  ModifiedBefore.Second = 59\n"
            "  ThreadedSearch = False\n"
            "  ThreadPriority = tpLower\n"
            "  RecurseSubDirs = False\n"
            "  SearchOptions.MatchCase = True\n"
            "  SearchString = 'cat NEAR dog'\n"
            "  DlgBuilderOptions = [vboShowHelpButton]\n"
            "end\n");
}

TEST(FileGrepStream, ANewComponentReadsBackEverySetting) {
  TQVXSearchFileGrep G(nullptr);
  G.SetName("Grep");
  G.SetDirs("/a;/b");
  G.SetFileMasks("*.c");
  G.SetMinSize(-1);
  G.SetMaxSize(INT64_MAX);
  // An empty set differs from the default {fmAnyfile}, so it must be stored explicitly; if it were
  // left out, the new component would keep fmAnyfile.
  G.SetAttributes({});
  G.SetCheckDates({scdAccessedAfter});
  G.SetResultValues({srsLastModifiedDate});
  G.SetRecurseSubDirs(false);
  G.SetThreadPriority(tpTimeCritical);
  G.AccessedAfter()->SetDateTime(EncodeDateTime(2001, 12, 31, 23, 59, 58, 0));
  G.SearchOptions()->SetNearestLength(7);
  G.SearchOptions()->SetWholeWordsOnly(true);
  G.SetSearchString("a AND (b OR c*)");
  G.SetDlgBuilderOptions({});
  const std::string Stored = Binary(G);
  // Going through text and back must give the same bytes, so the text form loses nothing the
  // binary form holds.
  EXPECT_EQ(FormTextToBinary(FormBinaryToText(Stored)), Stored);

  TShownMessages Messages;
  TQVXSearchFileGrep Back(nullptr);
  TMemoryStream S(Stored);
  ReadComponentFromStream(S, &Back);
  EXPECT_EQ(Back.Name(), "Grep");
  EXPECT_EQ(Back.Dirs(), "/a;/b");
  EXPECT_EQ(Back.FileMasks(), "*.c");
  EXPECT_EQ(Back.MinSize(), -1);
  EXPECT_EQ(Back.MaxSize(), INT64_MAX);
  EXPECT_TRUE(Back.Attributes().Empty());
  EXPECT_EQ(Back.CheckDates(), TQVXKTCheckDates{scdAccessedAfter});
  EXPECT_EQ(Back.ResultValues(), TQVXKTResults{srsLastModifiedDate});
  EXPECT_FALSE(Back.RecurseSubDirs());
  // Left at its default in G and therefore absent from the stored form; the value seen here is the
  // one the new component started with.
  EXPECT_TRUE(Back.ThreadedSearch());
  EXPECT_EQ(Back.ThreadPriority(), tpTimeCritical);
  EXPECT_EQ(Back.AccessedAfter()->DateTime(), G.AccessedAfter()->DateTime());
  EXPECT_EQ(Back.AccessedBefore()->DateTime(), TQVXKTDateTime::DefaultValue);
  EXPECT_EQ(Back.SearchString(), "a AND (b OR c*)");
  EXPECT_TRUE(Back.DlgBuilderOptions().Empty());
  // The options reach the inner refine through the change notification.
  EXPECT_EQ(Back.Refine()->NearestLength(), 7);
  EXPECT_TRUE(Back.Refine()->WholeWordsOnly());
  EXPECT_FALSE(Back.Refine()->MatchCase());
  EXPECT_TRUE(Messages.Shown.empty());
  // Storing the copy again must give the same bytes, which also covers the settings not compared
  // one by one above.
  EXPECT_EQ(Binary(Back), Stored);
}

// A bound stores only the fields that differ from 1 January 1990 00:00:00,
// and every value the writer can write reads back, in particular a leap day,
// whose fields applied one at a time would pass through 29 February 1990.
TEST(FileGrepStream, EveryDateBoundReadsBack) {
  struct Case {
    TDateTime Value;
    const char* Fields;
  } Cases[] = {
      {EncodeDateTime(2024, 2, 29, 0, 0, 0, 0),
       "  CreatedBefore.Day = 29\n  CreatedBefore.Month = 2\n  CreatedBefore.Year = 2024\n"},
      {EncodeDateTime(2000, 2, 29, 12, 0, 1, 0),
       "  CreatedBefore.Day = 29\n  CreatedBefore.Month = 2\n  CreatedBefore.Year = 2000\n"
       "  CreatedBefore.Hour = 12\n  CreatedBefore.Second = 1\n"},
      {EncodeDateTime(1990, 1, 31, 0, 0, 0, 0), "  CreatedBefore.Day = 31\n"},
      {EncodeDateTime(1990, 4, 30, 0, 0, 0, 0), "  CreatedBefore.Day = 30\n  CreatedBefore.Month = 4\n"},
      {EncodeDateTime(1990, 3, 1, 0, 0, 0, 0), "  CreatedBefore.Month = 3\n"},
      {EncodeDateTime(1, 1, 1, 0, 0, 0, 0), "  CreatedBefore.Year = 1\n"},
      {EncodeDateTime(9999, 12, 31, 23, 59, 59, 0),
       "  CreatedBefore.Day = 31\n  CreatedBefore.Month = 12\n  CreatedBefore.Year = 9999\n"
       "  CreatedBefore.Hour = 23\n  CreatedBefore.Minute = 59\n  CreatedBefore.Second = 59\n"},
      {TQVXKTDateTime::DefaultValue, ""},
  };
  // Each value gets new components on both sides, so a field that is missing from the text can
  // only come from the default and not from the case before.
  for (const Case& C : Cases) {
    TQVXSearchFileGrep G(nullptr);
    G.CreatedBefore()->SetDateTime(C.Value);
    const std::string Text = ComponentToFormText(&G);
    EXPECT_EQ(Text, BoundForm(C.Fields));
    TQVXSearchFileGrep Back(nullptr);
    ComponentFromFormText(Text, &Back);
    EXPECT_EQ(Back.CreatedBefore()->DateTime(), C.Value) << Text;
    // Its neighbour stays at the default, so the fields were applied to the bound they name and to
    // no other.
    EXPECT_EQ(Back.CreatedAfter()->DateTime(), TQVXKTDateTime::DefaultValue);
  }

  // Milliseconds have no field: a bound keeps its whole seconds.
  TQVXSearchFileGrep G(nullptr);
  G.ModifiedAfter()->SetDateTime(EncodeDateTime(2010, 5, 6, 7, 8, 9, 500));
  TQVXSearchFileGrep Back(nullptr);
  ComponentFromFormText(ComponentToFormText(&G), &Back);
  EXPECT_EQ(Back.ModifiedAfter()->DateTime(), EncodeDateTime(2010, 5, 6, 7, 8, 9, 0));

  // SetWord itself keeps its one-field-at-a-time rule.
  TQVXKTDateTime D;
  D.SetDay(29);
  EXPECT_THROW(D.SetMonth(2), EConvertError);
}

TEST(FileGrepStream, AStoredBoundThatIsNoDateIsAReadErrorNamingIt) {
  struct Case {
    const char* Fields;
    const char* Message;
  } Cases[] = {
      {"  ModifiedAfter.Day = 30\n  ModifiedAfter.Month = 2\n", "Error reading TQVXSearchFileGrep.ModifiedAfter: "},
      {"  ModifiedAfter.Day = 0\n", "Error reading TQVXSearchFileGrep.ModifiedAfter: "},
      {"  ModifiedAfter.Hour = 24\n", "Error reading TQVXSearchFileGrep.ModifiedAfter: "},
      {"  ModifiedAfter.Day = 70000\n", "ModifiedAfter.Day: value 70000 is out of range"},
      {"  ModifiedAfter.Day = 'x'\n", "ModifiedAfter.Day: Invalid property value"},
      {"  ModifiedAfter.Millisecond = 5\n", "a TQVXKTDateTime has no property 'Millisecond'"},
  };
  for (const Case& C : Cases) {
    TQVXSearchFileGrep Back(nullptr);
    try {
      ComponentFromFormText(BoundForm(C.Fields), &Back);
      ADD_FAILURE() << C.Fields;
    } catch (const EReadError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << E.what();
    }
    // Nothing of a refused bound is kept: in the first case Day = 30 would be valid alone, but it
    // must not remain once the month makes it 30 February.
    EXPECT_EQ(Back.ModifiedAfter()->DateTime(), TQVXKTDateTime::DefaultValue);
  }

  // Nor can a bound outside the calendar be written.
  TQVXSearchFileGrep G(nullptr);
  // Such a bound has no readable fields, so writing stops with an error that names the first of
  // them, Day.
  G.AccessedBefore()->SetDateTime(1e9);
  try {
    ComponentToFormText(&G);
    FAIL();
  } catch (const EWriteError& E) {
    EXPECT_NE(std::string(E.what()).find("TQVXSearchFileGrep.AccessedBefore.Day"), std::string::npos) << E.what();
  }
}

TEST(FileGrepStream, AStoredSearchStringThatDoesNotCompileIsShownAndTheOldOneKept) {
  TShownMessages Messages;
  TQVXSearchFileGrep G(nullptr);
  G.SetSearchString("cat");
  // The bad expression stands between two good properties, so the checks below can tell whether
  // reading went on after it. The component already holds "cat", which must survive.
  ComponentFromFormText(
      "object TQVXSearchFileGrep\n"
      "  Dirs = '/x'\n"
      "  SearchString = 'AND AND'\n"
      "  DlgBuilderOptions = []\n"
      "end\n",
      &G);
  EXPECT_EQ(Messages.Shown, std::vector<std::string>{"Invalid search expression"});
  EXPECT_EQ(G.SearchString(), "cat");
  // The rest of the form is read all the same.
  EXPECT_EQ(G.Dirs(), "/x");
  EXPECT_TRUE(G.DlgBuilderOptions().Empty());
}

}  // namespace
