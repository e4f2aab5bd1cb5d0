// The executor over real files read through TDescriptorStream, which serves
// small reads (the whole-word checks) from a buffer of its own and hands
// large ones (the block-wise searches) to pread: the answers and every
// detail item must be those of the same bytes in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"

using namespace qvx;
using qvx::testing::RandomText;
using qvx::testing::TPostfix;

namespace {

class TTempFile {
public:
  explicit TTempFile(const std::string& Bytes) {
    char Name[] = "/tmp/qvx_engine_test_XXXXXX";
    const int Fd = mkstemp(Name);
    FPath = Name;
    if (Fd >= 0) {
      const bool Whole = write(Fd, Bytes.data(), Bytes.size()) == static_cast<ssize_t>(Bytes.size());
      close(Fd);
      EXPECT_TRUE(Whole);
    }
  }
  ~TTempFile() { std::remove(FPath.c_str()); }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

TEST(FileSearchStreamTest, DescriptorStreamGivesTheMemoryDetail) {
  std::mt19937 Rng(8086);
  const char* Codes[] = {"CAT", "CAT DOG NEAR", "CA* D?G AND", "CAT NOT DOG OR", "*AT"};
  for (int Round = 0; Round < 6; ++Round) {
    // Words and separators, with texts from a few bytes to past the
    // buffer and several of the largest blocks.
    std::string Text = RandomText(Rng, "CATDOG  .\n", Round < 2 ? 50 + Rng() % 500 : 200000 + Rng() % 700000);
    for (int K = 0; K < 50; ++K) Text.replace(Rng() % (Text.size() - 4), 4, K % 2 ? " CAT" : "DOG ");
    TTempFile File(Text);
    for (const char* C : Codes) {
      for (bool WholeWords : {false, true}) {
        TPostfix Code(C);
        TQVXRefineExecuter InMemory, FromFile;
        InMemory.WholeWordsOnly = FromFile.WholeWordsOnly = WholeWords;
        TMemoryStream Memory(Text);
        const bool Expected = InMemory.ExecuteCodeByStream(Code, Memory);
        TDescriptorStream Stream(open(File.Path().c_str(), O_RDONLY), true, File.Path());
        ASSERT_EQ(FromFile.ExecuteCodeByStream(Code, Stream), Expected) << C << " whole words " << WholeWords;
        ASSERT_EQ(FromFile.Detail, InMemory.Detail) << C << " whole words " << WholeWords;
        ASSERT_EQ(Stream.Position(), Memory.Position()) << C << " whole words " << WholeWords;
      }
    }
  }
}

}  // namespace
