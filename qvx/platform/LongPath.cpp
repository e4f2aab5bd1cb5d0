#include <qvx/platform/LongPath.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace qvx {

namespace {

// The directory the last long path of this thread was in, held open: a walk
// goes from a directory to the one inside it, so the next long path is
// mostly this one and a name more, and opening it costs one step instead of
// the whole way down again. One descriptor a thread, whatever the depth.
struct THeldDirectory {
  std::string Path;  // with its trailing "/"
  int Fd = -1;
  ~THeldDirectory() {
    if (Fd >= 0) ::close(Fd);
  }
  void Hold(std::string Dir, int DirFd) {
    if (Fd >= 0) ::close(Fd);
    Path = std::move(Dir);
    Fd = DirFd;
  }
};

thread_local THeldDirectory Held;

// Opens the directory Dir (with its trailing "/") from Base, in which
// Dir[From...] is relative, a stretch shorter than PATH_MAX at a time; the
// descriptor, or -1 and errno.
int OpenStretches(const std::string& Dir, int Base, size_t From) {
  int Fd = Base;
  while (From < Dir.size()) {
    size_t Cut = Dir.size() - 1;
    if (Cut - From >= PATH_MAX - 1) {
      Cut = Dir.rfind('/', From + PATH_MAX - 2);
      if (Cut == std::string::npos || Cut < From) {
        // No "/" within reach: a single name longer than any the system has.
        if (Fd != Base) ::close(Fd);
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    const std::string Stretch = Dir.substr(From, Cut - From + 1);
    const int Next = ::openat(Fd, Stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int Errno = errno;
    if (Fd != Base) ::close(Fd);
    if (Next < 0) {
      errno = Errno;
      return -1;
    }
    Fd = Next;
    From = Cut + 1;
  }
  return Fd == Base ? ::fcntl(Base, F_DUPFD_CLOEXEC, 0) : Fd;
}

}  // namespace

TLongPath::TLongPath(const std::string& Path) : FPath(Path), FDir(AT_FDCWD) {
  if (FPath.size() < PATH_MAX) return;
  const size_t Slash = FPath.rfind('/');
  // A long path has a "/" (no name is that long); the last name is the rest.
  const std::string Dir = FPath.substr(0, Slash + 1);
  FRest = Slash + 1;
  if (Held.Fd < 0 || Dir.compare(0, Held.Path.size(), Held.Path) != 0) {
    const int Fd = OpenStretches(Dir, AT_FDCWD, 0);
    if (Fd < 0) {
      FError = errno;
      FDir = -1;
      return;
    }
    Held.Hold(Dir, Fd);
  } else if (Dir.size() != Held.Path.size()) {
    const int Fd = OpenStretches(Dir, Held.Fd, Held.Path.size());
    if (Fd < 0) {
      FError = errno;
      FDir = -1;
      return;
    }
    Held.Hold(Dir, Fd);
  }
  // Its own descriptor, so that it outlives whatever the thread holds next.
  FDir = ::fcntl(Held.Fd, F_DUPFD_CLOEXEC, 0);
  if (FDir < 0) FError = errno;
}

TLongPath::~TLongPath() {
  if (FDir >= 0) ::close(FDir);
}

int OpenLongPath(const std::string& Path, int Flags, mode_t Mode) {
  if (Path.size() < PATH_MAX) return ::open(Path.c_str(), Flags, Mode);
  const TLongPath Place(Path);
  if (Place.Dir() == -1) {
    errno = Place.Error();
    return -1;
  }
  return ::openat(Place.Dir(), *Place.Rest() != 0 ? Place.Rest() : ".", Flags, Mode);
}

int StatLongPath(const std::string& Path, struct stat& St, bool Follow) {
  if (Path.size() < PATH_MAX) return Follow ? ::stat(Path.c_str(), &St) : ::lstat(Path.c_str(), &St);
  const TLongPath Place(Path);
  if (Place.Dir() == -1) {
    errno = Place.Error();
    return -1;
  }
  return ::fstatat(Place.Dir(), *Place.Rest() != 0 ? Place.Rest() : ".", &St, Follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

}  // namespace qvx
