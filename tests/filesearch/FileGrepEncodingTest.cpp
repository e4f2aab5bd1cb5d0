// The content test reads files in other encodings: a byte-order mark
// decodes a file, the Encoding setting decides for the rest, and the
// binary test judges the decoded text.
#include "FileSearchFixture.h"

#include <gtest/gtest.h>

#include "support/IconvText.h"

#include <algorithm>
#include <string>
#include <vector>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FormText.h>

using namespace qvx;
using qvx::testing::TTempTree;
using V = std::vector<std::string>;
using namespace std::string_literals;

namespace {

using qvx::testing::Encoded;

const std::string kText = "Der Ärger über das Wetter\nмир и покой\n";

// One file of each kind, the same text in each.
struct Tree {
  TTempTree T;
  Tree() {
    T.File("le.txt", "\xFF\xFE" + Encoded(kText, "UTF-16LE"));
    T.File("be.txt", "\xFE\xFF" + Encoded(kText, "UTF-16BE"));
    T.File("u8bom.txt", "\xEF\xBB\xBF" + kText);
    T.File("u8.txt", kText);
    T.File("koi8.txt", Encoded("мир и покой\n", "KOI8-R"));
    // UTF-16 without a mark: zero bytes throughout.
    T.File("nomark.txt", Encoded(kText, "UTF-16LE"));
    // Binary under every setting that does not name UTF-16.
    T.File("bin.txt", "Wetter \xE9\xFF\0 мир Ärger"s);
  }
};

V Found(const Tree& Files, const std::string& Expression, const std::string& Encoding, int Threads) {
  TQVXSearchFileGrep G(nullptr);
  G.SetThreadedSearch(false);
  G.SetContentThreads(Threads);
  G.SetSkipBinaryFiles(true);
  G.SetDirs(Files.T.Root());
  G.SetFileMasks("*.txt");
  G.SearchOptions()->SetMatchCase(true);
  G.SetEncoding(Encoding);
  G.SetSearchString(Expression);
  G.Execute();
  V Out;
  for (const std::string& P : G.FoundList()->ToVector()) Out.push_back(P.substr(Files.T.Root().size() + 1));
  std::sort(Out.begin(), Out.end());
  return Out;
}

// By the mark, whatever the setting but "none"; the binary test after
// decoding, so that UTF-16 with a mark is text and without one binary
// unless the setting names it; the one content thread and many alike.
TEST(FileGrepEncoding, MarksSettingsAndTheBinaryTest) {
  const Tree Files;
  struct Case {
    std::string Expression, Encoding;
    V Found;
  };
  const std::vector<Case> Cases = {
      {"\"Wetter\"", "", {"be.txt", "le.txt", "u8.txt", "u8bom.txt"}},
      {"\"Ärger\"", "", {"be.txt", "le.txt", "u8.txt", "u8bom.txt"}},
      {"\"Wetter\"", "none", {"u8.txt", "u8bom.txt"}},
      {"\"Der\"", "", {"be.txt", "le.txt", "u8.txt", "u8bom.txt"}},
      {"\"мир\"", "koi8-r", {"be.txt", "koi8.txt", "le.txt", "u8bom.txt"}},
      {"\"Wetter\"", "utf-16le", {"be.txt", "le.txt", "nomark.txt", "u8bom.txt"}},
      {"\"мир\"", "auto", {"be.txt", "koi8.txt", "le.txt", "u8.txt", "u8bom.txt"}},
  };
  for (const Case& C : Cases)
    for (int Threads : {1, 4})
      EXPECT_EQ(Found(Files, C.Expression, C.Encoding, Threads), C.Found)
          << C.Expression << " under \"" << C.Encoding << "\", " << Threads << " threads";
}

TEST(FileGrepEncoding, TheSettingIsCheckedAndStoredOnlyAwayFromItsDefault) {
  TQVXSearchFileGrep G(nullptr);
  G.SetName("G");
  EXPECT_EQ(G.Encoding(), "");
  EXPECT_EQ(ComponentToFormText(&G).find("Encoding"), std::string::npos);
  EXPECT_THROW(G.SetEncoding("nosuch"), EConvertError);
  EXPECT_EQ(G.Encoding(), "");
  G.SetEncoding("shift_jis");
  TQVXSearchFileGrep Back(nullptr);
  ComponentFromFormText(ComponentToFormText(&G), &Back);
  EXPECT_EQ(Back.Encoding(), "shift_jis");
}

// The text model reaches the content test on every thread: under UTF-8
// "~" and "«" end words and case folds beyond ASCII; under a single-byte
// model the old separator table and a..z folding hold. It is stored only
// away from UTF-8, and a bad name changes nothing.
TEST(FileGrepEncoding, TheTextModelDecidesWordsAndCaseOfTheContentTest) {
  TTempTree T;
  T.File("tilde.txt", "flags &= ~IRQF_SHARED;\n");
  T.File("guillemets.txt",
         "\xC2\xAB"
         "err"
         "\xC2\xBB\n");
  T.File("upper.txt", "\xC3\x84RGER\n");
  auto Run = [&](const std::string& Model, const std::string& Expression, bool Whole, int Threads) {
    TQVXSearchFileGrep G(nullptr);
    G.SetThreadedSearch(false);
    G.SetContentThreads(Threads);
    G.SetDirs(T.Root());
    G.SetFileMasks("*.txt");
    G.SetTextModel(Model);
    G.SearchOptions()->SetWholeWordsOnly(Whole);
    G.SetSearchString(Expression);
    G.Execute();
    V Out;
    for (const std::string& P : G.FoundList()->ToVector()) Out.push_back(P.substr(T.Root().size() + 1));
    std::sort(Out.begin(), Out.end());
    return Out;
  };
  for (int Threads : {1, 4}) {
    EXPECT_EQ(Run("UTF-8", "IRQF_SHARED OR err", true, Threads), (V{"guillemets.txt", "tilde.txt"}));
    EXPECT_EQ(Run("Latin-1", "IRQF_SHARED OR err", true, Threads), V{});
    EXPECT_EQ(Run("UTF-8", "\"\xC3\xA4rger\"", false, Threads), V{"upper.txt"});
    EXPECT_EQ(Run("Latin-1", "\"\xC3\xA4rger\"", false, Threads), V{});
  }
  TQVXSearchFileGrep G(nullptr);
  G.SetName("G");
  EXPECT_EQ(ComponentToFormText(&G).find("TextModel"), std::string::npos);
  EXPECT_THROW(G.SetTextModel("nosuch"), EConvertError);
  EXPECT_EQ(G.TextModel(), "UTF-8");
  G.SetTextModel("KOI8-R");
  TQVXSearchFileGrep Back(nullptr);
  ComponentFromFormText(ComponentToFormText(&G), &Back);
  EXPECT_EQ(Back.TextModel(), "KOI8-R");
}

}  // namespace
