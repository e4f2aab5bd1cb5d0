// Input through a descriptor: a regular file searched where it lies,
// anything else copied to a file without a name, and a copy that cannot be
// made in full refused rather than searched.
#include <qvx/platform/InputCopy.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <qvx/platform/Application.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/Exceptions.h>

#include "support/TempTree.h"

namespace qvx {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(TStream& Stream) {
  std::string Text(static_cast<size_t>(Stream.Size()), '\0');
  Stream.SetPosition(0);
  Text.resize(static_cast<size_t>(Stream.Read(Text.data(), static_cast<int64_t>(Text.size()))));
  return Text;
}

// What the descriptor under a stream is: its path, " (deleted)" once unlinked.
std::string WhereItLies(TStream& Stream) {
  const int Fd = dynamic_cast<TDescriptorStream&>(Stream).Handle();
  return fs::read_symlink("/proc/self/fd/" + std::to_string(Fd)).string();
}

class InputTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (int Fd : FOpen) ::close(Fd);
  }

  int OpenFile(const std::string& Text) {
    const fs::path Path = FFolder / "input";
    std::ofstream(Path, std::ios::binary) << Text;
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(Fd, 0);
    fs::remove(Path);
    FOpen.push_back(Fd);
    return Fd;
  }

  // A pipe whose writer, on a thread of its own, sends Text and closes.
  int OpenPipe(std::string Text) {
    int Ends[2];
    EXPECT_EQ(::pipe2(Ends, O_CLOEXEC), 0);
    FOpen.push_back(Ends[0]);
    FWriter = std::jthread([Fd = Ends[1], Text = std::move(Text)] {
      for (size_t Done = 0; Done < Text.size();) {
        const ssize_t N = ::write(Fd, Text.data() + Done, Text.size() - Done);
        if (N <= 0) break;
        Done += static_cast<size_t>(N);
      }
      ::close(Fd);
    });
    return Ends[0];
  }

  testing::TTempTree FTree{"qvx-input-"};
  const fs::path FFolder{FTree.Root()};
  std::vector<int> FOpen;
  std::jthread FWriter;
};

TEST_F(InputTest, ARegularFileIsSearchedWhereItLies) {
  const int Fd = OpenFile("the fox and the dog");
  auto Stream = QVXKTOpenInput(Fd, "standard input");
  EXPECT_EQ(dynamic_cast<TDescriptorStream&>(*Stream).Handle(), Fd);
  // Left where reading all of it would have left it.
  EXPECT_EQ(::lseek(Fd, 0, SEEK_CUR), 19);
  EXPECT_EQ(ReadAll(*Stream), "the fox and the dog");
}

// Copied: what the offset has not passed yet, and what reports no size.
TEST_F(InputTest, AFileReadPartWayOrWithoutASizeIsCopied) {
  ::setenv("TMPDIR", FFolder.c_str(), 1);
  const int Fd = OpenFile("the fox and the dog");
  ASSERT_EQ(::lseek(Fd, 4, SEEK_SET), 4);
  auto Rest = QVXKTOpenInput(Fd, "standard input");
  EXPECT_EQ(ReadAll(*Rest), "fox and the dog");
  EXPECT_EQ(ReadAll(*Rest), "fox and the dog");

  const int Status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Status, 0);
  FOpen.push_back(Status);
  auto Proc = QVXKTOpenInput(Status, "standard input");
  EXPECT_EQ(ReadAll(*Proc).rfind("Name:", 0), 0u);
  ::unsetenv("TMPDIR");
}

// More than one read of the copy's buffer and of the pipe's, and the copy
// read again from its start, as a search reads it once for every term.
TEST_F(InputTest, APipeIsCopiedToAFileWithoutANameAndReadAgain) {
  const std::string Text = "START " + std::string(3 << 20, '.') + " END";
  for (const bool Anonymous : {true, false}) {
    SCOPED_TRACE(Anonymous ? "O_TMPFILE" : "named, then unlinked");
    auto Stream = QVXKTCopyInput(OpenPipe(Text), "standard input", FFolder.string(), Anonymous);
    EXPECT_EQ(Stream->Size(), static_cast<int64_t>(Text.size()));
    const std::string Where = WhereItLies(*Stream);
    EXPECT_EQ(Where.rfind(FFolder.string() + "/", 0), 0u) << Where;
    EXPECT_TRUE(Where.ends_with(" (deleted)")) << Where;
    EXPECT_TRUE(fs::is_empty(FFolder));
    EXPECT_EQ(ReadAll(*Stream), Text);
    EXPECT_EQ(ReadAll(*Stream), Text);
    FWriter.join();
  }
  ::setenv("TMPDIR", FFolder.c_str(), 1);
  auto Stream = QVXKTOpenInput(OpenPipe("a pipe"), "standard input");
  EXPECT_EQ(WhereItLies(*Stream).rfind(FFolder.string() + "/", 0), 0u);
  EXPECT_EQ(ReadAll(*Stream), "a pipe");
  ::unsetenv("TMPDIR");
}

// A pipe that never ends, nor even writes, still lets a cancelled search
// end the copy: its pump hook's exception comes out of it.
TEST_F(InputTest, ACopyOfAnIdlePipeEndsWhenThePumpHookRaises) {
  int Ends[2];
  ASSERT_EQ(::pipe(Ends), 0);
  FOpen.push_back(Ends[0]);
  FOpen.push_back(Ends[1]);
  struct TCancelled {};
  int Pumps = 0;
  const auto Previous = Application().SetThreadPumpHook([&Pumps] {
    if (++Pumps == 3) throw TCancelled{};
  });
  EXPECT_THROW(QVXKTCopyInput(Ends[0], "standard input", FFolder.string()), TCancelled);
  Application().SetThreadPumpHook(Previous);
  EXPECT_EQ(Pumps, 3);
}

// A copy cut short would give a wrong answer; it gives the reason instead.
TEST_F(InputTest, ACopyThatCannotBeMadeInFullIsAnError) {
  const int Fd = OpenFile(std::string(1 << 20, 'x'));
  ASSERT_EQ(::lseek(Fd, 1, SEEK_SET), 1);
  struct rlimit Saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved), 0);
  struct rlimit Small = Saved;
  Small.rlim_cur = 64 << 10;
  const auto PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
  std::string Message;
  try {
    QVXKTCopyInput(Fd, "standard input", FFolder.string());
  } catch (const EInOutError& E) {
    Message = E.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &Saved);
  std::signal(SIGXFSZ, PreviousHandler);
  EXPECT_EQ(Message, "cannot copy standard input to a temporary file in " + FFolder.string() + ": File too large");

  for (const bool Anonymous : {true, false}) {
    try {
      QVXKTCopyInput(Fd, "standard input", (FFolder / "missing").string(), Anonymous);
      ADD_FAILURE() << "no error for a missing folder";
    } catch (const EInOutError& E) {
      EXPECT_EQ(std::string(E.what()), "cannot make a temporary file in " + (FFolder / "missing").string() +
                                           " to hold standard input: No such file or directory");
    }
  }
}

}  // namespace
}  // namespace qvx
