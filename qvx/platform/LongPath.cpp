#include <qvx/platform/LongPath.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace qvx {

TLongPath::TLongPath(const std::string& Path) : FPath(Path), FDir(AT_FDCWD) {
  // Each stretch ends at a "/" and is shorter than PATH_MAX; the rest that
  // is left once it is short enough goes to the caller's *at call.
  while (FPath.size() - FRest >= PATH_MAX) {
    const size_t Cut = FPath.rfind('/', FRest + PATH_MAX - 2);
    if (Cut == std::string::npos || Cut < FRest) {
      // No "/" within reach: a single name longer than any the system has.
      FError = ENAMETOOLONG;
      break;
    }
    const std::string Stretch = Cut == FRest ? std::string("/") : FPath.substr(FRest, Cut - FRest);
    const int Next = ::openat(FDir, Stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int Errno = errno;
    if (FDir >= 0) ::close(FDir);
    FDir = Next;
    if (Next < 0) {
      FError = Errno;
      break;
    }
    FRest = Cut + 1;
    while (FRest < FPath.size() && FPath[FRest] == '/') ++FRest;
  }
  if (FError != 0 && FDir >= 0) ::close(FDir);
  if (FError != 0) FDir = -1;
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
