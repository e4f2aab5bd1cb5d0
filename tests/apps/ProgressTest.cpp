#include "Progress.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/MemoryFile.h"

namespace qvxgrep {
namespace {

using namespace std::chrono_literals;

// What a Progress writes, and a clock that moves only when told.
class ProgressTest : public ::testing::Test {
protected:
  Progress Make(Progress::Style S, int Width = 80) {
    return Progress(FOut.File(), S, Width, [this] { return FNow; });
  }
  // Everything written since the last call.
  std::string Written() { return FOut.Fresh(); }

  Progress::Clock::time_point FNow{};

private:
  qvx::testing::TMemoryFile FOut;
};

TEST_F(ProgressTest, LiveLineRedrawnAtMostTenTimesASecond) {
  Progress P = Make(Progress::Style::Live);
  P.Directory("./a/");
  EXPECT_EQ(Written(), "\r1 directories, 0 entries, 0 found ./a/\033[K");
  FNow += 50ms;
  P.Entry();
  P.Found();
  EXPECT_EQ(Written(), "");
  FNow += 50ms;
  P.Entry();
  EXPECT_EQ(Written(), "\r1 directories, 2 entries, 1 found ./a/\033[K");
  // Cleared before other output, and at the end; nothing left behind.
  P.Suspend();
  EXPECT_EQ(Written(), "\r\033[K");
  P.Suspend();
  EXPECT_EQ(Written(), "");
  FNow += 100ms;
  P.Found();
  EXPECT_EQ(Written(), "\r1 directories, 2 entries, 2 found ./a/\033[K");
  P.Finish();
  EXPECT_EQ(Written(), "\r\033[K");
}

TEST_F(ProgressTest, LiveLineFitsTheTerminal) {
  Progress P = Make(Progress::Style::Live, 51);
  // A long directory is cut at its start (here inside the first "\xc3\xa9",
  // which goes whole), and control characters are shown as '?'.
  P.Directory("/home/someone/projects/\xc3\xa9t\xc3\xa9/a\033[2J\nb/");
  const std::string Line = Written();
  EXPECT_EQ(Line, "\r1 directories, 0 entries, 0 found ...t\xc3\xa9/a?[2J?b/\033[K");
  EXPECT_LE(Line.size() - 4, 50u);
  Progress Narrow = Make(Progress::Style::Live, 10);
  FNow += 1s;
  Narrow.Directory("./x/");
  EXPECT_EQ(Written(), "\r1 directo\033[K");
}

TEST_F(ProgressTest, PlainLinesOnceASecondAndAtTheEnd) {
  Progress P = Make(Progress::Style::Lines);
  P.Directory("./\x01/");
  P.Entry();
  FNow += 900ms;
  P.Entry();
  EXPECT_EQ(Written(), "");
  FNow += 100ms;
  P.Found();
  EXPECT_EQ(Written(), "qvxgrep: 1 directories, 2 entries, 1 found; in ./?/\n");
  P.Suspend();
  EXPECT_EQ(Written(), "");
  P.Finish();
  EXPECT_EQ(Written(), "qvxgrep: 1 directories, 2 entries, 1 found\n");
}

}  // namespace
}  // namespace qvxgrep
