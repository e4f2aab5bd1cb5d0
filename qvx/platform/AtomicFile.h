// Writing a whole file so that it is either the new content or, should
// anything fail, the old file untouched: the bytes go to a new file beside
// the target, which is flushed to the disk and then renamed over it. A
// reader never sees half a file, and a full disk, a size limit or a crash
// leaves what was there before.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <qvx/platform/Exceptions.h>

namespace qvx {

// Why a file could not be written: the message in words, and the path and
// the system's error number for a caller that words its own.
class EFileWriteError : public EWriteError {
public:
  EFileWriteError(const std::string& Message, std::string Path, int Errno)
      : EWriteError(Message), FPath(std::move(Path)), FErrno(Errno) {}
  const std::string& Path() const { return FPath; }
  int Errno() const { return FErrno; }

private:
  std::string FPath;
  int FErrno;
};

// Replaces the file at Path (or creates it) with Data. An existing file
// keeps its permissions; a new one gets those of a file the process
// creates (0666 less the umask). Where Path is a symbolic link, the file
// it points to is replaced and the link stays. Raises EFileWriteError when
// the new file cannot be made beside the target ("Cannot create file"), or
// cannot be written, flushed or put in place ("Cannot write file"), with
// the path and the system's reason; the temporary file is gone then and
// the old file whole.
void QVXKTWriteFileAtomically(const std::string& Path, std::string_view Data);

}  // namespace qvx
