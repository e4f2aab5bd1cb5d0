#include <qvx/platform/AtomicFile.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
  // The mask drops the file type bits of st_mode and keeps the permissions with set-uid, set-gid
  // and sticky.
  return St.st_mode & 07777;
}

TEST(AtomicFile, CreatesOrReplacesAndKeepsTheOldPermissions) {
  TTempTree T;
  const std::string P = T.Path("saved.txt");
  QVXKTWriteFileAtomically(P, "first");
  EXPECT_EQ(Contents(P), "first");
  // umask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  EXPECT_EQ(ModeOf(P), 0666 & ~Mask);

  ::chmod(P.c_str(), 0640);
  // The explicit length 17 (6 + 1 + 10) carries the text past its NUL, where a plain literal would
  // end.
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

// Makes a unix socket at Path, as a server would leave it.
void Socket(const std::string& Path) {
  const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(Fd, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  ASSERT_LT(Path.size(), sizeof Address.sun_path);
  Path.copy(Address.sun_path, Path.size());
  ASSERT_EQ(::bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0);
  ::close(Fd);
}

// A rename would put a plain file where a FIFO, a socket or a device is:
// each is refused with words naming it, before anything is made, and stays
// what it was.
TEST(AtomicFile, WhatIsNotARegularFileIsRefusedUntouched) {
  TTempTree T("qvx_");
  T.Fifo("fifo");
  Socket(T.Path("sock"));
  T.Dir("dir");
  T.File("dir/inside", "kept");
  T.Link("fifo", "to-fifo");
  T.Link("dir", "to-dir");
  T.Link("loop-a", "loop-b");
  T.Link("loop-b", "loop-a");
  T.Link("to-fifo", "to-to-fifo");
  struct Case {
    std::string Path;
    const char* Kind;
  };
  const std::vector<Case> Cases = {
      {T.Path("fifo"), "a FIFO"},
      {T.Path("sock"), "a socket"},
      {T.Path("dir"), "a directory"},
      {T.Path("to-fifo"), "a symbolic link to a FIFO"},
      {T.Path("to-to-fifo"), "a symbolic link to a FIFO"},
      {T.Path("to-dir"), "a symbolic link to a directory"},
      {T.Path("loop-a"), "a symbolic link loop"},
  };
  // A real device is only looked at: should the refusal ever fail, a test
  // run as root would replace it.
  EXPECT_EQ(QVXKTNotARegularFile("/dev/null"), "a character device");
  const size_t Entries = EntriesIn(T.Root());
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Path);
    struct stat Before {};
    ASSERT_EQ(::lstat(C.Path.c_str(), &Before), 0);
    EXPECT_EQ(QVXKTNotARegularFile(C.Path), C.Kind);
    try {
      QVXKTWriteFileAtomically(C.Path, "x");
      ADD_FAILURE() << "no error";
    } catch (const EFileWriteError& E) {
      const std::string Why = std::string("is ") + C.Kind + ", not a regular file; nothing was written";
      EXPECT_EQ(std::string(E.what()), "Cannot write file \"" + C.Path + "\". It " + Why);
      EXPECT_EQ(E.Reason(), Why);
      EXPECT_EQ(E.Path(), C.Path);
      EXPECT_EQ(E.Errno(), 0);
    }
    struct stat After {};
    ASSERT_EQ(::lstat(C.Path.c_str(), &After), 0);
    EXPECT_EQ(After.st_ino, Before.st_ino);
    EXPECT_EQ(After.st_mode, Before.st_mode);
  }
  EXPECT_EQ(EntriesIn(T.Root()), Entries);  // no temporary file left
  EXPECT_EQ(EntriesIn(T.Path("dir")), 1u);
  EXPECT_EQ(Contents(T.Path("dir/inside")), "kept");
}

// Nothing there, a regular file, and a link to either are what may be
// written; a link that names nothing yet makes the file it names.
TEST(AtomicFile, ARegularFileOrNothingMayBeWritten) {
  TTempTree T;
  T.File("file", "old");
  T.Link("file", "to-file");
  T.Link("later", "to-later");
  for (const char* Name : {"file", "to-file", "to-later", "missing"}) EXPECT_EQ(QVXKTNotARegularFile(T.Path(Name)), "");
  QVXKTWriteFileAtomically(T.Path("to-later"), "made");
  EXPECT_TRUE(std::filesystem::is_symlink(T.Path("to-later")));
  EXPECT_EQ(Contents(T.Path("later")), "made");
  // Along a chain of links that ends in nothing, no link is replaced.
  T.Link("sub/last", "first");
  T.Link("../end", "sub/last");
  QVXKTWriteFileAtomically(T.Path("first"), "at the end");
  EXPECT_TRUE(std::filesystem::is_symlink(T.Path("first")));
  EXPECT_TRUE(std::filesystem::is_symlink(T.Path("sub/last")));
  EXPECT_EQ(Contents(T.Path("end")), "at the end");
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
