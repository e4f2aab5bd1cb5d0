/*
 * Tests how a defaults file becomes arguments: SplitConfigText pairs each argument with its line
 * number, and WithDefaults puts the file's arguments ahead of the command line's or reports an
 * error naming the file.
 */
#include "ConfigFile.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempTree.h"

namespace qvxgrep {
namespace {

using Args = std::vector<std::string>;

TEST(ConfigFile, OneArgumentALineCommentsAndBlanksSkipped) {
  const ConfigLines L = SplitConfigText("# a comment\n\n  --glob=*.rs  \r\n\t# indented comment\n--max-depth\n2\n-s");
  EXPECT_EQ(L.Args, (Args{"--glob=*.rs", "--max-depth", "2", "-s"}));
  EXPECT_EQ(L.Lines, (std::vector<int>{3, 5, 6, 7}));
}

TEST(ConfigFile, ReadBeforeTheCommandLineAndItsFaultsNamedByLine) {
  qvx::testing::TTempTree T;
  // Every call writes the same file name, so one Name fits all the expected errors below.
  auto With = [&](const std::string& Text, const Args& CommandLine) {
    const std::string Path = T.File("defaults", Text);
    return WithDefaults(CommandLine, Path.c_str());
  };
  const std::string Name = T.Path("defaults");
  EXPECT_EQ(With("--max-depth\n1\n", {"x", "d"}).Args, (Args{"--max-depth", "1", "x", "d"}));
  struct Case {
    const char* Text;
    Args CommandLine;
    std::string Error;  // after "defaults file NAME"
  };
  // A bad value is reported at its own line (2, not the option's 1), a missing value at the
  // option's line. A conflict with the command line gets no line number.
  const Case Cases[] = {
      {"-s\n\n--bogus\n", {"x"}, ", line 3: unknown option '--bogus'"},
      {"--max-depth\nlots\n", {"x"}, ", line 2: invalid --max-depth value 'lots'"},
      {"-s\n--max-depth\n", {"x"}, ", line 2: option --max-depth needs its value"},
      {"-g\n*.c\nneedle\n", {"x"}, ", line 3: 'needle' is not an option"},
      {"--text=abc\n", {"--code", "x"}, ": with the command line: options --text and --code cannot be used together"},
  };
  for (const Case& C : Cases) {
    const ConfiguredArguments R = With(C.Text, C.CommandLine);
    // rfind from position 0 makes this a prefix test, so R.Error may go on after the expected
    // text.
    EXPECT_EQ(R.Error.rfind("defaults file " + Name + C.Error, 0), 0u) << C.Text << R.Error;
  }
  // The command line's own faults stay its own.
  EXPECT_TRUE(With("-s\n", {"--bogus", "x"}).Ok());
  // --no-config: never opened, so a file that is not there is no fault.
  EXPECT_TRUE(WithDefaults({"--no-config", "x"}, T.Path("missing").c_str()).Ok());
  EXPECT_TRUE(WithDefaults({"x", "--no-conf"}, T.Path("missing").c_str()).Ok());  // a prefix, as the parser takes it
  EXPECT_FALSE(WithDefaults({"x", "--no"}, T.Path("missing").c_str()).Ok());      // names other options too
  // After "--", "--no-config" is an operand, so the missing file is still opened.
  EXPECT_EQ(WithDefaults({"x", "--", "--no-config"}, T.Path("missing").c_str()).Error.rfind("cannot read", 0), 0u);
  EXPECT_EQ(WithDefaults({"x"}, "").Args, Args{"x"});
  EXPECT_EQ(WithDefaults({"x"}, nullptr).Args, Args{"x"});
}

}  // namespace
}  // namespace qvxgrep
