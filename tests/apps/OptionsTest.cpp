#include "Options.h"

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/filesearch/DateBoundTable.h>
#include <qvx/platform/DateTime.h>

namespace qvxgrep {
namespace {

using Args = std::vector<std::string>;

TEST(OptionsTest, OptionsMayComeAnywhere) {
  ParseResult R = ParseCommandLine({"--text", "THE CAT", "-c", "--detail", "CAT", "--near", "7", "-w"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_EQ(R.Options.Mode, RunMode::Text);
  EXPECT_EQ(R.Options.Text, "THE CAT");
  EXPECT_EQ(R.Options.Expression, "CAT");
  EXPECT_TRUE(R.Options.MatchCase);
  EXPECT_TRUE(R.Options.WholeWords);
  EXPECT_TRUE(R.Options.Detail);
  EXPECT_EQ(R.Options.Near, 7);
}

TEST(OptionsTest, DefaultsOfTheFileSearch) {
  ParseResult R = ParseCommandLine({"fox", "a", "b"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_EQ(R.Options.Mode, RunMode::Files);
  EXPECT_EQ(R.Options.Directories, (Args{"a", "b"}));
  EXPECT_EQ(R.Options.Masks, "*");
  EXPECT_EQ(R.Options.Near, 50);
  EXPECT_FALSE(R.Options.MatchCase);
}

TEST(OptionsTest, SpellingsOfValuesAndClusters) {
  ParseResult R = ParseCommandLine({"-cwn", "-m*.txt;*.md", "--near=0", "--min-size=10", "--max-size", "20", "--attr",
                                    "readonly,hidden", "--fields=name,size", "--json", "e"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  const GrepOptions& O = R.Options;
  EXPECT_TRUE(O.MatchCase && O.WholeWords && O.NoRecurse && O.Json);
  EXPECT_EQ(O.Masks, "*.txt;*.md");
  EXPECT_EQ(O.Near, 0);
  EXPECT_EQ(O.MinSize, 10);
  EXPECT_EQ(O.MaxSize, 20);
  EXPECT_EQ(O.Attributes, (qvx::TQVXKTFileAttributes{qvx::fmReadOnly, qvx::fmHidden}));
  EXPECT_EQ(O.Fields, (Args{"name", "size"}));
}

TEST(OptionsTest, MasksUpToTheSearchsLimit) {
  std::string Masks = "m0";
  for (int I = 1; I < 100; ++I) Masks += ";m" + std::to_string(I);
  EXPECT_TRUE(ParseCommandLine({"-m", Masks, "e"}).Ok());
  EXPECT_NE(ParseCommandLine({"-m", Masks + ";", "e"}).Error.find("too many masks"), std::string::npos);
}

TEST(OptionsTest, SizesBeyond32Bits) {
  ParseResult R = ParseCommandLine({"--min-size", "3000000000", "--max-size=9223372036854775807", "e"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_EQ(R.Options.MinSize, int64_t(3000000000));
  EXPECT_EQ(R.Options.MaxSize, INT64_MAX);
}

// Which options were given, whatever their spelling, each once: what a
// stored search gives way to.
TEST(OptionsTest, RecordsWhatWasGiven) {
  ParseResult R = ParseCommandLine({"-cn", "--masks=*.c", "-m", "*.h", "--near", "5", "--json", "e", "d"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_EQ(R.Options.Given, (Args{"match-case", "no-recurse", "masks", "near", "json"}));
  EXPECT_TRUE(R.Options.WasGiven("masks"));
  EXPECT_FALSE(R.Options.WasGiven("whole-words"));
  EXPECT_FALSE(R.Options.WasGiven("m"));
  EXPECT_TRUE(ParseCommandLine({"e"}).Options.Given.empty());
}

TEST(OptionsTest, DoubleDashEndsTheOptions) {
  ParseResult R = ParseCommandLine({"--check", "--", "-a"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_EQ(R.Options.Expression, "-a");
  R = ParseCommandLine({"--text", "-", "-"});  // a lone dash is an operand
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_EQ(R.Options.Text, "-");
  EXPECT_EQ(R.Options.Expression, "-");
}

TEST(OptionsTest, HelpAndVersionActWhenReached) {
  EXPECT_EQ(ParseCommandLine({"--help", "--bogus"}).Options.Mode, RunMode::Help);
  EXPECT_EQ(ParseCommandLine({"-ch"}).Options.Mode, RunMode::Help);
  EXPECT_EQ(ParseCommandLine({"--version"}).Options.Mode, RunMode::Version);
  EXPECT_FALSE(ParseCommandLine({"--bogus", "--help"}).Ok());
}

TEST(OptionsTest, BadCommandLinesSayWhatIsWrong) {
  struct Case {
    Args In;
    const char* Fragment;
  };
  const Case Cases[] = {
      {{}, "missing EXPRESSION"},
      {{"--text", "x"}, "missing EXPRESSION"},
      {{"--bogus", "e"}, "unknown option '--bogus'"},
      {{"-x", "e"}, "unknown option '-x'"},
      {{"-cx", "e"}, "unknown option '-x'"},
      {{"e", "--near"}, "option --near needs an argument"},
      {{"e", "-m"}, "option -m needs an argument"},
      {{"--text"}, "option --text needs an argument"},
      {{"--near", "abc", "e"}, "invalid --near value 'abc'"},
      {{"--near", "-5", "e"}, "invalid --near value '-5'"},
      {{"--near", "2147483648", "e"}, "invalid --near value"},
      {{"--near=", "e"}, "invalid --near value ''"},
      {{"--near", " 5", "e"}, "invalid --near value"},
      {{"--min-size", "1k", "e"}, "invalid --min-size value '1k'"},
      {{"--attr", "readonly,bogus", "e"}, "invalid --attr item 'bogus'"},
      {{"--attr", "", "e"}, "option --attr needs a list"},
      {{"--fields", "name,", "e"}, "invalid --fields item ''"},
      {{"--masks", "", "e"}, "option --masks needs"},
      {{"--json=yes", "e"}, "option --json takes no value"},
      {{"--text", "a", "--stdin", "e"}, "options --text and --stdin cannot be used together"},
      {{"--code", "--check", "e"}, "options --code and --check cannot be used together"},
      {{"--detail", "e"}, "--detail needs --text or --stdin"},
      {{"--code", "--detail", "e"}, "--detail needs --text or --stdin"},
      {{"--text", "a", "e", "dir"}, "unexpected argument 'dir'"},
      {{"--stdin", "--json", "e"}, "option --json applies to searching files"},
      {{"--check", "-n", "e"}, "option -n applies to searching files"},
      {{"--modified-after", "2024-13-01", "e"}, "invalid --modified-after value '2024-13-01'"},
      // The search reads a bound at or before 1899-12-30 00:00 as no bound at all.
      {{"--modified-before", "1899-12-30", "e"}, "a date this early for no bound at all"},
      {{"--created-after", "0001-01-01T12:00:00", "e"}, "a date this early for no bound at all"},
      {{"--fields", "size,name,size", "e"}, "field 'size' given twice"},
      {{"-m", "*.txt;sub/*.txt", "e"}, "invalid -m mask 'sub/*.txt'"},
      {{"--min-size", "9223372036854775808", "e"}, "invalid --min-size value"},
      // The directory list has no quoting: "a;b" would search a and b.
      {{"e", ".", "a;b"}, "cannot search 'a;b'"},
  };
  for (const Case& C : Cases) {
    ParseResult R = ParseCommandLine(C.In);
    EXPECT_NE(R.Error.find(C.Fragment), std::string::npos) << "error: '" << R.Error << "', wanted: " << C.Fragment;
  }
}

TEST(OptionsTest, DateBounds) {
  struct Case {
    const char* Text;
    bool Valid;
  };
  const Case Cases[] = {
      {"2024-02-29", true},
      {"2023-02-29", false},
      {"1900-02-29", false},
      {"2000-02-29", true},
      {"2024-04-31", false},
      {"2024-01-01T00:00:00", true},
      {"2024-01-01T23:59:59.999", true},
      {"2024-01-01T24:00:00", false},
      {"2024-01-01T12:60:00", false},
      {"2024-01-01T12:00:60", false},
      {"2024-01-01T12:00:00.5", false},
      {"2024-01-01 12:00:00", false},
      {"2024-1-1", false},
      {"0000-01-01", false},
      {"2024-01-01T", false},
      {"2024-01-01x", false},
      {"1899-12-30T00:00:00.001", true},
      {"2024-01-01T12:00:00.1234", false},
  };
  for (const Case& C : Cases) {
    ParseResult R = ParseCommandLine({"--created-before", C.Text, "e"});
    EXPECT_EQ(R.Ok(), C.Valid) << C.Text << ": " << R.Error;
  }
  // Each bound's option fills its own place, named as the library's table has it.
  ParseResult R =
      ParseCommandLine({"--accessed-after", "2024-03-05T06:07:08.009", "--modified-before=2001-02-03", "e"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  for (const qvx::TQVXKTDateBoundInfo& B : qvx::QVXKTDateBounds) {
    const bool Given = B.Check == qvx::scdAccessedAfter || B.Check == qvx::scdModifiedBefore;
    EXPECT_EQ(R.Options.Dates[B.Check].has_value(), Given) << B.Stem;
  }
  EXPECT_EQ(R.Options.Dates[qvx::scdAccessedAfter]->Value, qvx::EncodeDateTime(2024, 3, 5, 6, 7, 8, 9));
  EXPECT_EQ(R.Options.Dates[qvx::scdModifiedBefore]->Value, qvx::EncodeDate(2001, 2, 3));
  EXPECT_EQ(DateOptionName(qvx::scdCreateBefore), "--created-before");
}

// --help is laid out from the option table: every option is there, under
// its section's heading, with the table's text after its spelling (or after
// the last spelling of a group that shares one text).
TEST(OptionsTest, HelpIsTheTable) {
  const std::string Help = UsageText();
  // Blanks and line breaks collapsed: the table's text is one sentence.
  auto Collapse = [](const std::string& Text) {
    std::string Out;
    for (char C : Text) {
      if (C == ' ' || C == '\n') {
        if (!Out.empty() && Out.back() != ' ') Out += ' ';
      } else {
        Out += C;
      }
    }
    return Out;
  };
  const std::string Flat = Collapse(Help);
  const char* Headings[] = {"\nMatching:\n", "\nFile search:\n", "\nText instead of files:\n"};
  const std::vector<OptionDef>& Table = OptionTable();
  for (size_t I = 0; I < Table.size(); ++I) {
    const OptionDef& D = Table[I];
    const std::string Spelling = OptionSpelling(D);
    const auto At = Help.find(Spelling.substr(Spelling.find_first_not_of(' ')), Help.find(Headings[0]));
    ASSERT_NE(At, std::string::npos) << D.Long;
    // Under its own heading: after it, and before the next section's.
    const size_t Section = static_cast<size_t>(D.Section);
    if (Section < std::size(Headings)) {
      EXPECT_LT(Help.find(Headings[Section]), At) << D.Long;
    }
    if (Section + 1 < std::size(Headings)) {
      EXPECT_GT(Help.find(Headings[Section + 1]), At) << D.Long;
    }
    if (I + 1 == Table.size() || Table[I + 1].Help != D.Help) {
      const std::string Entry = Spelling.substr(Spelling.find_first_not_of(' ')) + " " + D.Help;
      EXPECT_NE(Flat.find(Collapse(Entry)), std::string::npos) << D.Long;
    }
  }
  // The columns: spellings at 2, texts at 27, no line wider than 78.
  std::istringstream Lines(Help);
  for (std::string Line; std::getline(Lines, Line);) {
    EXPECT_LE(Line.size(), 78u) << Line;
    if (Line.rfind("  -", 0) == 0 && Line.size() > 27) {
      EXPECT_EQ(Line[26], ' ') << Line;
    }
  }
  EXPECT_NE(Help.find("\n  -c, --match-case         letters must match in case\n"), std::string::npos);
  EXPECT_NE(Help.find("\n      --created-after T    --created-before T\n"), std::string::npos);
}

}  // namespace
}  // namespace qvxgrep
