// The umbrella header on its own is enough for the README's example.
#include <qvx/qvx.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(UmbrellaTest, TheReadmeExampleBuildsAndRuns) {
  qvx::TQVXRefine Refine(nullptr);
  Refine.SetTemplate("fox AND (dog OR cat)");
  Refine.SetWholeWordsOnly(true);
  qvx::TQVXRefineDetail Detail;
  ASSERT_TRUE(Refine.SearchTemplateEx("The quick brown fox jumps over the lazy dog", Detail));
  std::vector<std::string> Hits;
  for (const auto& Item : Detail)
    for (const auto& Hit : Item.Positions) Hits.push_back(Item.Term + " at " + std::to_string(Hit.Position));
  // Offsets count from zero: "The quick brown " is 16 characters, so fox is at 16. An absent cat
  // adds nothing, whether or not Detail lists it.
  EXPECT_EQ(Hits, (std::vector<std::string>{"fox at 16", "dog at 40"}));
  EXPECT_FALSE(Refine.ParseTemplate("fox AND"));
  EXPECT_EQ(Refine.Messages()->Text(), "syntax error at line 2\n");
}

}  // namespace
