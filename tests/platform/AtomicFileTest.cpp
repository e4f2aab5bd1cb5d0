#include <qvx/platform/AtomicFile.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <qvx/platform/Exceptions.h>

#include "support/TempTree.h"

namespace qvx {
namespace {

using qvx::testing::TTempTree;

std::string Contents(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

size_t EntriesIn(const std::string& Dir) {
  size_t N = 0;
  for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(Dir)) ++N;
  return N;
}

mode_t ModeOf(const std::string& Path) {
  struct stat St {};
  ::stat(Path.c_str(), &St);
  return St.st_mode & 07777;
}

TEST(AtomicFile, CreatesOrReplacesAndKeepsTheOldPermissions) {
  TTempTree T;
  const std::string P = T.Path("saved.txt");
  QVXKTWriteFileAtomically(P, "first");
  EXPECT_EQ(Contents(P), "first");
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  EXPECT_EQ(ModeOf(P), 0666 & ~Mask);

  ::chmod(P.c_str(), 0640);
  QVXKTWriteFileAtomically(P, std::string("second\0with a NUL", 17));
  EXPECT_EQ(Contents(P), std::string("second\0with a NUL", 17));
  EXPECT_EQ(ModeOf(P), 0640u);
  EXPECT_EQ(EntriesIn(T.Root()), 1u);  // no temporary file left
}

TEST(AtomicFile, ALinkStaysAndWhatItNamesIsReplaced) {
  TTempTree T;
  T.File("real/target.txt", "old");
  T.Link("real/target.txt", "link.txt");
  QVXKTWriteFileAtomically(T.Path("link.txt"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(T.Path("link.txt")));
  EXPECT_EQ(Contents(T.Path("real/target.txt")), "new");
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileWhole) {
  TTempTree T;
  const std::string P = T.File("saved.txt", "the old search");
  // A file size limit stands for a full disk: the write fails part way.
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit Limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    try {
      QVXKTWriteFileAtomically(P, std::string(100000, 'x'));
    } catch (const EFileWriteError& E) {
      const bool Says = std::string(E.what()) == "Cannot write file \"" + P + "\". File too large" && E.Path() == P &&
                        E.Errno() == EFBIG;
      ::_exit(Says ? 0 : 2);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(1);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: no error, 2: another message, 3: another exception";
  EXPECT_EQ(Contents(P), "the old search");
  EXPECT_EQ(EntriesIn(T.Root()), 1u);
}

TEST(AtomicFile, ANewFileInAMissingDirectoryCannotBeCreated) {
  TTempTree T;
  const std::string P = T.Path("no/such/dir/f");
  try {
    QVXKTWriteFileAtomically(P, "x");
    ADD_FAILURE() << "no error";
  } catch (const EFileWriteError& E) {
    EXPECT_EQ(std::string(E.what()), "Cannot create file \"" + P + "\". No such file or directory");
    EXPECT_EQ(E.Errno(), ENOENT);
  }
}

}  // namespace
}  // namespace qvx
