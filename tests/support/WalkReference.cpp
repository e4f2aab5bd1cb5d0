#include "support/WalkReference.h"

#include <cerrno>
#include <sys/stat.h>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FileAttributes.h>
#include <qvx/platform/FileStream.h>

namespace qvx {

namespace {

using K = TQVXKTFileErrorKind;

bool DotOrDotDot(const std::string& Name) { return Name == "." || Name == ".."; }

std::string WithoutSlash(const std::string& Dir) {
  return Dir.size() > 1 && Dir.back() == '/' ? Dir.substr(0, Dir.size() - 1) : Dir;
}

void Walk(const std::string& D, const TQVXKTWalkSettings& S, TQVXKTWalkSink& Sink, TQVXKTFileRecord& Rec, bool Root) {
  Sink.ProcessMessages();
  const std::string Dir = QVXKTSlashAdd(D);
  Sink.DirChange(Dir);
  {
    // "." is listed in every directory that can be listed at all. A
    // directory the walk starts from is reported whatever keeps it from
    // being listed; one met on the way only when it is there.
    TSearchRec Probe;
    const int32_t R = FindFirst(Dir + "*", faAnyFile, Probe);
    FindClose(Probe);
    if (R != 0 && (Root || (R != ENOENT && R != ENOTDIR))) Sink.DirError(WithoutSlash(Dir), R);
  }

  for (const std::string& Mask : S.Masks) {
    // A mask is a name pattern: one holding "/" would make FindFirst list
    // another directory, whose entries would then be reported as this one's.
    if (Mask.find('/') != std::string::npos) continue;
    TSearchRec F;
    for (int32_t R = FindFirst(Dir + Mask, faAnyFile, F); R == 0; R = FindNext(F)) {
      if (Sink.Cancelled()) {
        FindClose(F);
        return;
      }
      QVXKTExamineEntry(Dir, F, S, Sink, Rec, -1, nullptr);
    }
    FindClose(F);
  }

  if (Sink.Cancelled() || !S.RecurseSubDirs) return;
  TSearchRec F;
  for (int32_t R = FindFirst(Dir + "*.*", faDirectory | faHidden | faSysFile, F); R == 0; R = FindNext(F)) {
    if (!DotOrDotDot(F.Name) && (F.Attr & faDirectory) != 0 && !F.SymLink) Walk(Dir + F.Name, S, Sink, Rec, false);
    if (Sink.Cancelled()) break;
  }
  FindClose(F);
}

}  // namespace

void QVXKTWalkDirectoryReference(const std::string& Dir, const TQVXKTWalkSettings& Settings, TQVXKTWalkSink& Sink,
                                 TQVXKTFileRecord& Rec) {
  Walk(Dir, Settings, Sink, Rec, true);
}

bool QVXKTContentTestReference(TQVXRefine& Refine, const std::string& Expression, const std::string& Path,
                               TQVXKTFileError& Error) {
  Error.Clear();
  if (!Refine.ParseTemplate(Expression)) return false;
  struct stat St {};
  if (::stat(Path.c_str(), &St) == 0 && !S_ISREG(St.st_mode)) {
    Error = QVXKTFileError(K::NotRegularFile, Path, "Not a regular file");
    return false;
  }
  try {
    TFileStream Stream(Path, fmOpenRead);
    TQVXRefineDetail Detail;
    const bool Passed = Refine.SearchTemplateInStream(Stream, Detail);
    if (!Refine.LastSearchError().empty()) Error = QVXKTFileError(K::CannotSearch, Path, Refine.LastSearchError());
    return Passed;
  } catch (const EFOpenError&) {
    // The stream fails its open as the search's test does, errno kept.
    Error = QVXKTFileError(K::CannotOpen, Path, errno);
    return false;
  }
}

}  // namespace qvx
