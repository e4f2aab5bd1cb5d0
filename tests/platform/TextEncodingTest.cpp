#include <qvx/platform/TextEncoding.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/IconvText.h"

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Utf8.h>

namespace qvx {
namespace {

using qvx::testing::Encoded;

using namespace std::string_literals;

using K = TQVXKTEncodingKind;

const std::string kRussian =
    "Съешь же ещё этих мягких французских булок, да выпей чаю. Широкая электрификация южных губерний даст мощный "
    "толчок подъёму сельского хозяйства.\n";
const std::string kJapanese = "いろはにほへとちりぬるを わかよたれそつねならむ 日本語の文章を検索します。\n";
const std::string kChinese = "我能吞下玻璃而不伤身体。中文全文检索的测试文本，包含常用汉字。\n";
const std::string kGerman = "Ärger über die Größe der Straße, déjà vu.\n";

std::string TextOf(const TQVXKTDecodedText& D) { return std::string(D.Data(), static_cast<size_t>(D.Size())); }

TEST(TextEncoding, SettingsAreCheckedAndANameThatIsNoneIsRefusedByName) {
  for (const char* Good : {"", "none", "auto", "AUTO", "utf-8", "latin1", "Latin-1", "windows-1252", "koi8-r",
                           "shift_jis", "gb18030", "utf-16le", "UTF-16BE"})
    EXPECT_NO_THROW(QVXKTCheckEncoding(Good)) << Good;
  try {
    QVXKTCheckEncoding("nosuch");
    FAIL() << "nosuch was taken";
  } catch (const EConvertError& E) {
    EXPECT_NE(std::string(E.what()).find("\"nosuch\""), std::string::npos) << E.what();
  }
}

// The mark wins over any setting but "none"; without one the setting
// decides; "auto" takes valid UTF-8 as it is and asks the detector else.
TEST(TextEncoding, TheChoiceFollowsTheMarkThenTheSetting) {
  const std::string Le = "\xFF\xFEh\0i\0"s, Be = "\xFE\xFF\0h\0i"s, U8 = "\xEF\xBB\xBFhi", Plain = "h\xC3\xA9 there";
  struct Case {
    std::string Head, Setting;
    K Kind;
    std::string Name;
    size_t Skip;
  };
  const std::vector<Case> Cases = {
      {Le, "", K::Utf16LE, "UTF-16LE", 2},
      {Be, "", K::Utf16BE, "UTF-16BE", 2},
      {U8, "", K::Utf8Bom, "UTF-8-BOM", 3},
      {Le, "latin1", K::Utf16LE, "UTF-16LE", 2},
      {U8, "shift_jis", K::Utf8Bom, "UTF-8-BOM", 3},
      {Be, "auto", K::Utf16BE, "UTF-16BE", 2},
      {Le, "none", K::Raw, "", 0},
      {Plain, "", K::Raw, "UTF-8", 0},
      {Plain, "auto", K::Raw, "UTF-8", 0},
      {Plain, "utf8", K::Raw, "UTF-8", 0},
      {Plain, "latin1", K::Latin1, "ISO-8859-1", 0},
      {Plain, "utf-16le", K::Utf16LE, "UTF-16LE", 0},
      {Plain, "koi8-r", K::Iconv, "koi8-r", 0},
      {Encoded(kRussian, "KOI8-R"), "auto", K::Iconv, "KOI8-R", 0},
  };
  for (const Case& C : Cases) {
    const TQVXKTEncodingChoice Got = QVXKTChooseEncoding(C.Head.data(), C.Head.size(), C.Setting);
    EXPECT_EQ(Got.Kind, C.Kind) << C.Setting << " " << C.Name;
    EXPECT_EQ(Got.Name, C.Name) << C.Setting;
    EXPECT_EQ(Got.Skip, C.Skip) << C.Setting << " " << C.Name;
  }
  // A head cut inside a character is still UTF-8; a whole text that ends so is not.
  std::string Head(QVXKTEncodingHead - 1, 'a');
  Head += "\xC3";
  EXPECT_EQ(QVXKTChooseEncoding(Head.data(), Head.size(), "auto").Name, "UTF-8");
  EXPECT_EQ(QVXKTChooseEncoding(Head.data(), Head.size() - 1 + 1, "auto").Kind, K::Raw);
  const std::string Short = "ab\xC3";
  EXPECT_NE(QVXKTChooseEncoding(Short.data(), Short.size(), "auto").Kind, K::Raw);
}

// Each encoding decodes to the UTF-8 original, and every character's text
// offset maps to where iconv put that character in the source, across
// many checkpoints.
TEST(TextEncoding, DecodedTextAndOffsetsMatchTheOriginal) {
  struct Case {
    std::string Text;
    const char* Label;
  };
  const std::vector<Case> Cases = {{kGerman, "latin1"},           {kRussian, "koi8-r"},
                                   {kJapanese, "shift_jis"},      {kChinese, "gb18030"},
                                   {kGerman + "😀\n", "utf-16le"}, {kChinese + "😀", "utf-16be"},
                                   {kGerman, "windows-1252"},     {kJapanese, "ISO-2022-JP"}};
  for (const Case& C : Cases) {
    std::string Original;
    while (Original.size() < 40000) Original += C.Text;
    const std::string Source = Encoded(Original, C.Label);
    const TQVXKTDecodedText Decoded(Source.data(), Source.size(), QVXKTChooseEncoding("", 0, C.Label));
    ASSERT_EQ(TextOf(Decoded), Original) << C.Label;
    EXPECT_TRUE(Decoded.Mapped());
    // Spot checks, each character's start against its prefix encoded (a
    // set with shift states puts its shifts between the two).
    if (std::string(C.Label) == "ISO-2022-JP") {
      // There the way back goes on from the last offset asked for, and
      // must land where a way back from the start lands.
      std::vector<int64_t> Ascending, Descending;
      for (size_t At = 0; At < Original.size(); At += 4999)
        Ascending.push_back(Decoded.SourceOffset(static_cast<int64_t>(QVXKTUtf8CharStart(Original, At))));
      for (size_t I = Ascending.size(); I-- > 0;)
        Descending.insert(Descending.begin(),
                          Decoded.SourceOffset(static_cast<int64_t>(QVXKTUtf8CharStart(Original, I * 4999))));
      EXPECT_EQ(Ascending, Descending);
      continue;
    }
    for (size_t At = 0; At < Original.size(); At += 997) {
      const size_t Start = QVXKTUtf8CharStart(Original, At);
      const int64_t Expected = static_cast<int64_t>(Encoded(Original.substr(0, Start), C.Label).size());
      EXPECT_EQ(Decoded.SourceOffset(static_cast<int64_t>(At)), Expected) << C.Label << " at " << At;
    }
    EXPECT_EQ(Decoded.SourceOffset(Decoded.Size()), static_cast<int64_t>(Source.size())) << C.Label;
  }
}

// What is no character becomes U+FFFD and the rest is decoded; offsets
// after it still hold.
TEST(TextEncoding, BrokenSequencesGiveReplacementsAndTheRestIsDecoded) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string Source, Label, Text;
  };
  const std::vector<Case> Cases = {
      {"a\0b\0c"s, "utf-16le", "ab" + R},                         // odd length
      {"a\0\x00\xD8z\0"s, "utf-16le", "a" + R + "z"},             // high surrogate, no low one
      {"a\0\x00\xDCz\0"s, "utf-16le", "a" + R + "z"},             // low surrogate alone
      {"\0a\xD8\x00"s, "utf-16be", "a" + R},                      // high surrogate at the end
      {"\x82\xA0\x82 \x82\xA2"s, "shift_jis", "あ" + R + " い"},  // a lead byte without its trail
      {"ab\x81"s, "gb18030", "ab" + R},                           // cut at the end
  };
  for (const Case& C : Cases) {
    const TQVXKTDecodedText D(C.Source.data(), C.Source.size(), QVXKTChooseEncoding("", 0, C.Label));
    EXPECT_EQ(TextOf(D), C.Text) << C.Label;
    EXPECT_EQ(D.SourceOffset(D.Size()), static_cast<int64_t>(C.Source.size())) << C.Label;
  }
  const std::string Le = "a\0\x00\xD8z\0"s;
  const TQVXKTDecodedText D(Le.data(), Le.size(), QVXKTChooseEncoding("", 0, "utf-16le"));
  EXPECT_EQ(D.SourceOffset(1), 2);  // the replacement
  EXPECT_EQ(D.SourceOffset(4), 4);  // z
}

// Any bytes at all decode, in every encoding, to valid UTF-8, and the map
// takes each character's start to a source offset that never falls back
// and stays inside the source.
TEST(TextEncoding, AnyBytesDecodeAndMapInOrder) {
  std::mt19937 Rng(7);
  for (const char* Label : {"utf-16le", "utf-16be", "latin1", "koi8-r", "shift_jis", "gb18030", "ISO-2022-JP"})
    for (int Round = 0; Round < 20; ++Round) {
      // A set with shift states maps from its start each time: kept short.
      std::string Source(Rng() % (std::string(Label) == "ISO-2022-JP" ? 2000 : 20000), '\0');
      for (char& C : Source) C = static_cast<char>(Rng() % 4 == 0 ? Rng() % 256 : 0x20 + Rng() % 0x60);
      const TQVXKTDecodedText D(Source.data(), Source.size(), QVXKTChooseEncoding("", 0, Label));
      const std::string Text = TextOf(D);
      ASSERT_TRUE(QVXKTIsValidUtf8(Text)) << Label << " round " << Round;
      int64_t Last = 0;
      for (size_t At = 0; At < Text.size(); At += 1 + Rng() % 61) {
        const int64_t Offset = D.SourceOffset(static_cast<int64_t>(QVXKTUtf8CharStart(Text, At)));
        ASSERT_GE(Offset, Last) << Label << " at " << At;
        ASSERT_LE(Offset, static_cast<int64_t>(Source.size())) << Label;
        Last = Offset;
      }
    }
}

// A mark is no part of the text; UTF-8 with a mark is not copied.
TEST(TextEncoding, TheMarkIsLeftOut) {
  const std::string U8 = "\xEF\xBB\xBFhi";
  const TQVXKTDecodedText D(U8.data(), U8.size(), QVXKTChooseEncoding(U8.data(), U8.size(), ""));
  EXPECT_EQ(TextOf(D), "hi");
  EXPECT_EQ(D.Data(), U8.data() + 3);
  EXPECT_EQ(D.SourceOffset(1), 4);
  const std::string Le = "\xFF\xFEh\0i\0"s;
  const TQVXKTDecodedText L(Le.data(), Le.size(), QVXKTChooseEncoding(Le.data(), Le.size(), ""));
  EXPECT_EQ(TextOf(L), "hi");
  EXPECT_EQ(L.SourceOffset(0), 2);
  EXPECT_EQ(L.SourceOffset(1), 4);
}

}  // namespace
}  // namespace qvx
