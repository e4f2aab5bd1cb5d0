// TQVXRefine stored as a form: its options, MaxHits, Template and builder options,
// each only when it differs from its default.
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/ComponentStreaming.h>
#include <qvx/platform/FormText.h>
#include <qvx/platform/Stream.h>

#include <gtest/gtest.h>

using namespace qvx;

namespace {

TEST(RefineStream, ANewRefineStoresNoProperty) {
  TQVXRefine R(nullptr);
  R.SetName("Refine1");
  R.SetAbout("never stored");
  R.SearchOptions()->SetMatchCase(true);  // not published by the refine
  EXPECT_EQ(ComponentToFormText(&R), "object Refine1: TQVXRefine\nend\n");
}

TEST(RefineStream, AConfiguredRefineReadsBackIntoANewOne) {
  TQVXRefine R(nullptr);
  R.SetName("Refine1");
  R.SetNearestLength(-3);
  R.SetMatchCase(true);
  R.SetWholeWordsOnly(true);
  R.SetMaxHits(1000);
  R.SetTemplate("\"a phrase\" NEAR dog's");
  R.SetDlgBuilderOptions({vboShowEvaluateButton, vboCenterOwnerForm});
  const std::string Text = ComponentToFormText(&R);
  EXPECT_EQ(Text,
            "object Refine1: TQVXRefine\n"
            "  NearestLength = -3\n"
            "  MatchCase = True\n"
            "  WholeWordsOnly = True\n"
            "  MaxHits = 1000\n"
            "  Template = '\"a phrase\" NEAR dog''s'\n"
            "  DlgBuilderOptions = [vboShowEvaluateButton, vboCenterOwnerForm]\n"
            "end\n");

  TQVXRefine Back(nullptr);
  ComponentFromFormText(Text, &Back);
  EXPECT_EQ(Back.NearestLength(), -3);
  EXPECT_TRUE(Back.MatchCase());
  EXPECT_TRUE(Back.WholeWordsOnly());
  EXPECT_EQ(Back.MaxHits(), 1000);
  EXPECT_EQ(Back.Template(), R.Template());
  EXPECT_EQ(Back.DlgBuilderOptions(), R.DlgBuilderOptions());
  EXPECT_EQ(ComponentToFormText(&Back), Text);

  // Back to the default builder options: not stored, and the empty set is.
  R.SetDlgBuilderOptions(QVXKTDefaultDialogOptions);
  EXPECT_EQ(ComponentToFormText(&R).find("DlgBuilderOptions"), std::string::npos);
  R.SetDlgBuilderOptions({});
  EXPECT_NE(ComponentToFormText(&R).find("  DlgBuilderOptions = []\n"), std::string::npos);
}

}  // namespace
