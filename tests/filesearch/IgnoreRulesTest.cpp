#include <qvx/filesearch/IgnoreRules.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/IgnoreGlobReference.h"

using namespace qvx;

namespace {

using V = TQVXKTIgnoreVerdict;

TQVXKTIgnoreRules Rules(const std::string& Text, std::vector<TQVXKTIgnoreProblem>* Problems = nullptr) {
  std::vector<TQVXKTIgnoreProblem> Own;
  return TQVXKTIgnoreRules::Parse(Text, "x/.gitignore", Problems ? *Problems : Own);
}

TEST(IgnoreRules, TheDocumentedPatterns) {
  struct Case {
    const char* Lines;
    const char* Path;
    bool IsDir;
    V Verdict;
  } Cases[] = {
      // A pattern without "/" matches the last component at any depth.
      {"hello.*", "hello.c", false, V::Ignored},
      {"hello.*", "a/b/hello.txt", false, V::Ignored},
      {"hello.*", "hello", false, V::None},
      {"hello.*", "hello.d/x", false, V::None},
      {"bar", "a/bar", false, V::Ignored},
      // A trailing "/": directories only, at any depth when nothing else anchors it.
      {"foo/", "foo", true, V::Ignored},
      {"foo/", "foo", false, V::None},
      {"frotz/", "a/frotz", true, V::Ignored},
      // A "/" at the start or in the middle anchors.
      {"doc/frotz/", "doc/frotz", true, V::Ignored},
      {"doc/frotz/", "a/doc/frotz", true, V::None},
      {"/bar", "bar", false, V::Ignored},
      {"/bar", "a/bar", false, V::None},
      {"doc/*.txt", "doc/a.txt", false, V::Ignored},
      {"doc/*.txt", "doc/x/a.txt", false, V::None},
      {"doc/*.txt", "x/doc/a.txt", false, V::None},
      {"foo/*", "foo/test.json", false, V::Ignored},
      {"foo/*", "foo/bar/hello.c", false, V::None},
      // "**".
      {"**/foo", "foo", false, V::Ignored},
      {"**/foo", "a/b/foo", true, V::Ignored},
      {"**/foo/bar", "x/foo/bar", false, V::Ignored},
      {"**/foo/bar", "foo/bar", false, V::Ignored},
      {"abc/**", "abc/x", false, V::Ignored},
      {"abc/**", "abc/x/y", false, V::Ignored},
      {"abc/**", "abc", true, V::None},
      {"a/**/b", "a/b", false, V::Ignored},
      {"a/**/b", "a/x/b", false, V::Ignored},
      {"a/**/b", "a/x/y/b", false, V::Ignored},
      {"a/**/b", "a/xb", false, V::None},
      {"/a**b", "axyb", false, V::Ignored},  // any other "**" is a "*"
      {"/a**b", "ax/yb", false, V::None},
      {"/x/**b", "x/y/b", false, V::None},
      // As git has it, "**" right after the literal text a pattern begins with is at the start too.
      {"/a**/c", "ab/x/c", false, V::Ignored},
      {"/a**/c", "ac", false, V::Ignored},
      {"/a**", "ab/c", false, V::Ignored},
      {"lo**/**", "log", false, V::Ignored},
      {"/a?**/c", "abc", false, V::None},  // after a wildcard it is a "*"
      {"/a?**/c", "abx/c", false, V::Ignored},
      {"/a?**/c", "ab/x/c", false, V::None},
      {"/a\\ **", "a b/c", false, V::None},    // an escape is a wildcard to git's literal text
      {"/a**\\/c", "a/c", false, V::Ignored},  // "\/" is a "/" that "**" needs, no directory at all
      {"/a**\\/c", "ac", false, V::None},
      // "?", "*" and classes never match "/".
      {"/a?b", "a/b", false, V::None},
      {"/a*b", "a/b", false, V::None},
      {"/a[/]b", "a/b", false, V::None},
      {"/a?b", "axb", false, V::Ignored},
      // Classes.
      {"[a-c].txt", "b.txt", false, V::Ignored},
      {"[a-c].txt", "d.txt", false, V::None},
      {"[!a-c].txt", "d.txt", false, V::Ignored},
      {"[^a-c].txt", "a.txt", false, V::None},
      {"[]]", "]", false, V::Ignored},
      {"[a-]", "-", false, V::Ignored},
      {"[[:digit:]]x", "7x", false, V::Ignored},
      {"[[:digit:]]x", "ax", false, V::None},
      {"[[:upper:][:punct:]]", "!", false, V::Ignored},
      {"[\\]a]", "]", false, V::Ignored},
      {"[z-a]", "m", false, V::None},
      {"[z-a]", "z", false, V::Ignored},  // a range the wrong way round still holds its first byte
      // Escapes, comments, negation, trailing spaces.
      {"\\#file", "#file", false, V::Ignored},
      {"#file", "#file", false, V::None},
      {"\\!important", "!important", false, V::Ignored},
      {"\\*", "*", false, V::Ignored},
      {"\\*", "x", false, V::None},
      {"a\\?", "a?", false, V::Ignored},
      {"a\\?", "ab", false, V::None},
      {"*.log\n!keep.log", "keep.log", false, V::Included},
      {"*.log\n!keep.log", "x.log", false, V::Ignored},
      {"!keep.log\n*.log", "keep.log", false, V::Ignored},  // the last matching rule decides
      {"trail   ", "trail", false, V::Ignored},
      {"trail\\ ", "trail ", false, V::Ignored},
      {"trail\\ ", "trail", false, V::None},
      {"trail\\\\ ", "trail\\", false, V::Ignored},  // an escaped "\" escapes no space
      {"a b", "a b", false, V::Ignored},
      {"\tx", "\tx", false, V::Ignored},  // only spaces are trimmed
      // Line ends: CRLF, a byte order mark, no final line end.
      {"one\r\ntwo\r\n", "two", false, V::Ignored},
      {"\xEF\xBB\xBFone", "one", false, V::Ignored},
      // Bytes that are not UTF-8 are bytes like any other.
      {"\xFF\xFE*", "\xFF\xFEz", false, V::Ignored},
      {"[\x80-\xFF]", "\xC3", false, V::Ignored},
      // Nothing named.
      {"/", "x", true, V::None},
      {"!", "x", false, V::None},
      {"", "x", false, V::None},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Rules(C.Lines).Match(C.Path, C.IsDir), C.Verdict)
        << "rules \"" << C.Lines << "\", path \"" << C.Path << "\"" << (C.IsDir ? " (directory)" : "");
}

TEST(IgnoreRules, ALineThatIsNoRuleIsReportedAndTheOthersApply) {
  std::vector<TQVXKTIgnoreProblem> Problems;
  std::string Long(QVXKTMaxIgnoreLine + 1, 'l');
  TQVXKTIgnoreRules R =
      Rules("a\n[bc\n" + Long + "\nd\\\n[[:nope:]]\ne\n*[x\n" + std::string(QVXKTMaxIgnoreLine, 'k'), &Problems);
  ASSERT_EQ(Problems.size(), 5u);
  EXPECT_EQ(QVXKTIgnoreProblemText(Problems[0]), "x/.gitignore:2: \"[\" is never closed: the rule matches nothing");
  EXPECT_EQ(Problems[1].Line, 3);
  EXPECT_NE(Problems[1].Reason.find("4097 bytes"), std::string::npos) << Problems[1].Reason;
  EXPECT_EQ(Problems[2].Line, 4);
  EXPECT_EQ(Problems[3].Line, 5);
  EXPECT_NE(Problems[3].Reason.find("[:nope:]"), std::string::npos);
  EXPECT_EQ(Problems[4].Line, 7);
  for (const char* Kept : {"a", "e"}) EXPECT_EQ(R.Match(Kept, false), V::Ignored) << Kept;
  EXPECT_EQ(R.Match(std::string(QVXKTMaxIgnoreLine, 'k'), false), V::Ignored);  // the longest line is a rule
  // What the refused lines would have named stays visible.
  for (const char* Refused : {"[bc", "bc", "b", "d", "d\\", "n", "[x", "ax"})
    EXPECT_EQ(R.Match(Refused, false), V::None);
  EXPECT_EQ(R.Size(), 3u);
}

TEST(IgnoreRules, HostileInputStaysPolynomial) {
  std::vector<TQVXKTIgnoreProblem> Problems;
  // A line of a megabyte is refused, not matched.
  TQVXKTIgnoreRules Huge = Rules(std::string(1 << 20, '*') + "\nok", &Problems);
  EXPECT_EQ(Problems.size(), 1u);
  EXPECT_EQ(Huge.Match("ok", false), V::Ignored);
  // Stars that a backtracking matcher would try in every split: "*a" 2,000
  // times against 4,000 "a"s and a "b"; "**/" against a deep path.
  std::string Stars;
  for (int I = 0; I < 2000; ++I) Stars += "*a";
  std::string As(4000, 'a');
  EXPECT_EQ(Rules("/" + Stars).Match(As, false), V::Ignored);
  EXPECT_EQ(Rules("/" + Stars).Match(As + "b", false), V::None);
  std::string Dirs, Deep;
  for (int I = 0; I < 1300; ++I) Dirs += "**/";
  for (int I = 0; I < 1500; ++I) Deep += "d/";
  EXPECT_EQ(Rules(Dirs + "x").Match(Deep + "x", false), V::Ignored);
  EXPECT_EQ(Rules(Dirs + "x").Match(Deep + "y", false), V::None);
  EXPECT_EQ(Rules(std::string(4000, '*') + "b").Match(As, false), V::None);
}

// The compiled matcher against the plain one, on patterns drawn from the
// bytes that mean something to a glob.
TEST(IgnoreRules, CompiledGlobAgreesWithThePlainOne) {
  std::mt19937 Random(20261223);
  const std::string PatternBytes = "ab/*?[]!^-\\:", TextBytes = "ab/-]!:\\";
  const std::vector<std::string> Pieces = {"**/", "/**", "[[:alpha:]]", "[!a]", "[a-b]", "\\*", "*"};
  int Compared = 0;
  for (int Round = 0; Round < 40000; ++Round) {
    std::string Pattern;
    for (int I = 0, N = 1 + Random() % 7; I < N; ++I)
      Pattern += Random() % 4 == 0 ? Pieces[Random() % Pieces.size()]
                                   : std::string(1, PatternBytes[Random() % PatternBytes.size()]);
    if (Pattern.back() == '/') continue;  // a rule's trailing "/" is no part of its glob
    TQVXKTIgnoreRules Compiled = Rules("/" + Pattern);
    for (int K = 0; K < 8; ++K) {
      std::string Text;
      for (int I = 0, N = Random() % 8; I < N; ++I) Text += TextBytes[Random() % TextBytes.size()];
      bool Expected = QVXKTIgnoreGlobReference(Pattern, Text);
      ASSERT_EQ(Compiled.Match(Text, false) == V::Ignored, Expected)
          << "pattern \"" << Pattern << "\", text \"" << Text << "\"";
      Compared += Expected;
    }
  }
  EXPECT_GT(Compared, 1000);  // the draw matches often enough to mean something
}

}  // namespace
