#include "Options.h"

#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/filesearch/DateBoundTable.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/platform/DateTime.h>

namespace qvxgrep {
namespace {

using Args = std::vector<std::string>;

// Options are accepted before, between and after operands. Here --text takes "THE CAT" and --near
// takes "7", while --detail takes nothing, so "CAT" is the one operand left and becomes the
// expression; -w still counts after it.
TEST(OptionsTest, OptionsMayComeAnywhere) {
  ParseResult R = ParseCommandLine({"--text", "THE CAT", "-s", "--detail", "CAT", "--near", "7", "-w"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_EQ(R.Options.Mode, RunMode::Text);
  EXPECT_EQ(R.Options.Text, "THE CAT");
  EXPECT_EQ(R.Options.Expression, "CAT");
  EXPECT_TRUE(R.Options.MatchCase);
  EXPECT_TRUE(R.Options.WholeWords);
  EXPECT_TRUE(R.Options.Detail);
  EXPECT_EQ(R.Options.Near, 7);
}

// With nothing on the line to choose another mode, the first operand is the expression and the
// others are paths in the order given.
TEST(OptionsTest, DefaultsOfTheFileSearch) {
  ParseResult R = ParseCommandLine({"fox", "a", "b"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_EQ(R.Options.Mode, RunMode::Files);
  // The extra parentheses around Args{...} are needed: the preprocessor does not treat braces as
  // grouping, so the comma inside would otherwise split the macro's arguments.
  EXPECT_EQ(R.Options.Paths, (Args{"a", "b"}));
  EXPECT_EQ(R.Options.Masks, "*");
  EXPECT_EQ(R.Options.Near, 50);
  EXPECT_FALSE(R.Options.MatchCase);
}

TEST(OptionsTest, SpellingsOfValuesAndClusters) {
  // One line mixes the ways to give a value: attached to a short option (-g*.txt;*.md), after '='
  // (--near=0), and as the next argument (--max-size 20). -sw is two flags in one cluster.
  ParseResult R = ParseCommandLine({"-sw", "--no-recurse", "-g*.txt;*.md", "--near=0", "--min-size=10", "--max-size",
                                    "20", "--attr", "readonly,hidden", "--fields=name,size", "--json", "e"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  const GrepOptions& O = R.Options;
  EXPECT_TRUE(O.MatchCase && O.WholeWords && O.NoRecurse && O.Json);
  EXPECT_EQ(O.Masks, "*.txt;*.md");
  // Zero is a valid distance and must not be mistaken for "not given", which yields 50; negative
  // numbers are refused.
  EXPECT_EQ(O.Near, 0);
  EXPECT_EQ(O.MinSize, 10);
  EXPECT_EQ(O.MaxSize, 20);
  EXPECT_EQ(O.Attributes, (qvx::TQVXKTFileAttributes{qvx::fmReadOnly, qvx::fmHidden}));
  EXPECT_EQ(O.Fields, (Args{"name", "size"}));
}

// grep's output flags: -C sets both context counts and a later -A or -B
// one of them; the last of -H and --no-filename wins.
TEST(OptionsTest, OutputFlags) {
  // In order: -C3 sets Before and After to 3, then -A 1 lowers After alone, leaving 3 and 1.
  // Swapping the two options would make both 3. -nco is a cluster of three flags.
  ParseResult R = ParseCommandLine({"-nco", "-C3", "-A", "1", "-H", "--no-filename", "--colour=auto", "e"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  const GrepOptions& O = R.Options;
  EXPECT_TRUE(O.LineNumbers && O.Count && O.OnlyMatching);
  EXPECT_EQ(O.Before, 3);
  EXPECT_EQ(O.After, 1);
  // WithFileName is an optional, and an empty optional does not compare equal to false, so this
  // also proves that the option was recorded as given.
  EXPECT_EQ(O.WithFileName, false);
  EXPECT_EQ(O.Color, ColorChoice::Auto);
  R = ParseCommandLine({"e"});
  // Without -H or --no-filename the optional stays empty, which keeps "not said" apart from an
  // explicit no.
  EXPECT_FALSE(R.Options.WithFileName.has_value());
  EXPECT_EQ(R.Options.Color, ColorChoice::Never);
  EXPECT_FALSE(R.Options.FilesWithMatches);
  EXPECT_TRUE(ParseCommandLine({"-l", "e"}).Options.FilesWithMatches);
}

// The limit is 100 masks, tested on both sides of the edge. The loop appends m1 to m99 to m0,
// which makes exactly 100.
TEST(OptionsTest, MasksUpToTheSearchsLimit) {
  std::string Masks = "m0";
  for (int I = 1; I < 100; ++I) Masks += ";m" + std::to_string(I);
  EXPECT_TRUE(ParseCommandLine({"-g", Masks, "e"}).Ok());
  // The trailing ';' opens a 101st, empty item, and it counts. In the check after this one,
  // cutting at the last ';' drops m99 and leaves 99 masks; *.{c,h} expands to two, so the total is
  // again 101.
  EXPECT_NE(ParseCommandLine({"-g", Masks + ";", "e"}).Error.find("too many masks"), std::string::npos);
  // Counted after expansion, and across every -g.
  EXPECT_NE(ParseCommandLine({"-g", Masks.substr(0, Masks.rfind(';')), "-g", "*.{c,h}", "e"}).Error.find("too many"),
            std::string::npos);
}

// --include and -t add to the masks as -g does, --exclude and -T to the
// exclusions as -g '!GLOB' does; a glob holding '/' is a path glob, and
// '!a/b/' leaves out everything below that directory.
TEST(OptionsTest, IncludeExcludeTypesAndPathGlobs) {
  ParseResult R = ParseCommandLine({"--include", "*.c", "-t", "py", "--include=src/**/*.h", "--exclude", "*_test.c",
                                    "-T", "md", "-g", "!vendor/**", "-g", "!gen/out/", "-g", "!build/", "e"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  const GrepOptions& O = R.Options;
  EXPECT_EQ(O.Masks, "*.c;*.py;*.pyi;src/**/*.h");
  EXPECT_EQ(O.Excludes, (Args{"*_test.c", "*.markdown", "*.md", "*.mdown", "*.mdwn", "*.mkd", "*.mkdn", "*.mdx",
                              "vendor/**", "gen/out/**"}));
  EXPECT_EQ(O.ExcludeDirs, Args{"build"});
  EXPECT_EQ(O.Given, (Args{"glob", "exclude", "exclude-dir"}));

  // --files: every operand a PATH, regular files only, printed as -l prints.
  ParseResult F = ParseCommandLine({"--files", "a", "b"});
  ASSERT_TRUE(F.Ok()) << F.Error;
  EXPECT_EQ(F.Options.Paths, (Args{"a", "b"}));
  EXPECT_EQ(F.Options.Expression, "");
  EXPECT_TRUE(F.Options.FilesWithMatches);
  EXPECT_TRUE(F.Options.Attributes.Contains(qvx::fmArchive));

  const GrepOptions S = ParseCommandLine({"--sortr", "modified", "--follow", "e"}).Options;
  EXPECT_EQ(S.Order, qvx::TListingOrder::Modified);
  EXPECT_TRUE(S.ReverseOrder);
  EXPECT_TRUE(S.FollowLinks);
  // --type-list acts where it is met, as --help does.
  EXPECT_EQ(ParseCommandLine({"--type-list", "--bogus"}).Options.Mode, RunMode::TypeList);
}

// -g !GLOB and --exclude-dir: the masks to leave out, each recorded as
// its own setting, the include masks left as they were.
TEST(OptionsTest, ExcludingGlobsAndDepth) {
  ParseResult R = ParseCommandLine({"-g", "!*.o;*.c", "-g", "!*.{a,so}", "-g", "!build/", "--exclude-dir",
                                    "node_modules;.cache", "--exclude-dir=[ab]x", "--max-depth", "3", "e"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  const GrepOptions& O = R.Options;
  EXPECT_EQ(O.Masks, "*.c");
  // The globs as given; the search makes them its plain masks.
  EXPECT_EQ(O.Excludes, (Args{"*.o", "*.{a,so}"}));
  EXPECT_EQ(O.ExcludeDirs, (Args{"build", "node_modules", ".cache", "[ab]x"}));
  EXPECT_EQ(qvx::QVXKTSplitExcludeMasks(qvx::QVXKTJoinList(O.Excludes)), (Args{"*.o", "*.a", "*.so"}));
  EXPECT_EQ(qvx::QVXKTSplitExcludeMasks(qvx::QVXKTJoinList(O.ExcludeDirs)),
            (Args{"build", "node_modules", ".cache", "ax", "bx"}));
  EXPECT_EQ(O.MaxDepth, 3);
  EXPECT_EQ(O.Given, (Args{"glob", "exclude", "exclude-dir", "max-depth"}));

  ParseResult Only = ParseCommandLine({"-g", "!*.o", "e"});
  ASSERT_TRUE(Only.Ok()) << Only.Error;
  EXPECT_EQ(Only.Options.Masks, "*");
  EXPECT_FALSE(Only.Options.GlobsGiven);
  EXPECT_EQ(ParseCommandLine({"e"}).Options.MaxDepth, -1);
  for (const char* Label : {"auto", "none", "latin1", "UTF-16LE", "shift_jis"})
    EXPECT_EQ(ParseCommandLine({"--encoding", Label, "e"}).Options.Encoding, Label);
  EXPECT_EQ(ParseCommandLine({"--max-depth=0", "e"}).Options.MaxDepth, 0);
  // As many exclusions as masks, and no more.
  std::string Many;
  for (int I = 0; I < 101; ++I) Many += std::string(I == 0 ? "" : ";") + "!x" + std::to_string(I);
  EXPECT_NE(ParseCommandLine({"-g", Many, "e"}).Error.find("too many masks for -g: at most 100"), std::string::npos);
}

TEST(OptionsTest, SizesBeyond32Bits) {
  // 3000000000 is above the 32-bit signed maximum of 2147483647, so a narrower type anywhere on
  // the way would show. The second value is the largest int64_t; one more is refused among the bad
  // command lines below.
  ParseResult R = ParseCommandLine({"--min-size", "3000000000", "--max-size=9223372036854775807", "e"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_EQ(R.Options.MinSize, int64_t(3000000000));
  EXPECT_EQ(R.Options.MaxSize, INT64_MAX);
}

// Which settings were given, whatever the spelling, each once: what a
// stored search gives way to. The two options of a pair decide one setting.
TEST(OptionsTest, RecordsWhatWasGiven) {
  ParseResult R = ParseCommandLine(
      {"-s", "--no-recurse", "--masks=*.c", "-g", "*.h", "-i", "--near", "5", "--json", "-r", "e", "d"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  // Eight options leave five names, in the order each setting first appeared: -s and -i are both
  // case-sensitive, --no-recurse and -r both recurse, --masks and -g both glob. Repeating a
  // setting neither adds a second entry nor moves the first.
  EXPECT_EQ(R.Options.Given, (Args{"case-sensitive", "recurse", "glob", "near", "json"}));
  EXPECT_EQ(R.Options.Masks, "*.c;*.h");  // every -g adds to the list
  EXPECT_FALSE(R.Options.MatchCase);      // the last of a pair wins
  EXPECT_FALSE(R.Options.NoRecurse);
  EXPECT_FALSE(R.Options.WasGiven("whole-words"));
  // Switching a setting off counts as giving it, under the name of the setting without the "no-".
  // This is how a command line can override a stored search that has it on.
  EXPECT_TRUE(ParseCommandLine({"--no-whole-words", "e"}).Options.WasGiven("whole-words"));
  EXPECT_TRUE(ParseCommandLine({"e"}).Options.Given.empty());
}

// Every flag can be switched off again, for a stored search that has it on.
TEST(OptionsTest, FlagsAndTheirOppositeForms) {
  struct Case {
    Args In;
    // A pointer to member lets one loop check a different bool of GrepOptions in each row.
    bool GrepOptions::*Member;
    bool Want;
  };
  // Rows with an empty In pin the defaults: Ignore and Hidden start true, Binary starts false.
  // Where a row gives both forms of a flag, the later one decides.
  const Case Cases[] = {
      {{"-s"}, &GrepOptions::MatchCase, true},
      {{"--match-case"}, &GrepOptions::MatchCase, true},
      {{"-s", "-i"}, &GrepOptions::MatchCase, false},
      {{"--ignore-case", "--case-sensitive"}, &GrepOptions::MatchCase, true},
      {{"-w", "--no-whole-words"}, &GrepOptions::WholeWords, false},
      {{"--no-recurse"}, &GrepOptions::NoRecurse, true},
      {{"--no-recurse", "--recurse"}, &GrepOptions::NoRecurse, false},
      {{"--threaded", "--no-threaded"}, &GrepOptions::Threaded, false},
      {{"--json", "--no-json"}, &GrepOptions::Json, false},
      {{"--progress", "--no-progress", "--progress"}, &GrepOptions::Progress, true},
      {{"-q"}, &GrepOptions::Quiet, true},
      {{"-0"}, &GrepOptions::Null, true},
      {{"-l"}, &GrepOptions::Null, false},  // accepted: it is what qvxgrep prints anyway
      {{}, &GrepOptions::Ignore, true},
      {{"--no-ignore"}, &GrepOptions::Ignore, false},
      {{"--no-ignore", "--ignore"}, &GrepOptions::Ignore, true},
      {{}, &GrepOptions::Binary, false},
      {{"--binary"}, &GrepOptions::Binary, true},
      {{"--binary", "-I"}, &GrepOptions::Binary, false},
      {{"--binary", "--no-binary"}, &GrepOptions::Binary, false},
      {{}, &GrepOptions::Hidden, true},
      {{"--no-hidden"}, &GrepOptions::Hidden, false},
      {{"--no-hidden", "--hidden"}, &GrepOptions::Hidden, true},
  };
  for (const Case& C : Cases) {
    Args In = C.In;
    // Each line needs an expression, or the parse would fail with "missing EXPRESSION". Appending
    // it to the copy also means In.front() below has an element to return in the rows whose In is
    // empty.
    In.push_back("e");
    ParseResult R = ParseCommandLine(In);
    ASSERT_TRUE(R.Ok()) << In.front() << ": " << R.Error;
    // The access reads as (R.Options).*(C.Member), since '.' binds tighter than '.*'.
    EXPECT_EQ(R.Options.*C.Member, C.Want) << ::testing::PrintToString(C.In);
  }
}

// Which operand is the EXPRESSION: the first, unless -e gives it or --load
// stores it; the rest are PATHs, standard input among them as - or --stdin.
TEST(OptionsTest, ExpressionAndPaths) {
  struct Case {
    Args In;
    const char* Expression;  // nullptr: none given
    Args Paths;
  };
  // The value of -e is taken as it stands, so "-ENOMEM" is no cluster of options. With -e or
  // --load no operand is used up as the expression: "a -e x b" gives the paths a and b, and after
  // --load even an empty operand is a path. --stdin adds "-" to the paths at the place where it
  // occurs, hence "-" before "d".
  const Case Cases[] = {
      {{"x"}, "x", {}},
      {{"x", "a", "-", "b/c.txt"}, "x", {"a", "-", "b/c.txt"}},
      {{"-e", "-ENOMEM", "a"}, "-ENOMEM", {"a"}},
      {{"a", "-e", "x", "b"}, "x", {"a", "b"}},
      {{"--", "-x", "-"}, "-x", {"-"}},
      {{"--stdin", "x", "d"}, "x", {"-", "d"}},
      {{"--load", "f"}, nullptr, {}},
      {{"--load", "f", "", "d"}, nullptr, {"", "d"}},
      {{"--load", "f", "-e", "y", "d"}, "y", {"d"}},
  };
  for (const Case& C : Cases) {
    ParseResult R = ParseCommandLine(C.In);
    ASSERT_TRUE(R.Ok()) << ::testing::PrintToString(C.In) << ": " << R.Error;
    EXPECT_EQ(R.Options.ExpressionGiven, C.Expression != nullptr) << ::testing::PrintToString(C.In);
    // A null row has no text to compare; for it, ExpressionGiven being false is the whole check.
    if (C.Expression != nullptr) {
      EXPECT_EQ(R.Options.Expression, C.Expression);
    }
    EXPECT_EQ(R.Options.Paths, C.Paths) << ::testing::PrintToString(C.In);
  }
  // --detail reads one text: standard input, named or by having no PATH.
  for (const Args& In : {Args{"--detail", "x"}, Args{"--detail", "x", "-"}, Args{"--stdin", "--detail", "x"}}) {
    ParseResult R = ParseCommandLine(In);
    ASSERT_TRUE(R.Ok()) << R.Error;
    // All three spellings must end in the same mode. A real path beside --detail is an error
    // instead, as the bad command lines below show.
    EXPECT_EQ(R.Options.Mode, RunMode::Stdin) << ::testing::PrintToString(In);
  }
}

// -F: the expression is one phrase whatever it holds, written so that the
// scanner reads it back as exactly that text.
TEST(OptionsTest, FixedStrings) {
  struct Case {
    Args In;
    const char* Expression;  // nullptr: refused
  };
  const Case Cases[] = {
      {{"-F", "dev->ops"}, "\"dev->ops\""},
      {{"-F", "-e", "-ENOMEM"}, "\"-ENOMEM\""},
      {{"-F", "a AND (b)"}, "\"a AND (b)\""},
      {{"--fixed-strings", "say \"hi\""}, "'say \"hi\"'"},
      {{"-F", "plain"}, "plain"},
      {{"-F", "it's \"both\""}, "\"it's \\\"both\\\"\""},
      // Wildcards stand for themselves: a literal term, escaped.
      {{"-F", "a?b"}, "\"a\\?b\""},
      {{"-F", "struct device *dev"}, "\"struct device \\*dev\""},
      {{"-F", "C:\\dir\\*"}, "\"C:\\dir\\\\\\*\""},
      // One text a line, any of them found, as grep -F reads them.
      {{"-F", "foo\n*/\nAND"}, "foo OR \"\\*/\" OR \"AND\""},
      {{"-F", "foo\n\nbar"}, nullptr},
      {{"-F", "foo\n"}, nullptr},
      {{"-F", "--load", "f"}, nullptr},
  };
  for (const Case& C : Cases) {
    ParseResult R = ParseCommandLine(C.In);
    if (C.Expression == nullptr) {
      EXPECT_FALSE(R.Ok()) << ::testing::PrintToString(C.In);
      continue;
    }
    ASSERT_TRUE(R.Ok()) << ::testing::PrintToString(C.In) << ": " << R.Error;
    EXPECT_EQ(R.Options.Expression, C.Expression);
    EXPECT_TRUE(R.Options.Warnings.empty());
  }
  const ParseResult R = ParseCommandLine({"-F", "foo\n\nbar"});
  EXPECT_NE(R.Error.find("-F cannot search for an empty line"), std::string::npos) << R.Error;
}

// Several -e and -f: one expression, the others joined by OR, each in
// parentheses; with -F the lines of one text.
TEST(OptionsTest, SeveralExpressionsAreJoined) {
  const std::string Dir = ::testing::TempDir();
  const std::string List = Dir + "/patterns.txt";
  {
    std::FILE* F = std::fopen(List.c_str(), "w");
    ASSERT_NE(F, nullptr);
    std::fputs("cat AND dog\n\nbird\n", F);
    std::fclose(F);
  }
  const struct {
    Args In;
    const char* Expression;
  } Cases[] = {
      {{"-e", "cat", "x"}, "cat"},
      {{"-e", "cat", "-e", "a OR b"}, "(cat) OR (a OR b)"},
      {{"-f", List, "-e", "fish"}, "(cat AND dog) OR (bird) OR (fish)"},
      // -F: each text one literal, joined with OR.
      {{"-F", "-e", "a*", "-e", "b c"}, "\"a\\*\" OR \"b c\""},
  };
  for (const auto& C : Cases) {
    const ParseResult R = ParseCommandLine(C.In);
    ASSERT_TRUE(R.Ok()) << R.Error;
    EXPECT_EQ(R.Options.Expression, C.Expression) << C.In[1];
    EXPECT_TRUE(R.Options.ExpressionGiven);
  }
  // Every operand is a PATH, and the blank line is said, not searched.
  const ParseResult R = ParseCommandLine({"-f", List, "a", "b"});
  EXPECT_EQ(R.Options.Paths, (Args{"a", "b"}));
  ASSERT_EQ(R.Options.Warnings.size(), 1u);
  EXPECT_NE(R.Options.Warnings[0].find("line 2 is blank"), std::string::npos) << R.Options.Warnings[0];
}

// -S: match case where a term holds a capital letter, in any script;
// keywords are no terms; the last of -S, -i and -s decides.
TEST(OptionsTest, SmartCase) {
  const struct {
    Args In;
    bool MatchCase;
  } Cases[] = {
      {{"-S", "fox"}, false},
      {{"-S", "Fox"}, true},
      {{"-S", "fox AND NOT dog OR cat NEAR bird"}, false},
      {{"-S", "fox and Dog"}, true},
      {{"-S", "\"the Fox\""}, true},
      {{"-S", "straße"}, false},
      {{"-S", "ÄRGER"}, true},
      {{"-S", "мир"}, false},
      {{"-S", "Мир"}, true},
      {{"-S", "-F", "AND"}, true},
      {{"-S", "-i", "Fox"}, false},
      {{"-S", "-s", "fox"}, true},
      {{"-s", "-S", "fox"}, false},
      {{"-S", "-e", "fox", "-e", "Dog"}, true},
  };
  for (const auto& C : Cases) {
    const ParseResult R = ParseCommandLine(C.In);
    ASSERT_TRUE(R.Ok()) << R.Error;
    EXPECT_EQ(R.Options.MatchCase, C.MatchCase) << C.In.back();
  }
}

TEST(OptionsTest, LineFlags) {
  ParseResult R = ParseCommandLine({"-vbm", "3", "--column", "--stats", "fox"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_TRUE(R.Options.Invert);
  EXPECT_TRUE(R.Options.ByteOffset);
  EXPECT_TRUE(R.Options.Column);
  EXPECT_TRUE(R.Options.Stats);
  EXPECT_EQ(R.Options.MaxCount, 3);
  EXPECT_EQ(ParseCommandLine({"fox"}).Options.MaxCount, -1);
  EXPECT_EQ(ParseCommandLine({"-m0", "fox"}).Options.MaxCount, 0);
}

// After "--" an argument that starts with a dash is an operand, so "-a" is the expression and not
// an unknown option. In the second line the first "-" is the value of --text and the second is the
// expression.
TEST(OptionsTest, DoubleDashEndsTheOptions) {
  ParseResult R = ParseCommandLine({"--check", "--", "-a"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_EQ(R.Options.Expression, "-a");
  R = ParseCommandLine({"--text", "-", "-"});  // a lone dash is an operand
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_EQ(R.Options.Text, "-");
  EXPECT_EQ(R.Options.Expression, "-");
}

// Arguments are handled from left to right, and help or version ends the parse where it stands.
// "--bogus" after --help is therefore never reached, but before it the error comes first. No
// expression is required, and -h works inside a cluster too.
TEST(OptionsTest, HelpAndVersionActWhenReached) {
  EXPECT_EQ(ParseCommandLine({"--help", "--bogus"}).Options.Mode, RunMode::Help);
  EXPECT_EQ(ParseCommandLine({"-sh"}).Options.Mode, RunMode::Help);
  EXPECT_EQ(ParseCommandLine({"--version"}).Options.Mode, RunMode::Version);
  EXPECT_FALSE(ParseCommandLine({"--bogus", "--help"}).Ok());
}

// As getopt_long does: a long option may be shortened to any prefix that
// names it alone (an alias of the same option counts once); messages then
// name it in full.
TEST(OptionsTest, UniquePrefixesOfLongOptions) {
  ParseResult R = ParseCommandLine({"--files-with-match", "--whole", "--no-hid", "--max-dep=2", "fox"});
  ASSERT_TRUE(R.Ok()) << R.Error;
  EXPECT_TRUE(R.Options.WholeWords);
  EXPECT_FALSE(R.Options.Hidden);
  EXPECT_EQ(R.Options.MaxDepth, 2);
  EXPECT_EQ(ParseCommandLine({"--files-with-match", "fox"}).Options.Given,
            ParseCommandLine({"--files-with-matches", "fox"}).Options.Given);
  // An exact name wins over the longer names it begins.
  EXPECT_TRUE(ParseCommandLine({"--text", "a", "a"}).Ok());
  const struct {
    Args In;
    const char* Error;
  } Bad[] = {
      {{"--fi", "e"},
       "option '--fi' is ambiguous; possibilities: --fixed-strings --file --files --files-with-matches "
       "--files-without-match --fields"},
      {{"--max-c", "e"}, "invalid --max-count value 'e'"},
      {{"--nea", "e"}, "invalid --near value 'e'"},
      {{"--chec=1", "e"}, "option --check takes no value"},
      {{"--hiden", "e"}, "unknown option '--hiden' (did you mean --hidden?)"},
      {{"--no-hiden", "e"}, "unknown option '--no-hiden' (did you mean --no-hidden?)"},
      {{"--files-with-matchs", "e"}, "unknown option '--files-with-matchs' (did you mean --files-with-matches?)"},
      {{"--jsno", "e"}, "unknown option '--jsno' (did you mean --json?)"},
      // Nothing near enough: no guess.
      {{"--word", "e"}, "unknown option '--word'"},
      {{"--=x", "e"}, "unknown option '--'"},
  };
  for (const auto& C : Bad) {
    const ParseResult B = ParseCommandLine(C.In);
    EXPECT_NE(B.Error.find(C.Error), std::string::npos) << C.In[0] << ": " << B.Error;
  }
  EXPECT_EQ(ParseCommandLine({"--word", "e"}).Error, "unknown option '--word'");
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
      {{"-K", "e"}, "unknown option '-K'"},
      {{"-sK", "e"}, "unknown option '-K'"},
      {{"e", "--near"}, "option --near needs an argument"},
      {{"e", "-g"}, "option -g needs an argument"},
      {{"-e"}, "option -e needs an argument"},
      {{"-m", "-1", "e"}, "invalid -m value '-1': expected a number of lines from 0"},
      {{"--max-count=x", "e"}, "invalid --max-count value 'x'"},
      {{"-f", "/nonexistent/patterns", "x"}, "cannot read -f '/nonexistent/patterns': No such file or directory"},
      {{"-f", "/dev/null", "x"}, "-f '/dev/null' holds no expression"},
      {{"-e", "a", "-e", "", "x"}, "an empty expression cannot be joined with others"},
      {{"-v", "-L", "e"}, "options -v and -L cannot be used together yet"},
      {{"-S", "--load", "f"}, "option -S decides from the expression: with --load, give it with -e"},
      {{"--text", "t", "-v", "e"}, "option -v applies to searching files; it cannot be used with --text"},
      {{"-L", "--per-line", "e"}, "options --per-line and -L cannot be used together yet"},
      // The output flags' values.
      {{"--color=maybe", "e"}, "invalid --color value 'maybe': expected never, always or auto"},
      {{"--encoding", "nosuch", "e"}, "unknown --encoding label 'nosuch'"},
      {{"--color", "--colour=sometimes", "e"}, "invalid --colour value 'sometimes'"},
      {{"-A", "-1", "e"}, "invalid -A value '-1': expected a number of lines"},
      {{"-C", "x", "e"}, "invalid -C value 'x'"},
      {{"-B2x", "e"}, "invalid -B value '2x'"},
      {{"--text", "t", "-n", "e"}, "option -n applies to searching files; it cannot be used with --text"},
      {{"--max-depth", "-1", "e"}, "invalid --max-depth value '-1': expected a number of levels from 0"},
      {{"--max-depth", "e"}, "invalid --max-depth value 'e'"},
      {{"--no-whole-words=yes", "e"}, "option --no-whole-words takes no value"},
      {{"--no-ignore=1", "e"}, "option --no-ignore takes no value"},
      {{"-g", "!", "e"}, "invalid -g glob '!': '!' must be followed by the glob"},
      {{"-g", "!/", "e"}, "invalid -g glob '!/'"},
      {{"--exclude-dir", "", "e"}, "option --exclude-dir needs a glob"},
      {{"--exclude-dir", "a/b", "e"}, "invalid --exclude-dir mask 'a/b'"},
      {{"-g", "../*.txt", "e"}, "invalid -g mask '../*.txt': a glob holding '/' is matched against the paths below"},
      {{"-g", "!./a/*", "e"}, "never hold '.'"},
      {{"-t", "javs", "e"}, "unknown file type 'javs' for -t (did you mean java?)"},
      {{"-T", "nosuchtype", "e"}, "unknown file type 'nosuchtype' for -T; --type-list lists the types"},
      {{"--sort", "bogus", "e"}, "invalid --sort value 'bogus': expected path, modified or size"},
      {{"--sortr", "", "e"}, "invalid --sortr value ''"},
      {{"--files", "-e", "x"}, "option --files lists the files without searching them"},
      {{"--files", "-c"}, "options --files and -c cannot be used together"},
      {{"-g", "[!a]*", "e"}, "a class of characters not to match ([!...]) is not supported: masks only include"},
      {{"-g", "![!a]*", "e"}, "a class of characters not to match ([!...]) is not supported"},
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
      {{"--detail", "e", "dir"}, "--detail needs --text, or standard input as the only PATH"},
      {{"--code", "--detail", "e"}, "--detail needs --text, or standard input as the only PATH"},
      {{"--text", "a", "e", "dir"}, "unexpected argument 'dir'"},
      {{"--text", "a", "e", "-"}, "unexpected argument '-'"},
      {{"--code", "--stdin", "e"}, "options --code and --stdin cannot be used together"},
      {{"--stdin", "--detail", "--json", "e"}, "option --json applies to searching files"},
      {{"--check", "--no-recurse", "e"}, "option --no-recurse applies to searching files"},
      {{"--check", "-0", "e"}, "option -0 applies to searching files"},
      {{"--modified-after", "2024-13-01", "e"}, "invalid --modified-after value '2024-13-01'"},
      // The search reads a bound at or before 1899-12-30 00:00 as no bound at all.
      {{"--modified-before", "1899-12-30", "e"}, "a date this early for no bound at all"},
      {{"--created-after", "0001-01-01T12:00:00", "e"}, "a date this early for no bound at all"},
      {{"--fields", "size,name,size", "e"}, "field 'size' given twice"},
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
  // The leap years cover the whole rule: 1900 divides by 100 but not by 400 and has no February
  // 29, while 2000 has one. A fraction must have exactly three digits, so .999 passes and .5 and
  // .1234 do not. 1899-12-30T00:00:00.001 is the earliest bound accepted, one millisecond after
  // the moment that would read as no bound.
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
  // Walking the library's table rather than the two options used also checks that the other bounds
  // stay empty, so a value stored in the wrong place is noticed twice: where it is and where it is
  // missing.
  for (const qvx::TQVXKTDateBoundInfo& B : qvx::QVXKTDateBounds) {
    const bool Given = B.Check == qvx::scdAccessedAfter || B.Check == qvx::scdModifiedBefore;
    EXPECT_EQ(R.Options.Dates[B.Check].has_value(), Given) << B.Stem;
  }
  EXPECT_EQ(R.Options.Dates[qvx::scdAccessedAfter]->Value, qvx::EncodeDateTime(2024, 3, 5, 6, 7, 8, 9));
  // A date without a time stands for midnight at its start, for a "before" bound as well.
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
  const char* Headings[] = {"\nMatching:\n", "\nFile search:\n", "\nOutput:\n", "\nText instead of files:\n"};
  const std::vector<OptionDef>& Table = OptionTable();
  for (size_t I = 0; I < Table.size(); ++I) {
    const OptionDef& D = Table[I];
    const std::string Spelling = OptionSpelling(D);
    // Whole: "--ignore" is no "--ignore-case".
    const std::string Whole = Spelling.substr(Spelling.find_first_not_of(' '));
    auto At = Help.find(Whole + " ", Help.find(Headings[0]));
    if (At == std::string::npos) At = Help.find(Whole + "\n", Help.find(Headings[0]));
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
  EXPECT_NE(Help.find("\n  -s, --case-sensitive     letters must match in case (also --match-case)\n"),
            std::string::npos);
  EXPECT_NE(Flat.find("--no-whole-words turns it off"), std::string::npos);
  EXPECT_NE(Flat.find("-m, -c and -n are grep's"), std::string::npos);
  EXPECT_NE(Help.find("\n      --created-after T    --created-before T\n"), std::string::npos);
}

}  // namespace
}  // namespace qvxgrep
