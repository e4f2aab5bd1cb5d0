/*
 * Covers the small building blocks under the form streaming: memory and file streams, string
 * lists, component ownership and upper-casing. The stream tests write, move the position and read
 * back, as reads and writes share one position. The ownership test counts destructor calls to show
 * who deletes what.
 */
#include <qvx/platform/Component.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FileStream.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>
#include <qvx/platform/UpperCase.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace qvx;

TEST(MemoryStream, ReadWriteSeekClear) {
  TMemoryStream S;
  EXPECT_EQ(S.Write("hello", 5), 5);
  EXPECT_EQ(S.Size(), 5);
  S.SetPosition(1);
  char B[8] = {};
  // Four bytes remain after position 1, so a request for eight is cut short. At the end Read
  // answers 0 and raises nothing.
  EXPECT_EQ(S.Read(B, 8), 4);
  EXPECT_STREQ(B, "ello");
  EXPECT_EQ(S.Read(B, 1), 0);
  S.Seek(-2, TSeekOrigin::soEnd);
  // Starts at 5 - 2 = 3, overwrites "lo" and grows the stream to ten bytes.
  S.Write("LOWORLD", 7);
  EXPECT_EQ(S.DataString(), "helLOWORLD");
  S.Clear();
  EXPECT_EQ(S.Size(), 0);
  EXPECT_EQ(S.Position(), 0);
}

TEST(FileStream, BufferedReadsAndWritesAgree) {
  std::string Path = (std::filesystem::temp_directory_path() / "qvx_filestream_test.bin").string();
  std::string Data;
  for (int I = 0; I < 200000; ++I) Data += static_cast<char>(I * 7);
  {
    // The inner block closes the file, so that everything is written before it is opened again for
    // reading.
    TFileStream F(Path, fmCreate);
    for (size_t I = 0; I < Data.size(); I += 1000)
      F.WriteBuffer(Data.data() + I, std::min<size_t>(1000, Data.size() - I));
    EXPECT_EQ(F.Size(), static_cast<int64_t>(Data.size()));
  }
  TFileStream F(Path, fmOpenRead);
  std::string Back;
  char C;
  while (F.Read(&C, 1) == 1) Back += C;
  EXPECT_EQ(Back, Data);
  // The two bytes lie on either side of the 64 KiB mark, at 65535 and 65536.
  F.SetPosition(65535);
  char Two[2];
  F.ReadBuffer(Two, 2);
  EXPECT_EQ(Two[0], Data[65535]);
  EXPECT_EQ(Two[1], Data[65536]);
  std::remove(Path.c_str());
  EXPECT_THROW(TFileStream("/nonexistent/dir/file", fmOpenRead), EFOpenError);
}

TEST(StringList, TextSplitsAndJoinsLines) {
  TStringList L;
  L.SetText("a\nb\r\nc\rd");
  EXPECT_EQ(L.ToVector(), (std::vector<std::string>{"a", "b", "c", "d"}));
  // LF, CR LF and a lone CR all separate lines on input. On output each line ends in LF, the last
  // one too, although the input had none there.
  EXPECT_EQ(L.Text(), "a\nb\nc\nd\n");
  EXPECT_THROW(L.Get(4), EListError);
  TStringList M;
  M.Assign(&L);
  EXPECT_EQ(M.Count(), 4);
  TPersistent Other;
  EXPECT_THROW(M.Assign(&Other), EConvertError);
}

TEST(Component, OwnerDestroysWhatItOwns) {
  struct Probe : TComponent {
    Probe(TComponent* Owner, int* Count) : TComponent(Owner), Counter(Count) {}
    ~Probe() override { ++*Counter; }
    int* Counter;
  };
  int Destroyed = 0;
  auto* Owner = new TComponent(nullptr);
  // The pointer is not kept, because the owner deletes the probe.
  new Probe(Owner, &Destroyed);
  auto* Second = new Probe(Owner, &Destroyed);
  EXPECT_EQ(Owner->ComponentCount(), 2);
  delete Second;  // leaves the owner's list
  EXPECT_EQ(Owner->ComponentCount(), 1);
  delete Owner;
  EXPECT_EQ(Destroyed, 2);
}

TEST(UpperCase, CutsAtNulAndMapsAsciiLetters) {
  // The explicit length puts the zero byte inside the string; without it the string would already
  // end at "ab".
  EXPECT_EQ(LocaleUpperCase(std::string("ab\0cd", 5)), "AB");
  EXPECT_EQ(LocaleUpperCase("a-z_09"), "A-Z_09");
  EXPECT_EQ(LocaleUpperCase(""), "");
}
