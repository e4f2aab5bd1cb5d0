/*
 * Builds the error records that a file search reports, each with its path, kind, reason and a
 * ready-made message. The overloads taking a system error number or an ignore-file problem first
 * work out a reason text, pass it to the overload that composes the message, then add the error
 * number to the result.
 */
#include <qvx/filesearch/FileSearchError.h>

#include <cstring>

#include <qvx/filesearch/IgnoreRules.h>

namespace qvx {

namespace {

// CannotSearch, and a value outside the enumeration, reach the return after the switch, so the
// result is never null.
const char* Doing(TQVXKTFileErrorKind Kind) {
  switch (Kind) {
    case TQVXKTFileErrorKind::NotRegularFile:
    case TQVXKTFileErrorKind::CannotOpen: return "Cannot open file";
    case TQVXKTFileErrorKind::CannotRead: return "Cannot read file";
    case TQVXKTFileErrorKind::CannotListDirectory: return "Cannot open directory";
    case TQVXKTFileErrorKind::BadIgnoreFile: return "Cannot use ignore file";
    case TQVXKTFileErrorKind::CannotSearch: break;
  }
  return "Cannot search file";
}

}  // namespace

TQVXKTFileError QVXKTFileError(TQVXKTFileErrorKind Kind, const std::string& Path, int Errno) {
  TQVXKTFileError Error = QVXKTFileError(Kind, Path, std::string(std::strerror(Errno)));
  // Set afterwards because the overload taking a reason text doesn't fill in Errno.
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

TQVXKTFileError QVXKTFileError(const TQVXKTIgnoreProblem& Problem) {
  const std::string Reason =
      Problem.Line > 0 ? "line " + std::to_string(Problem.Line) + ": " + Problem.Reason : Problem.Reason;
  TQVXKTFileError Error = QVXKTFileError(TQVXKTFileErrorKind::BadIgnoreFile, Problem.Path, Reason);
  Error.Errno = Problem.Errno;
  return Error;
}

}  // namespace qvx
