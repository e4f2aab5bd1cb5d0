#include <qvx/filesearch/DirectoryWalk.h>

#include <cerrno>
#include <memory>
#include <unordered_map>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/filesearch/DateBound.h>
#include <qvx/filesearch/internal/WalkAhead.h>
#include <qvx/platform/FileAttributes.h>

namespace qvx {

namespace {

bool DotOrDotDot(const std::string& Name) { return Name == "." || Name == ".."; }

std::string WithoutSlash(const std::string& Dir) {
  return Dir.size() > 1 && Dir.back() == '/' ? Dir.substr(0, Dir.size() - 1) : Dir;
}

// A directory that is there and cannot be read is a part of the tree going
// unsearched, which the search reports, and so is a directory it was asked
// to walk (Root) that is not there or is no directory. One met in the walk
// that is gone by the time it is listed has nothing to list, as a file gone
// before it is examined.
void ReportListingError(TQVXKTWalkSink& Sink, const std::string& Dir, int Error, bool Root) {
  if (Error != 0 && (Root || (Error != ENOENT && Error != ENOTDIR))) Sink.DirError(WithoutSlash(Dir), Error);
}

}  // namespace

std::vector<uint8_t> QVXKTPassedOverEntries(const TDirectoryListing& Listing, const TQVXKTWalkSettings& S,
                                            const TQVXKTIgnoreScope* Scope, const std::string& Dir, int32_t Depth) {
  const TQVXKTEntryExclusions& X = S.Exclusions;
  std::vector<uint8_t> Passed;
  if (Scope == nullptr && !X.SkipHidden && !X.SkipLinks && X.Masks.empty() && X.DirMasks.empty()) return Passed;
  const std::string RelDir = QVXKTHasPathMask(X.Masks) ? QVXKTRelativeDir(Dir, Depth) : std::string();
  Passed.assign(Listing.Count(), 0);
  for (size_t I = 0; I < Listing.Count(); ++I)
    Passed[I] = QVXKTPassedOver(
        Listing.Name(I), RelDir, [&] { return QVXKTDescendsInto(Listing, I, S); }, [&] { return Listing.IsSymLink(I); },
        X, Scope);
  return Passed;
}

void QVXKTOrderListing(TDirectoryListing& Listing, const TQVXKTWalkSettings& S) {
  if (S.Order != TListingOrder::Name || S.ReverseOrder) Listing.SortBy(S.Order, S.ReverseOrder);
}

TQVXKTWalkedDirPtr QVXKTEnterWalkedDir(const std::string& Path, const TQVXKTWalkedDirPtr& Up,
                                       const TQVXKTWalkedDir** Loop) {
  auto Here = std::make_shared<TQVXKTWalkedDir>();
  if (!DirectoryIdentity(Path, Here->Device, Here->Inode)) return nullptr;
  for (const TQVXKTWalkedDir* A = Up.get(); A != nullptr; A = A->Up.get())
    if (A->Device == Here->Device && A->Inode == Here->Inode) {
      if (Loop != nullptr) *Loop = A;
      return nullptr;
    }
  Here->Path = Path;
  Here->Up = Up;
  return Here;
}

bool QVXKTDescendsInto(const TDirectoryListing& Listing, size_t I, const TQVXKTWalkSettings& S) {
  return Listing.IsRealDirectory(I) || (S.FollowLinks && Listing.IsLinkToDirectory(I));
}

TQVXKTIgnoreScopePtr QVXKTDirectoryScope(const TQVXKTWalkSettings& S, const std::string& Dir,
                                         const TQVXKTIgnoreScopePtr& Parent, const std::string& Name,
                                         const TDirectoryListing& Listing, std::vector<TQVXKTIgnoreProblem>& Problems) {
  if (!S.IgnoreFiles) return nullptr;
  if (!Parent) return TQVXKTIgnoreScope::ForRoot(Dir, Problems);
  // Only these names of the listing decide what the scope reads.
  std::vector<std::string> Names;
  for (size_t I = 0; I < Listing.Count(); ++I) {
    const std::string& N = Listing.Name(I);
    if (N == ".gitignore" || N == ".ignore" || N == ".git") Names.push_back(N);
  }
  return Parent->Enter(Parent, Name, Names, Problems);
}

bool QVXKTTypeIsEnough(const TQVXKTWalkSettings& S) {
  // The archive attribute alone asks for a regular file, which the
  // listing's type tells.
  const bool AttrFromType = (S.RequiredAttr & faAnyFile) == faAnyFile || S.RequiredAttr == faArchive;
  if (S.MinSize > 0 || S.MaxSize != 0 || !AttrFromType) return false;
  for (const TDateTime Bound : S.Bounds.Bound)
    if (QVXKTDateBoundInForce(Bound)) return false;
  return true;
}

void QVXKTExamineEntry(const std::string& Dir, const TSearchRec& Entry, const TQVXKTWalkSettings& S,
                       TQVXKTWalkSink& Sink, TQVXKTFileRecord& Rec, int DirFd, TQVXKTContentMemo* Memo) {
  Rec.Clear();
  Sink.FileChange(Entry.Name);
  bool Pass = QVXKTPassesFilters(Entry, S.MinSize, S.MaxSize, S.RequiredAttr, S.Bounds, Sink.CheckDates());
  // Directories are never content-tested.
  if (Pass && S.ContentTest && (Entry.Attr & faDirectory) != 0) Pass = false;
  if (Pass && S.ContentTest) Pass = Sink.ContentTest(Dir + Entry.Name, Entry, DirFd, Memo);
  if (!Pass) return;
  const TQVXKTResults Results = Sink.ResultValues();
  if (Entry.TypeOnly && QVXKTRecordNeedsLook(Results)) {
    TSearchRec Looked;
    if (!ReadEntryInfo(Dir, Entry.Name, Looked)) return;
    QVXKTFillRecord(Rec, Dir, Looked, Results);
  } else {
    QVXKTFillRecord(Rec, Dir, Entry, Results);
  }
  Sink.Found(Rec, Dir + Entry.Name);
}

namespace {

// Name is D's last component, Parent the ignore rules of the directory
// holding it (both unused at Depth 0); Inside, with FollowLinks, D itself
// and the directories above it.
void WalkTree(const std::string& D, const TQVXKTWalkSettings& S, TQVXKTWalkSink& Sink, TQVXKTFileRecord& Rec,
              TQVXKTWalkAhead* Ahead, int32_t Depth, const std::string& Name, const TQVXKTIgnoreScopePtr& Parent,
              const TQVXKTWalkedDirPtr& Inside) {
  const bool Root = Depth == 0;
  Sink.ProcessMessages();
  const std::string Dir = QVXKTSlashAdd(D);
  Sink.DirChange(Dir);

  // The directory as the walk ahead listed it, or listed here.
  std::shared_ptr<TQVXKTAheadDir> Listed = Ahead != nullptr ? Ahead->TakeDirectory(Dir) : nullptr;
  std::unique_ptr<TDirectoryListing> Own;
  if (!Listed) {
    Own = std::make_unique<TDirectoryListing>(Dir);
    QVXKTOrderListing(*Own, S);
  }
  TDirectoryListing& Listing = Listed ? Listed->Listing : *Own;
  ReportListingError(Sink, Dir, Listing.Error(), Root);
  // The ignore rules and what the walk passes over are decided once for
  // the listing, by whoever listed it.
  TQVXKTIgnoreScopePtr Scope;
  std::vector<uint8_t> OwnPassedOver;
  if (Listed) {
    Scope = Listed->Scope;
    if (!Listed->Problems.empty()) Sink.IgnoreProblems(Listed->Problems);
  } else {
    std::vector<TQVXKTIgnoreProblem> Problems;
    Scope = QVXKTDirectoryScope(S, Dir, Root ? nullptr : Parent, Name, Listing, Problems);
    if (!Problems.empty()) Sink.IgnoreProblems(Problems);
    OwnPassedOver = QVXKTPassedOverEntries(Listing, S, Scope.get(), Dir, Depth);
  }
  const std::vector<uint8_t>& PassedOver = Listed ? Listed->PassedOver : OwnPassedOver;
  auto Kept = [&PassedOver](size_t I) { return PassedOver.empty() || PassedOver[I] == 0; };
  auto Pump = [&Sink] { Sink.ProcessMessages(); };

  const size_t Count = Listing.Count();
  struct TExamined {
    enum : uint8_t { NotYet, Present, Vanished } State = NotYet;
    TSearchRec Entry;
    TQVXKTContentMemo Memo;
  };
  const size_t Masks = QVXKTExaminesEntriesAt(Depth, S.MaxDepth) ? S.Masks.size() : 0;
  auto Usable = [&S](size_t M) { return !S.Masks[M].empty(); };
  const bool PathMasks = QVXKTHasPathMask(S.Masks);
  const std::string RelDir = PathMasks ? QVXKTRelativeDir(Dir, Depth) : std::string();
  auto Selects = [&](const std::string& Mask, size_t I) {
    return QVXKTMaskSelects(Mask, RelDir, Listing.Name(I), [&] { return Listing.IsRealDirectory(I); });
  };
  // An entry is examined at most once, however many masks select it: what
  // a later mask will select again is kept until then, and only that, so
  // that a directory of any size costs a byte an entry here (and nothing
  // with one mask).
  std::vector<uint8_t> Left;
  std::unordered_map<size_t, TExamined> Again;
  TExamined One;
  if (Masks > 1) {
    Left.assign(Count, 0);
    for (size_t M = 0; M < Masks; ++M) {
      if (!Usable(M)) continue;
      if (Listed) {
        for (const int32_t I : Listed->MaskMatches[M]) ++Left[static_cast<size_t>(I)];
      } else {
        for (size_t I = 0; I < Count; ++I)
          if (Selects(S.Masks[M], I) && Kept(I)) ++Left[I];
      }
    }
  }

  // Examines entry I for the mask at hand; false when the walk must end.
  auto Visit = [&](size_t I) {
    // Kept from an earlier mask, or to be kept for a later one.
    TExamined* EP = &One;
    if (!Left.empty()) {
      if (auto It = Again.find(I); It != Again.end())
        EP = &It->second;
      else if (Left[I] > 1)
        EP = &Again[I];
    }
    TExamined& E = *EP;
    const bool First = E.State == TExamined::NotYet;
    if (First) {
      bool There;
      if (Listed) {
        There = Ahead->Examined(*Listed, I, E.Entry, Pump, E.Memo.Ahead);
      } else {
        There = Listing.Examine(I, E.Entry, S.TypeOnly);
      }
      E.State = There ? TExamined::Present : TExamined::Vanished;
    }
    auto Done = [&] {
      // The walk ahead's record is for the first visit's test alone.
      if (First && Listed) {
        E.Memo.Ahead = nullptr;
        Ahead->Taken(*Listed, I);
      }
      if (Left.empty() || --Left[I] == 0) {
        if (EP == &One)
          One = TExamined();
        else
          Again.erase(I);
      }
    };
    if (E.State == TExamined::Vanished) {
      Done();
      return true;
    }
    if (Sink.Cancelled()) return false;
    // Tests ahead open files by path: the descriptor belongs to the pool.
    QVXKTExamineEntry(Dir, E.Entry, S, Sink, Rec, Listed ? -1 : Listing.Handle(), &E.Memo);
    Done();
    return true;
  };
  for (size_t M = 0; M < Masks; ++M) {
    if (!Usable(M)) continue;
    const std::string& Mask = S.Masks[M];
    if (Listed) {
      // The walk ahead matched the masks already.
      for (const int32_t I : Listed->MaskMatches[M])
        if (!Visit(static_cast<size_t>(I))) return;
      continue;
    }
    for (size_t I = 0; I < Count; ++I)
      if (Selects(Mask, I) && Kept(I) && !Visit(I)) return;
  }
  Again.clear();
  if (Own) Own->ReleaseHandle();

  if (Sink.Cancelled() || !S.RecurseSubDirs || !QVXKTEntersSubdirectoriesAt(Depth, S.MaxDepth)) return;
  for (size_t I = 0; I < Count; ++I) {
    const std::string& Sub = Listing.Name(I);
    if (DotOrDotDot(Sub) || !Kept(I) || !QVXKTDescendsInto(Listing, I, S)) continue;
    if (PathMasks && !QVXKTMasksReachBelow(S.Masks, RelDir + Sub + "/")) continue;
    if (!S.FollowLinks) {
      WalkTree(Dir + Sub, S, Sink, Rec, Ahead, Depth + 1, Sub, Scope, nullptr);
    } else {
      // One gone since it was listed has nothing to walk, as any directory;
      // one the walk is inside already is a loop.
      const TQVXKTWalkedDir* Loop = nullptr;
      const TQVXKTWalkedDirPtr Here = QVXKTEnterWalkedDir(Dir + Sub, Inside, &Loop);
      if (Here)
        WalkTree(Dir + Sub, S, Sink, Rec, Ahead, Depth + 1, Sub, Scope, Here);
      else if (Loop != nullptr)
        Sink.LinkLoop(Dir + Sub, Loop->Path);
    }
    if (Sink.Cancelled()) return;
  }
}

}  // namespace

void QVXKTWalkDirectory(const std::string& Dir, const TQVXKTWalkSettings& S, TQVXKTWalkSink& Sink,
                        TQVXKTFileRecord& Rec, TQVXKTWalkAhead* Ahead) {
  const TQVXKTWalkedDirPtr Inside =
      S.FollowLinks ? QVXKTEnterWalkedDir(WithoutSlash(QVXKTSlashAdd(Dir)), nullptr, nullptr) : nullptr;
  WalkTree(Dir, S, Sink, Rec, Ahead, 0, std::string(), nullptr, Inside);
}

}  // namespace qvx
