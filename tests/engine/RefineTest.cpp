// TQVXRefine end to end: the real compiler and executor underneath.
#include <qvx/engine/QVXRefineUnit.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Stream.h>

#include "RefineTestSupport.h"

namespace qvx {
namespace {

using namespace std::string_literals;

// A detail list no search would produce, to see whether a call wrote it.
TQVXRefineDetail Sentinel() { return {{"SENTINEL", {{"x", 99}}}}; }

std::vector<int64_t> PositionsOf(const TQVXRefineDetailItem& Item) {
  std::vector<int64_t> Result;
  for (const auto& P : Item.Positions) Result.push_back(P.Position);
  return Result;
}

TEST(RefineTest, NewComponentHasTheDefaults) {
  TQVXRefine Refine(nullptr);
  EXPECT_EQ(Refine.NearestLength(), 50);
  EXPECT_FALSE(Refine.MatchCase());
  EXPECT_FALSE(Refine.WholeWordsOnly());
  EXPECT_EQ(Refine.Template(), "");
  EXPECT_EQ(Refine.Code()->Count(), 0);
  EXPECT_EQ(Refine.Messages()->Count(), 0);
  EXPECT_EQ(Refine.DlgBuilderOptions().ToBits(), 0x153);
}

TEST(RefineTest, TemplateStaysApartFromTheInheritedSearchString) {
  TQVXRefine Refine(nullptr);
  Refine.SetTemplate("cat");
  TQVXSearchBaseDlgComponent& Base = Refine;
  EXPECT_EQ(Base.SearchString(), "");
  Base.SetSearchString("dog");
  EXPECT_EQ(Refine.Template(), "cat");
}

TEST(RefineTest, OptionsAndTemplateCompileNothingUntilASearch) {
  TQVXRefine Refine(nullptr);
  Refine.SetTemplate("cat");
  Refine.SetMatchCase(true);
  EXPECT_EQ(Refine.Code()->Count(), 0);
  EXPECT_TRUE(Refine.SearchTemplate("a cat"));
  EXPECT_EQ(Refine.Code()->Count(), 2);
}

TEST(RefineTest, ParseTemplateCompilesItsArgumentUpperCasedUnlessMatchCase) {
  TQVXRefine Refine(nullptr);
  Refine.SetTextModel("Latin-1");
  Refine.SetTemplate("ignored");
  EXPECT_TRUE(Refine.ParseTemplate("a AND NOT b"));
  ASSERT_EQ(Refine.Code()->Count(), 6);
  EXPECT_EQ(CodeToString(Refine.Code()->GetCode(1)), "A");
  EXPECT_EQ(CodeToString(Refine.Code()->GetCode(3)), "B");
  EXPECT_EQ(CodeToInteger(Refine.Code()->GetCode(4)), QVX_OP_NOT);
  EXPECT_EQ(CodeToInteger(Refine.Code()->GetCode(5)), QVX_OP_AND);

  Refine.SetMatchCase(true);
  EXPECT_TRUE(Refine.ParseTemplate("a"));
  ASSERT_EQ(Refine.Code()->Count(), 2);  // the previous code is gone
  EXPECT_EQ(CodeToString(Refine.Code()->GetCode(1)), "a");
  EXPECT_EQ(Refine.Messages()->Count(), 0);
}

TEST(RefineTest, MalformedExpressionLeavesOneMessageAndNoCode) {
  TQVXRefine Refine(nullptr);
  ASSERT_TRUE(Refine.ParseTemplate("cat"));
  EXPECT_FALSE(Refine.ParseTemplate("AND AND"));
  EXPECT_EQ(Refine.Code()->Count(), 0);
  ASSERT_EQ(Refine.Messages()->Count(), 1);
  EXPECT_EQ(Refine.Messages()->Get(0), "syntax error at line 1");
  // Success clears the message again.
  EXPECT_TRUE(Refine.ParseTemplate("cat"));
  EXPECT_EQ(Refine.Messages()->Count(), 0);
}

// Every search of a template that yields no code answers false and leaves
// the caller's detail list alone: a malformed template and the empty one.
TEST(RefineTest, NoCodeMeansFalseAndAnUntouchedDetail) {
  for (const char* Template : {"AND AND", "", "   ", "(cat"}) {
    SCOPED_TRACE(Template);
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate(Template);
    EXPECT_FALSE(Refine.SearchTemplate("AND AND cat"));
    TQVXRefineDetail Detail = Sentinel();
    EXPECT_FALSE(Refine.SearchTemplateEx("AND AND cat", Detail));
    EXPECT_EQ(Detail, Sentinel());
    TMemoryStream Stream("AND AND cat"s);
    EXPECT_FALSE(Refine.SearchTemplateInStream(Stream, Detail));
    EXPECT_EQ(Detail, Sentinel());
    EXPECT_EQ(Refine.Code()->Count(), 0);
    EXPECT_EQ(Refine.LastSearchError(), "");
  }
  TQVXRefine Empty(nullptr);
  EXPECT_TRUE(Empty.ParseTemplate(""));
  EXPECT_EQ(Empty.Messages()->Count(), 0);
}

TEST(RefineTest, LetterCaseOfStringSearches) {
  struct Case {
    const char* Template;
    bool MatchCase;
    bool Expected;
  };
  const Case Cases[] = {
      {"cat", false, true},  // both sides upper-cased
      {"cat", true, false}, {"Cat", true, true}, {"CAT", false, true}, {"cAT", true, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Template) + (C.MatchCase ? " match case" : ""));
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate(C.Template);
    Refine.SetMatchCase(C.MatchCase);
    EXPECT_EQ(Refine.SearchTemplate("The Cat"), C.Expected);
    TQVXRefineDetail Detail;
    EXPECT_EQ(Refine.SearchTemplateEx("The Cat", Detail), C.Expected);
    ASSERT_EQ(Detail.size(), 1u);
    EXPECT_EQ(PositionsOf(Detail[0]), C.Expected ? std::vector<int64_t>{4} : std::vector<int64_t>{});
  }
}

TEST(RefineTest, LetterCaseOfStreamSearches) {
  struct Case {
    const char* Template;
    const char* Stream;
    bool MatchCase;
    bool Expected;
  };
  const Case Cases[] = {
      {"CAT", "a cat", false, true},  // the stream's a..z are folded
      {"cat", "a cat", false, true},  // the expression is upper-cased
      {"cat", "a CAT", false, true}, {"cat", "a CAT", true, false},
      {"cat", "a cat", true, true},  {"Cat", "a cat", true, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Template) + " in " + C.Stream);
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate(C.Template);
    Refine.SetMatchCase(C.MatchCase);
    TMemoryStream Stream{std::string(C.Stream)};
    TQVXRefineDetail Detail;
    EXPECT_EQ(Refine.SearchTemplateInStream(Stream, Detail), C.Expected);
    ASSERT_EQ(Detail.size(), 1u);
    EXPECT_EQ(PositionsOf(Detail[0]), C.Expected ? std::vector<int64_t>{2} : std::vector<int64_t>{});
  }
}

TEST(RefineTest, StreamIsSearchedFromItsStartWhateverItsPosition) {
  TQVXRefine Refine(nullptr);
  Refine.SetTemplate("fox");
  TMemoryStream Stream("fox and dog"s);
  Stream.SetPosition(8);
  TQVXRefineDetail Detail;
  EXPECT_TRUE(Refine.SearchTemplateInStream(Stream, Detail));
  EXPECT_EQ(PositionsOf(Detail.at(0)), std::vector<int64_t>{0});
}

// With match case off a text is cut at its first NUL, as the upper-casing
// of a zero-terminated string would; with match case on it is searched whole.
TEST(RefineTest, NulEndsAnUpperCasedText) {
  const std::string Text = "dog\0cat"s;
  TQVXRefine Refine(nullptr);
  Refine.SetTextModel("Latin-1");
  Refine.SetTemplate("cat");
  EXPECT_FALSE(Refine.SearchTemplate(Text));
  TQVXRefineDetail Detail;
  EXPECT_FALSE(Refine.SearchTemplateEx(Text, Detail));
  ASSERT_EQ(Detail.size(), 1u);  // the evaluation ran: it just found nothing
  EXPECT_TRUE(Detail[0].Positions.empty());
  TMemoryStream Stream(Text);
  EXPECT_TRUE(Refine.SearchTemplateInStream(Stream, Detail));

  Refine.SetMatchCase(true);
  EXPECT_TRUE(Refine.SearchTemplate(Text));
  EXPECT_TRUE(Refine.SearchTemplateEx(Text, Detail));
  EXPECT_EQ(PositionsOf(Detail.at(0)), std::vector<int64_t>{4});
}

// The component's options reach the executor.
TEST(RefineTest, OptionsSteerTheEvaluation) {
  const std::string Text = "THE CAT AND THE DOG";
  struct Case {
    const char* Template;
    int32_t NearestLength;
    bool WholeWordsOnly;
    bool Expected;
  };
  const Case Cases[] = {
      {"cat NEAR dog", 50, false, true}, {"cat NEAR dog", 12, false, false},
      {"cat NEAR dog", 13, false, true}, {"he", 50, false, true},
      {"he", 50, true, false},           {"the", 50, true, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Template) + " near " + std::to_string(C.NearestLength) +
                 (C.WholeWordsOnly ? " whole words" : ""));
    TQVXRefine Refine(nullptr);
    Refine.SetTemplate(C.Template);
    Refine.SetNearestLength(C.NearestLength);
    Refine.SetWholeWordsOnly(C.WholeWordsOnly);
    EXPECT_EQ(Refine.SearchTemplate(Text), C.Expected);
  }
}

TEST(RefineTest, DetailListsEveryTermInExpressionOrder) {
  TQVXRefine Refine(nullptr);
  Refine.SetTextModel("Latin-1");
  Refine.SetTemplate("the AND (bird OR d?g)");
  TQVXRefineDetail Detail;
  EXPECT_TRUE(Refine.SearchTemplateEx("The cat and the dog", Detail));
  ASSERT_EQ(Detail.size(), 3u);
  EXPECT_EQ(Detail[0].Term, "THE");
  EXPECT_EQ(PositionsOf(Detail[0]), (std::vector<int64_t>{0, 12}));
  EXPECT_EQ(Detail[1].Term, "BIRD");
  EXPECT_TRUE(Detail[1].Positions.empty());
  EXPECT_EQ(Detail[2].Term, "D?G");
  ASSERT_EQ(Detail[2].Positions.size(), 1u);
  EXPECT_EQ(Detail[2].Positions[0].Position, 16);
  EXPECT_EQ(Detail[2].Positions[0].MatchText, "DOG");  // read from the upper-cased text
}

// A stream of 100 bytes that fails once the search reads it.
class FailingStream : public TStream {
public:
  int64_t Read(void*, int64_t) override { throw EReadError("Stream read error"); }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    FPosition = Origin == TSeekOrigin::soBeginning ? Offset
                : Origin == TSeekOrigin::soCurrent ? FPosition + Offset
                                                   : 100 + Offset;
    return FPosition;
  }

private:
  int64_t FPosition = 0;
};

TEST(RefineTest, EvaluationErrorGivesFalseAndKeepsTheDetail) {
  TQVXRefine Refine(nullptr);
  Refine.SetTemplate("cat");
  FailingStream Stream;
  TQVXRefineDetail Detail = Sentinel();
  EXPECT_FALSE(Refine.SearchTemplateInStream(Stream, Detail));
  EXPECT_EQ(Detail, Sentinel());
  EXPECT_EQ(Refine.LastSearchError(), "Stream read error");

  // The next search that runs to its end clears the reason.
  TMemoryStream Good("cat"s);
  EXPECT_TRUE(Refine.SearchTemplateInStream(Good, Detail));
  EXPECT_EQ(Refine.LastSearchError(), "");
}

// MaxHits reaches the executor: a search that would hold more answers
// false, keeps the caller's detail and says why.
TEST(RefineTest, MoreHitsThanMaxHitsGiveFalseAndTheReason) {
  TQVXRefine Refine(nullptr);
  EXPECT_EQ(Refine.MaxHits(), QVXKTDefaultMaxHits);
  EXPECT_THROW(Refine.SetMaxHits(-1), EConvertError);
  Refine.SetTemplate("cat OR dog");
  Refine.SetMaxHits(2);  // three hits, each counted once with its detail
  TQVXRefineDetail Detail = Sentinel();
  EXPECT_FALSE(Refine.SearchTemplateEx("cat dog cat", Detail));
  EXPECT_EQ(Detail, Sentinel());
  EXPECT_EQ(Refine.LastSearchError(), "The search holds more than 2 hits (the limit of MaxHits)");
  Refine.SetMaxHits(3);
  EXPECT_TRUE(Refine.SearchTemplateEx("cat dog cat", Detail));
  EXPECT_EQ(Refine.LastSearchError(), "");
}

// A stream (not a memory stream, so the searches read it) that takes its
// time over the first read.
class SlowStream : public TStream {
public:
  explicit SlowStream(std::string Bytes) : FBytes(std::move(Bytes)) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    if (!FSlept) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    FSlept = true;
    return FInner.Read(Buffer, Count);
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return FInner.Seek(Offset, Origin); }

private:
  std::string FBytes;
  TReadOnlyMemoryStream FInner{FBytes.data(), static_cast<int64_t>(FBytes.size())};
  bool FSlept = false;
};

// SearchTime covers the evaluation, here at least the stream's delay.
TEST(RefineTest, SearchTimeCoversTheEvaluation) {
  TQVXRefine Refine(nullptr);
  Refine.SetTemplate("cat");
  SlowStream Stream("a cat"s);
  TQVXRefineDetail Detail;
  EXPECT_TRUE(Refine.SearchTemplateInStream(Stream, Detail));
  EXPECT_GE(Refine.SearchTime(), 50u);
}

// Every search compiles Template afresh, so Code and Messages always
// describe the template of the last search.
TEST(RefineTest, EverySearchRecompilesTheTemplate) {
  TQVXRefine Refine(nullptr);
  Refine.SetTextModel("Latin-1");
  Refine.SetTemplate("cat");
  EXPECT_TRUE(Refine.SearchTemplate("cat"));
  Refine.SetTemplate("cat AND");
  EXPECT_FALSE(Refine.SearchTemplate("cat"));
  EXPECT_EQ(Refine.Code()->Count(), 0);
  EXPECT_EQ(Refine.Messages()->Count(), 1);
  Refine.SetTemplate("dog");
  EXPECT_FALSE(Refine.SearchTemplate("cat"));
  EXPECT_EQ(Refine.Messages()->Count(), 0);
  EXPECT_EQ(CodeToString(Refine.Code()->GetCode(1)), "DOG");
}

// A lower-case national letter in the expression is upper-cased by the
// locale. A text given as a string is upper-cased the same way, so the word
// is found; a stream's bytes are not, so only the upper-case form is found.
TEST(RefineTest, NationalLetterFollowsTheLocaleOnlyInStrings) {
  testing::Latin1Locale Locale;
  if (!Locale.Active()) GTEST_SKIP() << "no Latin-1 locale available";
  ASSERT_EQ(static_cast<unsigned char>(QVXKTWUpperCase("\xe9")[0]), 0xC9);

  TQVXRefine Refine(nullptr);
  Refine.SetTextModel("Latin-1");
  Refine.SetTemplate("caf\xe9");
  EXPECT_TRUE(Refine.SearchTemplate("un caf\xe9 noir"));
  TQVXRefineDetail Detail;
  EXPECT_TRUE(Refine.SearchTemplateEx("un caf\xe9 noir", Detail));
  ASSERT_EQ(Detail.size(), 1u);
  EXPECT_EQ(Detail[0].Term, "CAF\xc9");
  TMemoryStream Lower("un caf\xe9 noir"s), Upper("UN CAF\xc9 NOIR"s), Mixed("un caf\xc9 noir"s);
  EXPECT_FALSE(Refine.SearchTemplateInStream(Lower, Detail));
  EXPECT_TRUE(Refine.SearchTemplateInStream(Upper, Detail));
  EXPECT_TRUE(Refine.SearchTemplateInStream(Mixed, Detail));  // a..z are still folded
}

TEST(RefineTest, OwnerDestroysTheRefine) {
  auto* Owner = new TComponent(nullptr);
  auto* Refine = new TQVXRefine(Owner);
  Refine->SetTemplate("cat");
  EXPECT_TRUE(Refine->SearchTemplate("cat"));
  delete Owner;
}

TEST(RefineTest, ShowDialogGoesThroughTheDialogHookAndFailsWithoutOne) {
  TQVXRefine Refine(nullptr);
  // No builder is linked into this program.
  try {
    Refine.ShowDialog(nullptr, -1, -1);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.what()).find("No dialog is available"), std::string::npos) << E.what();
  }

  int Window = 0;
  std::vector<std::string> Calls;
  TQVXKTBuilderDialogHook Previous =
      QVXKTSetBuilderDialogHook([&](TQVXRefine& R, TParentForm Form, int32_t X, int32_t Y) {
        Calls.push_back(std::string(&R == &Refine ? "refine" : "other") + (Form.Window() == &Window ? " form " : " ") +
                        std::to_string(X) + "," + std::to_string(Y));
        R.SetTemplate("chosen");
        return true;
      });
  EXPECT_TRUE(Refine.ShowDialog(&Window, 10, 20));
  EXPECT_TRUE(Refine.ShowDialog(nullptr, -1, -1));
  QVXKTSetBuilderDialogHook(Previous);
  EXPECT_EQ(Calls, (std::vector<std::string>{"refine form 10,20", "refine -1,-1"}));
  EXPECT_EQ(Refine.Template(), "chosen");
}

}  // namespace
}  // namespace qvx
