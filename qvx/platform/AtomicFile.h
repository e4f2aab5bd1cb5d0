// Writing a whole file so that it is either the new content or, should
// anything fail, the old file untouched: the bytes go to a new file beside
// the target, which is flushed to the disk and then renamed over it. A
// reader never sees half a file, and a full disk, a size limit or a crash
// leaves what was there before. Only a regular file is ever replaced: a
// rename would put a plain file in the place of a device, a FIFO or a
// socket, so those are refused before anything is made. The index's store
// asks the same question (QVXKTNotARegularFile) before SQLite creates its
// file.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <qvx/platform/Exceptions.h>

namespace qvx {

// Why a file could not be written: the message in words, and the path and
// the system's error number for a caller that words its own.
// Errno is 0 where the system did not fail but what is at Path may not be
// replaced; Reason() then names what is there.
class EFileWriteError : public EWriteError {
public:
  EFileWriteError(const std::string& Message, std::string Path, int Errno, std::string Reason = {})
      : EWriteError(Message), FPath(std::move(Path)), FErrno(Errno), FReason(std::move(Reason)) {}
  const std::string& Path() const { return FPath; }
  int Errno() const { return FErrno; }
  // Why, in words that follow "PATH: ": the system's reason, or what
  // stands at the path ("is a FIFO, not a regular file; nothing was
  // written").
  const std::string& Reason() const { return FReason; }

private:
  std::string FPath;
  int FErrno;
  std::string FReason;
};

// What stands at Path where only a regular file may be replaced: empty
// when nothing is there, or a regular file, or a symbolic link to one (or
// to a name where nothing is yet); otherwise words naming it: "a FIFO", "a
// character device", "a directory", "a socket", "a symbolic link to a
// FIFO", "a symbolic link loop". A path that cannot be looked at for
// another reason (no permission, a missing folder) is empty here and left
// for the write itself to report.
std::string QVXKTNotARegularFile(const std::string& Path);

// Replaces the file at Path (or creates it) with Data. An existing file
// keeps its permissions; a new one gets those of a file the process
// creates (0666 less the umask). Where Path is a symbolic link, the file
// it points to is replaced and the link stays (a link to a name where
// nothing is yet creates the file it names). Anything else at Path (see
// QVXKTNotARegularFile) is refused untouched, before anything is opened
// or made: EFileWriteError "Cannot write file "PATH". It is a FIFO, not a
// regular file; nothing was written", with Errno 0. Raises EFileWriteError
// too when the new file cannot be made beside the target ("Cannot create
// file"), or cannot be written, flushed or put in place ("Cannot write
// file"), with the path and the system's reason; the temporary file is
// gone then and the old file whole.
void QVXKTWriteFileAtomically(const std::string& Path, std::string_view Data);

}  // namespace qvx
