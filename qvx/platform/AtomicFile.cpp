#include <qvx/platform/AtomicFile.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvx {

namespace {

// The file a write to Path lands in: Path itself, or what a symbolic link
// there points to (which may not exist yet).
std::string Target(const std::string& Path) {
  char Resolved[PATH_MAX];
  struct stat St {};
  if (::lstat(Path.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) return Path;
  if (::realpath(Path.c_str(), Resolved) != nullptr) return Resolved;
  // A dangling link: the text at the end of its chain names the file to
  // create (a link in the middle is followed, never replaced).
  std::string File = Path;
  for (int Hops = 0; Hops < 40 && ::lstat(File.c_str(), &St) == 0 && S_ISLNK(St.st_mode); ++Hops) {
    const ssize_t N = ::readlink(File.c_str(), Resolved, sizeof Resolved - 1);
    if (N <= 0) break;
    const std::string Link(Resolved, static_cast<size_t>(N));
    const auto Slash = File.rfind('/');
    File = Link.front() == '/' || Slash == std::string::npos ? Link : File.substr(0, Slash + 1) + Link;
  }
  return File;
}

const char* KindOf(mode_t Mode) {
  if (S_ISFIFO(Mode)) return "a FIFO";
  if (S_ISCHR(Mode)) return "a character device";
  if (S_ISBLK(Mode)) return "a block device";
  if (S_ISSOCK(Mode)) return "a socket";
  if (S_ISDIR(Mode)) return "a directory";
  return "a special file";
}

mode_t NewFileMode() {
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  return 0666 & ~Mask;
}

[[noreturn]] void Fail(const std::string& Path, const char* Doing, int Error) {
  throw EFileWriteError("Cannot " + std::string(Doing) + " \"" + Path + "\". " + std::strerror(Error), Path, Error,
                        std::strerror(Error));
}

// Refuses, untouched, whatever at Path is not a regular file; the message
// names Shown, the path as the caller gave it.
void RequireRegular(const std::string& Path, const std::string& Shown) {
  const std::string Kind = QVXKTNotARegularFile(Path);
  if (Kind.empty()) return;
  const std::string What = Kind + ", not a regular file; nothing was written";
  throw EFileWriteError("Cannot write file \"" + Shown + "\". It is " + What, Shown, 0, "is " + What);
}

}  // namespace

std::string QVXKTNotARegularFile(const std::string& Path) {
  struct stat St {};
  if (::lstat(Path.c_str(), &St) != 0) return "";
  if (S_ISREG(St.st_mode)) return "";
  if (!S_ISLNK(St.st_mode)) return KindOf(St.st_mode);
  if (::stat(Path.c_str(), &St) != 0) return errno == ELOOP ? "a symbolic link loop" : "";
  if (S_ISREG(St.st_mode)) return "";
  return std::string("a symbolic link to ") + KindOf(St.st_mode);
}

void QVXKTWriteFileAtomically(const std::string& Path, std::string_view Data) {
  RequireRegular(Path, Path);
  const std::string File = Target(Path);
  const auto Slash = File.rfind('/');
  const std::string Dir = Slash == std::string::npos ? "" : File.substr(0, Slash + 1);
  const std::string Name = Slash == std::string::npos ? File : File.substr(Slash + 1);
  std::string Temp = Dir + "." + Name + ".XXXXXX";
  std::vector<char> Pattern(Temp.begin(), Temp.end());
  Pattern.push_back('\0');
  const int Fd = ::mkstemp(Pattern.data());
  if (Fd < 0) Fail(Path, "create file", errno);
  Temp.assign(Pattern.data());

  auto Abandon = [&](const char* Doing, int Error) {
    ::close(Fd);
    ::unlink(Temp.c_str());
    Fail(Path, Doing, Error);
  };
  struct stat Old {};
  const mode_t Mode = ::stat(File.c_str(), &Old) == 0 ? (Old.st_mode & 07777) : NewFileMode();
  if (::fchmod(Fd, Mode) != 0) Abandon("write file", errno);
  for (size_t Done = 0; Done < Data.size();) {
    const ssize_t N = ::write(Fd, Data.data() + Done, Data.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) Abandon("write file", errno);
    Done += static_cast<size_t>(N);
  }
  if (::fsync(Fd) != 0) Abandon("write file", errno);
  if (::close(Fd) != 0) {
    const int Error = errno;
    ::unlink(Temp.c_str());
    Fail(Path, "write file", Error);
  }
  // Looked at again at the last moment: a FIFO or a device made there
  // while the bytes were written is not replaced either.
  try {
    RequireRegular(File, Path);
  } catch (const EFileWriteError&) {
    ::unlink(Temp.c_str());
    throw;
  }
  if (::rename(Temp.c_str(), File.c_str()) != 0) {
    const int Error = errno;
    ::unlink(Temp.c_str());
    Fail(Path, "write file", Error);
  }
  // The rename itself reaches the disk with the directory.
  const int DirFd = ::open(Dir.empty() ? "." : Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirFd >= 0) {
    ::fsync(DirFd);
    ::close(DirFd);
  }
}

}  // namespace qvx
