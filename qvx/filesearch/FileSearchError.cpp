#include <qvx/filesearch/FileSearchError.h>

#include <cstring>

namespace qvx {

namespace {

const char* Doing(TQVXKTFileErrorKind Kind) {
  switch (Kind) {
    case TQVXKTFileErrorKind::NotRegularFile:
    case TQVXKTFileErrorKind::CannotOpen: return "Cannot open file";
    case TQVXKTFileErrorKind::CannotRead: return "Cannot read file";
    case TQVXKTFileErrorKind::CannotListDirectory: return "Cannot open directory";
    case TQVXKTFileErrorKind::CannotSearch: break;
  }
  return "Cannot search file";
}

}  // namespace

TQVXKTFileError QVXKTFileError(TQVXKTFileErrorKind Kind, const std::string& Path, int Errno) {
  TQVXKTFileError Error = QVXKTFileError(Kind, Path, std::string(std::strerror(Errno)));
  Error.Errno = Errno;
  return Error;
}

TQVXKTFileError QVXKTFileError(TQVXKTFileErrorKind Kind, const std::string& Path, const std::string& Reason) {
  TQVXKTFileError Error;
  Error.Path = Path;
  Error.Kind = Kind;
  Error.Reason = Reason;
  Error.Message = std::string(Doing(Kind)) + " \"" + Path + "\". " + Reason;
  return Error;
}

}  // namespace qvx
