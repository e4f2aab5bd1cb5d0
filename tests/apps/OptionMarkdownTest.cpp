// The README's option table is the one the option table makes: a help text
// changed without the README fails here. QVX_UPDATE_README=1 writes the
// table into the README instead.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "OptionMarkdown.h"
#include "Options.h"

namespace qvxgrep {
namespace {

std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

TEST(OptionMarkdown, ReadmeHoldsTheTableTheOptionsMake) {
  const std::string Path = QVX_README;
  const std::string Readme = ReadAll(Path);
  ASSERT_FALSE(Readme.empty()) << Path;
  const std::optional<std::string> Made = WithOptionTable(Readme, OptionTableMarkdown());
  ASSERT_TRUE(Made) << Path << " needs the marks " << OptionTableBegin << " and " << OptionTableEnd << ", once each";
  if (const char* Update = std::getenv("QVX_UPDATE_README"); Update != nullptr && *Update != '\0') {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << *Made;
    return;
  }
  EXPECT_TRUE(*Made == Readme) << "the option table in " << Path
                               << " differs from qvxgrep's options; rerun this test with QVX_UPDATE_README=1";
}

TEST(OptionMarkdown, EveryOptionHasARowAndCellsStayWhole) {
  const std::string Table = OptionTableMarkdown();
  for (const OptionDef& Def : OptionTable()) EXPECT_NE(Table.find("`--" + Def.Long), std::string::npos) << Def.Long;
  // A '|' inside a text is escaped, so every row has exactly three.
  std::istringstream Rows(Table);
  for (std::string Row; std::getline(Rows, Row);) {
    size_t Bars = 0;
    for (size_t I = 0; I < Row.size(); ++I)
      if (Row[I] == '|' && (I == 0 || Row[I - 1] != '\\')) ++Bars;
    EXPECT_EQ(Bars, 3u) << Row;
  }
}

TEST(OptionMarkdown, MarksMustBeThereOnce) {
  const std::string B = OptionTableBegin, E = OptionTableEnd;
  EXPECT_EQ(WithOptionTable("a\n" + B + "\nold\n" + E + "\nz", "T\n"), "a\n" + B + "\nT\n" + E + "\nz");
  EXPECT_FALSE(WithOptionTable("no marks", "T\n"));
  EXPECT_FALSE(WithOptionTable(E + B, "T\n"));
  EXPECT_FALSE(WithOptionTable(B + E + B + E, "T\n"));
}

}  // namespace
}  // namespace qvxgrep
