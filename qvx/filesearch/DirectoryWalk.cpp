#include <qvx/filesearch/DirectoryWalk.h>

#include <memory>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/FileAttributes.h>

namespace qvx {

namespace {

bool DotOrDotDot(const std::string& Name) { return Name == "." || Name == ".."; }

}  // namespace

void QVXKTExamineEntry(const std::string& Dir, const TSearchRec& Entry, const TQVXKTWalkSettings& S,
                       TQVXKTWalkSink& Sink, TQVXKTFileRecord& Rec, TQVXKTContentMemo* Memo) {
  Rec.Clear();
  Sink.FileChange(Entry.Name);
  bool Pass = QVXKTPassesFilters(Entry, S.MinSize, S.MaxSize, S.RequiredAttr, S.Bounds, Sink.CheckDates());
  // Directories are never content-tested.
  if (Pass && S.ContentTest && (Entry.Attr & faDirectory) != 0) Pass = false;
  if (Pass && S.ContentTest) Pass = Sink.ContentTest(Dir + Entry.Name, Entry, Memo);
  if (!Pass) return;
  QVXKTFillRecord(Rec, Dir, Entry, Sink.ResultValues());
  Sink.Found(Rec, Dir + Entry.Name);
}

void QVXKTWalkDirectoryReference(const std::string& D, const TQVXKTWalkSettings& S, TQVXKTWalkSink& Sink,
                                 TQVXKTFileRecord& Rec) {
  Sink.ProcessMessages();
  const std::string Dir = QVXKTSlashAdd(D);
  Sink.DirChange(Dir);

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
      QVXKTExamineEntry(Dir, F, S, Sink, Rec, nullptr);
    }
    FindClose(F);
  }

  if (Sink.Cancelled() || !S.RecurseSubDirs) return;
  TSearchRec F;
  for (int32_t R = FindFirst(Dir + "*.*", faDirectory | faHidden | faSysFile, F); R == 0; R = FindNext(F)) {
    if (!DotOrDotDot(F.Name) && (F.Attr & faDirectory) != 0 && !F.SymLink)
      QVXKTWalkDirectoryReference(Dir + F.Name, S, Sink, Rec);
    if (Sink.Cancelled()) break;
  }
  FindClose(F);
}

void QVXKTWalkDirectory(const std::string& D, const TQVXKTWalkSettings& S, TQVXKTWalkSink& Sink,
                        TQVXKTFileRecord& Rec) {
  Sink.ProcessMessages();
  const std::string Dir = QVXKTSlashAdd(D);
  Sink.DirChange(Dir);

  TDirectoryListing Listing(Dir);
  const size_t Count = Listing.Count();
  struct TExamined {
    enum : uint8_t { NotYet, Present, Vanished } State = NotYet;
    TSearchRec Entry;
    TQVXKTContentMemo Memo;
  };
  std::unique_ptr<TExamined[]> Examined;

  for (const std::string& Mask : S.Masks) {
    if (Mask.empty() || Mask.find('/') != std::string::npos) continue;
    for (size_t I = 0; I < Count; ++I) {
      if (!MatchesFileMask(Listing.Name(I), Mask)) continue;
      if (!Examined) Examined = std::make_unique<TExamined[]>(Count);
      TExamined& E = Examined[I];
      if (E.State == TExamined::NotYet)
        E.State = Listing.Examine(I, E.Entry) ? TExamined::Present : TExamined::Vanished;
      if (E.State == TExamined::Vanished) continue;
      if (Sink.Cancelled()) return;
      QVXKTExamineEntry(Dir, E.Entry, S, Sink, Rec, &E.Memo);
    }
  }
  Examined.reset();
  Listing.ReleaseHandle();

  if (Sink.Cancelled() || !S.RecurseSubDirs) return;
  for (size_t I = 0; I < Count; ++I) {
    const std::string& Name = Listing.Name(I);
    if (!DotOrDotDot(Name) && Listing.IsRealDirectory(I)) QVXKTWalkDirectory(Dir + Name, S, Sink, Rec);
    if (Sink.Cancelled()) return;
  }
}

}  // namespace qvx
