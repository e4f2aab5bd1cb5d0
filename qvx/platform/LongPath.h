// Paths of any length for the calls that take at most PATH_MAX bytes.
//
// A tree may go deeper than the system lets one path name: open, stat and
// opendir answer ENAMETOOLONG for a path of PATH_MAX bytes or more, though
// every file under it can be reached one directory at a time. TLongPath
// turns such a path into the directory holding its last name, open, and
// that name, for the *at calls. The directories on the way are opened a
// stretch at a time (each stretch shorter than PATH_MAX), and each thread
// keeps the directory of the last long path it met open (one descriptor a
// thread, whatever the depth), so that a walk going down one directory at
// a time opens each new one from the one above it rather than from the top.
// A short path costs nothing: the rest is the path itself, relative to the
// current directory. Links on the way are followed as the system follows
// them in a path; a directory kept open stands for its path until another
// is kept, as the directory a walk holds does.
//
// The directory walk (DirectoryEnumeration.h), the content test, the
// ignore files and the file streams open and examine through this, so that
// what the walk lists below any number of directories can also be read.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace qvx {

class TLongPath {
public:
  explicit TLongPath(const std::string& Path);
  ~TLongPath();
  TLongPath(const TLongPath&) = delete;
  TLongPath& operator=(const TLongPath&) = delete;

  // The directory Rest is relative to: AT_FDCWD, or one opened on the way;
  // -1 when a directory on the way could not be opened (Error says why).
  int Dir() const { return FDir; }
  const char* Rest() const { return FPath.c_str() + FRest; }
  int Error() const { return FError; }

private:
  std::string FPath;
  size_t FRest = 0;
  int FDir;
  int FError = 0;
};

// open(2) and stat(2) / lstat(2) for a path of any length,
// answering as those do (-1 / nullptr and errno on failure).
int OpenLongPath(const std::string& Path, int Flags, mode_t Mode = 0);
int StatLongPath(const std::string& Path, struct stat& St, bool Follow = true);

}  // namespace qvx
