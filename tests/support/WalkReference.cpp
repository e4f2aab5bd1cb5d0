#include "support/WalkReference.h"

#include <cerrno>
#include <memory>
#include <vector>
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

bool RealDirectory(const TSearchRec& F) { return (F.Attr & faDirectory) != 0 && !F.SymLink; }

using TScope = std::shared_ptr<const TQVXKTIgnoreScope>;

// The pass-over rules on what FindFirst found.
bool PassedOver(const TSearchRec& F, const TQVXKTWalkSettings& S, const TScope& Scope, const std::string& RelDir) {
  return QVXKTPassedOver(
      F.Name, RelDir, [&] { return RealDirectory(F); }, [&] { return F.SymLink; }, S.Exclusions, Scope.get());
}

// Name is D's last component, Parent the ignore rules of the directory
// holding it (both unused at Depth 0).
void Walk(const std::string& D, const TQVXKTWalkSettings& S, TQVXKTWalkSink& Sink, TQVXKTFileRecord& Rec, int32_t Depth,
          const std::string& Name, const TScope& Parent) {
  const bool Root = Depth == 0;
  Sink.ProcessMessages();
  const std::string Dir = QVXKTSlashAdd(D);
  Sink.DirChange(Dir);
  std::vector<std::string> Names;
  {
    // "." is listed in every directory that can be listed at all. A
    // directory the walk starts from is reported whatever keeps it from
    // being listed; one met on the way only when it is there.
    TSearchRec Probe;
    const int32_t R = FindFirst(Dir + "*", faAnyFile, Probe);
    for (int32_t Next = R; Next == 0; Next = FindNext(Probe)) Names.push_back(Probe.Name);
    FindClose(Probe);
    if (R != 0 && (Root || (R != ENOENT && R != ENOTDIR))) Sink.DirError(WithoutSlash(Dir), R);
  }
  // The ignore rules: the start directory's from ForRoot, every other's
  // entered from its parent's with its whole listing.
  TScope Scope;
  if (S.IgnoreFiles) {
    std::vector<TQVXKTIgnoreProblem> Problems;
    Scope = Root ? TQVXKTIgnoreScope::ForRoot(Dir, Problems) : Parent->Enter(Parent, Name, Names, Problems);
    if (!Problems.empty()) Sink.IgnoreProblems(Problems);
  }

  const std::string RelDir = QVXKTRelativeDir(Dir, Depth);
  for (const std::string& Mask : S.Masks) {
    if (Mask.empty() || !QVXKTExaminesEntriesAt(Depth, S.MaxDepth)) continue;
    // A name pattern is FindFirst's; one holding "/" would make it list
    // another directory: a path glob is matched here, on every name.
    const bool PathGlob = QVXKTIsPathGlob(Mask);
    TSearchRec F;
    for (int32_t R = FindFirst(Dir + (PathGlob ? "*" : Mask), faAnyFile, F); R == 0; R = FindNext(F)) {
      if (PathGlob && !QVXKTMaskSelects(Mask, RelDir, F.Name, [&] { return RealDirectory(F); })) continue;
      if (PassedOver(F, S, Scope, RelDir)) continue;
      if (Sink.Cancelled()) {
        FindClose(F);
        return;
      }
      QVXKTExamineEntry(Dir, F, S, Sink, Rec, -1, nullptr);
    }
    FindClose(F);
  }

  if (Sink.Cancelled() || !S.RecurseSubDirs || !QVXKTEntersSubdirectoriesAt(Depth, S.MaxDepth)) return;
  TSearchRec F;
  for (int32_t R = FindFirst(Dir + "*.*", faDirectory | faHidden | faSysFile, F); R == 0; R = FindNext(F)) {
    if (!DotOrDotDot(F.Name) && RealDirectory(F) && !PassedOver(F, S, Scope, RelDir) &&
        (!QVXKTHasPathMask(S.Masks) || QVXKTMasksReachBelow(S.Masks, RelDir + F.Name + "/")))
      Walk(Dir + F.Name, S, Sink, Rec, Depth + 1, F.Name, Scope);
    if (Sink.Cancelled()) break;
  }
  FindClose(F);
}

}  // namespace

void QVXKTWalkDirectoryReference(const std::string& Dir, const TQVXKTWalkSettings& Settings, TQVXKTWalkSink& Sink,
                                 TQVXKTFileRecord& Rec) {
  Walk(Dir, Settings, Sink, Rec, 0, std::string(), nullptr);
}

bool QVXKTContentTestReference(TQVXRefine& Refine, const std::string& Expression, const std::string& Path,
                               bool SkipBinary, TQVXKTFileError& Error) {
  Error.Clear();
  if (!Refine.ParseTemplate(Expression)) return false;
  struct stat St {};
  if (::stat(Path.c_str(), &St) == 0 && !S_ISREG(St.st_mode)) {
    Error = QVXKTFileError(K::NotRegularFile, Path, "Not a regular file");
    return false;
  }
  try {
    TFileStream Stream(Path, fmOpenRead);
    if (SkipBinary) {
      std::string Block(QVXKTBinaryBlock, '\0');
      int64_t Got = 0;
      for (int64_t N; Got < static_cast<int64_t>(Block.size()) &&
                      (N = Stream.Read(Block.data() + Got, static_cast<int64_t>(Block.size()) - Got)) > 0;)
        Got += N;
      if (QVXKTLooksBinary(Block.data(), static_cast<size_t>(Got))) return false;
      Stream.SetPosition(0);
    }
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
