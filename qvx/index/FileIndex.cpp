#include <qvx/index/FileIndex.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/filesearch/DateBound.h>
#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/filesearch/FileGrep.h>
#include <qvx/filesearch/internal/WalkAhead.h>
#include <qvx/filesearch/WalkReach.h>
#include <qvx/index/internal/IndexScope.h>
#include <qvx/index/internal/IndexStore.h>
#include <qvx/index/internal/IndexText.h>
#include <qvx/index/internal/IdSet.h>
#include <qvx/index/internal/IndexedFiles.h>
#include <qvx/index/internal/Postings.h>
#include <qvx/index/internal/TrigramQuery.h>
#include <qvx/index/internal/WatchedTree.h>
#include <qvx/index/internal/Watchman.h>
#include <qvx/platform/AvailableCores.h>
#include <qvx/platform/FileAttributes.h>
#include <qvx/platform/FileTime.h>
#include <qvx/platform/LongPath.h>

namespace qvx {

namespace {

// Who the walk's entry is.
TQVXKTFileIdentity IdentityOf(const TSearchRec& E) {
  return {E.Size, E.LastWriteTime.Ticks, E.ChangeTime.Ticks, static_cast<int64_t>(E.Inode),
          static_cast<int64_t>(E.Device)};
}

}  // namespace

// A file as a walk saw it, and, when a search's candidates looked it up,
// what they found: its position in the record's Files (-1: not there; the
// Path is left empty where the position names it), and whether it could
// be trusted as indexed.
struct TQVXKTSeenFile {
  std::string Path;
  TQVXKTFileIdentity Identity;
  static constexpr ptrdiff_t NotLookedUp = -2;
  ptrdiff_t At = NotLookedUp;
  bool Trusted = false;
};

// What the searches' content tests saw while the index recorded
// (TQVXFileIndex::StartRecord): noted from any thread. The content
// threads note every file they test, so each notes into a shard of its
// own rather than all of them queueing on one lock.
struct TQVXKTIndexRecord {
  static constexpr size_t ShardCount = 16;
  struct alignas(64) TShard {
    std::mutex Lock;
    std::vector<TQVXKTSeenFile> Seen;
  };
  std::array<TShard, ShardCount> Shards;
  std::atomic<bool> Used{false};  // some search's content test had candidates of it
  // The files the lookups' positions refer to: the first a lookup used,
  // kept alive here (a lookup in any other is noted as none).
  std::shared_ptr<const TQVXKTIndexedFiles> Files;
  std::atomic<const TQVXKTIndexedFiles*> FilesAt{nullptr};
  std::mutex FilesLock;

  // False when the positions of a lookup in These cannot be noted.
  bool LooksUpIn(const std::shared_ptr<const TQVXKTIndexedFiles>& These) {
    if (FilesAt.load(std::memory_order_acquire) == These.get()) return true;
    std::lock_guard Guard(FilesLock);
    if (!Files) {
      Files = These;
      FilesAt.store(These.get(), std::memory_order_release);
    }
    return Files == These;
  }

  void Note(TQVXKTSeenFile F) {
    static std::atomic<size_t> Threads{0};
    thread_local const size_t Mine = Threads++ % ShardCount;
    TShard& Shard = Shards[Mine];
    std::lock_guard Guard(Shard.Lock);
    Shard.Seen.push_back(std::move(F));
  }

  // Every shard's files, once no thread notes any more.
  std::vector<TQVXKTSeenFile> Take() {
    std::vector<TQVXKTSeenFile> All;
    size_t Count = 0;
    for (TShard& Shard : Shards) Count += Shard.Seen.size();
    All.reserve(Count);
    for (TShard& Shard : Shards) {
      std::lock_guard Guard(Shard.Lock);
      std::move(Shard.Seen.begin(), Shard.Seen.end(), std::back_inserter(All));
      Shard.Seen.clear();
    }
    return All;
  }
};

// What the index knows of its watch: the record a refresh writes, or the
// one a search went by, with Watchman's changes since its clock and the
// files and data_version it judged them against; and the changed files an
// Update could not read.
struct TQVXKTWatchState {
  TQVXKTWatchRecord Record;
  std::string Text;  // the record as the index held it
  std::optional<TQVXKTWatchedChanges> Changes;
  std::shared_ptr<const TQVXKTIndexedFiles> Files;
  int64_t Version = 0;
  std::vector<std::string> Unread;
};

namespace {

// FWatchNote for the length of one Update.
struct TWatchNoting {
  TQVXKTWatchState*& At;
  TWatchNoting(TQVXKTWatchState*& A, TQVXKTWatchState* State) : At(A) { At = State; }
  ~TWatchNoting() { At = nullptr; }
};

int64_t NowTicks() {
  timespec T{};
  ::clock_gettime(CLOCK_REALTIME, &T);
  return FileTimeFromUnix(T.tv_sec, T.tv_nsec).Ticks;
}

// Trusted: the same file as when it was read, and modified long enough
// before that reading for a later change to show in its times.
bool Trusted(const TQVXKTIndexedFile& F, const TQVXKTFileIdentity& Now, int64_t MarginTicks) {
  return F.Identity == Now && F.Identity.MTime < F.IndexedAt - MarginTicks;
}

// The files come from a future: a search's Begin reads them while its walk
// starts. Files that could not be read (nullptr) leave every file a
// candidate.
using TFilesFuture = std::shared_future<std::shared_ptr<const TQVXKTIndexedFiles>>;

class TCandidates : public TQVXKTContentCandidates {
public:
  // Without Ids (not answered), every file is a candidate; Record, when
  // set, notes every regular file asked about.
  TCandidates(TFilesFuture Files, std::optional<TQVXKTIdSet> Ids, int64_t Margin,
              std::shared_ptr<TQVXKTIndexRecord> Record)
      : FFiles(std::move(Files)), FIds(std::move(Ids)), FMargin(Margin), FRecord(std::move(Record)) {
    if (FRecord) FRecord->Used = true;
  }

  // The ids of the files that may hold the search's hits (those files
  // trusted as indexed: unchanged since their reading), or nullptr when the
  // index did not answer (every file is a candidate).
  const TQVXKTIdSet* Ids() const { return FIds ? &*FIds : nullptr; }
  // The files the ids belong to, waiting for their loading; nullptr when
  // there are none (not answered, or they could not be read).
  const TQVXKTIndexedFiles* Files() const { return FFiles.valid() ? FFiles.get().get() : nullptr; }
  // Other files for the ids, read at the same moment of the file: set by
  // the index on its own thread before any question is asked.
  void SetFiles(TFilesFuture Files) const { FFiles = std::move(Files); }

  bool MayHold(const std::string& Path, const TSearchRec& Entry) const override {
    if (!Entry.Regular || (!FIds && !FRecord)) return true;
    TQVXKTSeenFile Seen{std::string(), IdentityOf(Entry)};
    const TQVXKTIndexedFiles* Files = this->Files();
    const TQVXKTIndexedFile* F = nullptr;
    if (Files && (Seen.At = Files->Find(Path)) >= 0) {
      F = &Files->Files[static_cast<size_t>(Seen.At)];
      Seen.Trusted = Trusted(*F, Seen.Identity, FMargin);
    }
    const bool Hold = !FIds || !F || !Seen.Trusted || FIds->Contains(F->Id);
    if (FRecord) {
      if (Files && !FRecord->LooksUpIn(FFiles.get())) Seen.At = TQVXKTSeenFile::NotLookedUp;
      if (Seen.At < 0) Seen.Path = Path;  // else the record's Files hold it
      FRecord->Note(std::move(Seen));
    }
    return Hold;
  }

  // The candidates' ids (nullptr when every file is one), and the files
  // they name (waited for).

private:
  mutable TFilesFuture FFiles;
  std::optional<TQVXKTIdSet> FIds;
  int64_t FMargin;
  std::shared_ptr<TQVXKTIndexRecord> FRecord;
};

// The rows of A (may be null) and B, each once, in the order of their ids.
std::shared_ptr<const TQVXKTIndexedFiles> WithRows(const TQVXKTIndexedFiles* A, const TQVXKTIndexedFiles& B) {
  std::vector<std::pair<const TQVXKTIndexedFiles*, size_t>> Rows;
  for (const TQVXKTIndexedFiles* Of : {A, &B})
    if (Of != nullptr)
      for (size_t I = 0; I < Of->Count(); ++I) Rows.emplace_back(Of, I);
  const auto IdOf = [](const std::pair<const TQVXKTIndexedFiles*, size_t>& R) { return R.first->Files[R.second].Id; };
  std::stable_sort(Rows.begin(), Rows.end(), [&](const auto& X, const auto& Y) { return IdOf(X) < IdOf(Y); });
  auto Out = std::make_shared<TQVXKTIndexedFiles>();
  for (size_t I = 0; I < Rows.size(); ++I) {
    if (I > 0 && IdOf(Rows[I]) == IdOf(Rows[I - 1])) continue;
    const TQVXKTIndexedFile& F = Rows[I].first->Files[Rows[I].second];
    Out->Add(Rows[I].first->PathOf(F), F);
  }
  Out->Index();
  return Out;
}

TFilesFuture Ready(std::shared_ptr<const TQVXKTIndexedFiles> Files) {
  std::promise<std::shared_ptr<const TQVXKTIndexedFiles>> Promise;
  Promise.set_value(std::move(Files));
  return Promise.get_future().share();
}

// A file to read for the index, and what reading it gave.
struct TWork {
  std::string Path;
  bool Ready = false;
  bool Readable = false;
  TQVXKTFileIdentity Identity;  // from the descriptor, before the read
  int64_t IndexedAt = 0;
  int64_t Id = 0;  // taken for it before the reading (TQVXKTIndexRefresh::TakeIds)
};

// Reads Work's file whole, unless it is larger than MaxSize, not regular,
// or changes size meanwhile, and files its id under the grams of its text
// (IndexText.h) folded as Folding says, in Postings.
void ReadForIndex(TWork& W, int64_t MaxSize, TQVXKTIndexFolding Folding, std::string& Buffer, std::string& Decoded,
                  TQVXKTTrigramDocumentBuilder& Document, std::vector<uint32_t>& Grams,
                  TQVXKTPostingsBuilder::TShard& Postings) {
  W.IndexedAt = NowTicks();
  const int Fd = OpenLongPath(W.Path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Fd < 0) return;
  struct stat St {};
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode) || St.st_size > MaxSize) {
    ::close(Fd);
    return;
  }
  W.Identity = {St.st_size, FileTimeFromUnix(St.st_mtim.tv_sec, St.st_mtim.tv_nsec).Ticks,
                FileTimeFromUnix(St.st_ctim.tv_sec, St.st_ctim.tv_nsec).Ticks, static_cast<int64_t>(St.st_ino),
                static_cast<int64_t>(St.st_dev)};
  Buffer.resize(static_cast<size_t>(St.st_size) + 1);
  size_t Got = 0;
  bool Failed = false;
  while (Got < Buffer.size()) {
    const ssize_t N = ::read(Fd, Buffer.data() + Got, Buffer.size() - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) Failed = true;
    if (N <= 0) break;
    Got += static_cast<size_t>(N);
  }
  ::close(Fd);
  // One byte more than the size asks whether the file grew meanwhile.
  if (Failed || Got != static_cast<size_t>(St.st_size)) return;
  std::string_view Text;
  if (QVXKTIndexText(std::string_view(Buffer.data(), Got), Decoded, Text))
    Document.Build(Text, Grams, Folding);
  else
    Grams.assign(1, QVXKTAnyQueryGram);
  Postings.Add(static_cast<uint32_t>(W.Id), Grams);
  W.Readable = true;
}

// The walk's sink for a refresh: every entry the search would test is
// noted, nothing is reported.
class TRefreshSink : public TQVXKTWalkSink {
public:
  explicit TRefreshSink(TQVXSearchFileGrep& Search) : FSearch(Search) {}

  bool Cancelled() override { return false; }
  void ProcessMessages() override {}
  void DirChange(const std::string&) override {}
  void FileChange(const std::string&) override {}
  TQVXKTCheckDates CheckDates() override { return FSearch.CheckDates(); }
  TQVXKTResults ResultValues() override { return {}; }
  // The search that uses the index reports them; counted, since a walk
  // that met them is no ground for trusting Watchman's view of the tree.
  void DirError(const std::string&, int) override { ++Troubles; }
  void IgnoreProblems(const std::vector<TQVXKTIgnoreProblem>& Problems) override {
    Troubles += static_cast<int64_t>(Problems.size());
  }
  void Found(TQVXKTFileRecord&, const std::string&) override {}

  bool ContentTest(const std::string& Path, const TSearchRec& Entry, int, TQVXKTContentMemo*) override {
    if (Entry.Regular) Seen.push_back({Path, IdentityOf(Entry)});
    if (Entry.Regular && (Entry.SymLink || (Entry.Attr & faReadOnly) != 0)) MustLook.push_back(Path);
    return false;
  }

  std::vector<TQVXKTSeenFile> Seen;
  // Of Seen, those reached through a symbolic link or read-only: the index
  // keeps no look of theirs that Watchman vouches for.
  std::vector<std::string> MustLook;
  int64_t Troubles = 0;  // listing errors and ignore-file problems

private:
  TQVXSearchFileGrep& FSearch;
};

bool UnderAny(std::string_view Path, const std::vector<std::string>& Roots) {
  return std::any_of(Roots.begin(), Roots.end(),
                     [&](const std::string& R) { return Path.compare(0, R.size(), R) == 0; });
}

// The scope Search's walk reaches.
TQVXKTIndexScope ScopeOfSearch(TQVXSearchFileGrep& Search) {
  return QVXKTScopeOf(QVXKTSplitList(Search.Dirs()), Search.WalkSettings(), Search.CheckDates());
}

// Whether Scope holds the file a walk saw at Path as Identity. The identity
// is the look as far as size and modification time go; a scope that asks
// for attributes or other times looks at the file itself.
bool ScopeHoldsSeen(const TQVXKTIndexScope& Scope, std::string_view Path, const TQVXKTFileIdentity& Identity) {
  const TQVXKTWalkSettings& S = Scope.Settings;
  const std::string Full(Path);
  const size_t Slash = Full.rfind('/');
  TSearchRec Entry;
  Entry.Name = Full.substr(Slash == std::string::npos ? 0 : Slash + 1);
  bool Looked = (S.RequiredAttr & faAnyFile) != faAnyFile;
  for (const TQVXKTCheckDate D : {scdCreateAfter, scdCreateBefore, scdAccessedAfter, scdAccessedBefore})
    Looked = Looked || QVXKTDateBoundInForce(S.Bounds.Bound[D]);
  if (Looked) {
    if (Slash == std::string::npos || !ReadEntryInfo(Full.substr(0, Slash + 1), Entry.Name, Entry)) return false;
  } else {
    Entry.Size = Identity.Size;
    Entry.LastWriteTime.Ticks = Identity.MTime;
    Entry.ChangeTime.Ticks = Identity.CTime;
    Entry.Regular = true;
  }
  return QVXKTScopeHolds(Scope, Full, Entry);
}

// Whether the file at Path is gone, or no longer a regular file (nor a
// link to one), for an update that did not reach it.
bool GoneOrNotRegular(const std::string& Path) {
  struct stat St {};
  if (::lstat(Path.c_str(), &St) != 0) return true;
  if (S_ISLNK(St.st_mode) && ::stat(Path.c_str(), &St) != 0) return true;
  return !S_ISREG(St.st_mode);
}

}  // namespace

TQVXFileIndex::TQVXFileIndex(TComponent* AOwner) : TComponent(AOwner) {}

std::string TQVXFileIndex::DefaultFileName(const std::string& Dir) {
  std::string Spelled = Dir.empty() ? std::string(".") : Dir;
  while (Spelled.size() > 1 && Spelled.back() == '/') Spelled.pop_back();
  std::string Absolute;
  if (char* Resolved = ::realpath(Spelled.c_str(), nullptr)) {
    Absolute = Resolved;
    std::free(Resolved);
  } else if (Spelled.front() == '/') {
    Absolute = Spelled;
  } else {
    char Cwd[PATH_MAX];
    if (::getcwd(Cwd, sizeof Cwd) == nullptr)
      throw EQVXIndexError("No default index for \"" + Dir + "\": cannot tell the current folder (" +
                           std::strerror(errno) + ")");
    Absolute = QVXKTSlashAdd(Cwd) + Spelled;
  }
  std::string Cache;
  const char* Xdg = std::getenv("XDG_CACHE_HOME");
  if (Xdg != nullptr && Xdg[0] == '/') {
    Cache = Xdg;
  } else {
    const char* Home = std::getenv("HOME");
    if (Home == nullptr || Home[0] != '/')
      throw EQVXIndexError("No default index place: neither XDG_CACHE_HOME nor HOME names a folder");
    Cache = QVXKTSlashAdd(Home) + ".cache";
  }
  // Every folder on the way that is missing is made private, as the
  // indexes hold what the user's trees hold.
  std::string Folder = QVXKTSlashAdd(Cache) + "qvxsearch";
  for (size_t At = 1; At <= Folder.size(); ++At) {
    if (At < Folder.size() && Folder[At] != '/') continue;
    const std::string Part = Folder.substr(0, At);
    if (::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST)
      throw EQVXIndexError("No default index place: cannot make \"" + Part + "\" (" + std::strerror(errno) + ")");
  }
  // Readable: the path's tail; unambiguous: a hash of all of it.
  std::string Readable;
  for (const char C : Absolute.substr(1)) {
    const bool Plain =
        (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '.' || C == '_' || C == '-';
    Readable += C == '/' ? '-' : Plain ? C : '_';
  }
  if (Readable.empty()) Readable = "root";
  constexpr size_t Tail = 64;
  if (Readable.size() > Tail) Readable = Readable.substr(Readable.size() - Tail);
  uint64_t Hash = 14695981039346656037ULL;  // FNV-1a
  for (const char C : Absolute + '\0' + Spelled) Hash = (Hash ^ static_cast<unsigned char>(C)) * 1099511628211ULL;
  char Hex[17];
  std::snprintf(Hex, sizeof Hex, "%016llx", static_cast<unsigned long long>(Hash));
  return Folder + "/" + Readable + "-" + Hex + ".qvxindex";
}

// The walk ahead of a refresh: by default at most 8 threads, since more
// made a refresh that finds nothing changed slower (the Linux tree: 0.15 s
// on 15 threads against 0.10 s on 8), all its work being to look.
int TQVXFileIndex::ReadThreadCount() const {
  return FReadThreads > 0 ? FReadThreads : std::clamp(QVXKTAvailableCores(), 1, 8);
}

namespace {

// The threads that read the files a refresh must read, and file their
// postings: by default one per core, since reading and taking trigrams is
// all a build does.
int FileReaderCount(int32_t Asked) { return Asked > 0 ? Asked : QVXKTAvailableCores(); }

}  // namespace

TQVXFileIndex::~TQVXFileIndex() {
  BeginDestroy();
  Close();
}

void TQVXFileIndex::SetFileName(const std::string& Value) {
  if (Value == FFileName) return;
  Close();
  FFileName = Value;
}

void TQVXFileIndex::SetBusyTimeout(int32_t Value) {
  if (Value < 0) throw EConvertError("BusyTimeout must be 0 or more milliseconds, not " + std::to_string(Value));
  FBusyTimeout = Value;
  WaitForFiles();
  if (FStore) FStore->SetBusyTimeout(Value);
}

void TQVXFileIndex::SetReadThreads(int32_t Value) {
  if (Value < 0)
    throw EConvertError("ReadThreads must be 0 (as the cores allow) or more, not " + std::to_string(Value));
  FReadThreads = Value;
}

void TQVXFileIndex::SetRacyMargin(int32_t Value) {
  if (Value < 0) throw EConvertError("RacyMargin must be 0 or more milliseconds, not " + std::to_string(Value));
  FRacyMargin = Value;
}

void TQVXFileIndex::SetTextModel(const std::string& Value) {
  QVXKTTextKindOf(Value);
  FTextModel = Value;
}

void TQVXFileIndex::SetMaxFileSize(int64_t Value) {
  if (Value < 0) throw EConvertError("MaxFileSize must be 0 or more bytes, not " + std::to_string(Value));
  FMaxFileSize = Value;
}

void TQVXFileIndex::Close() {
  WaitForFiles();
  FWatched.reset();
  FLastCandidates.reset();
  FLastQuery.reset();
  FFiles.reset();
  FStore.reset();
}

TQVXKTIndexStore& TQVXFileIndex::Store(bool Write) {
  if (FStore && Write && !FStore->Writable()) Close();
  if (FStore) return *FStore;
  try {
    FStore = std::make_unique<TQVXKTIndexStore>(FFileName, Write, FBusyTimeout);
  } catch (const EQVXKTOlderIndex& Older) {
    // What an older version made may be folded otherwise, and holds what
    // this one would not index; it is made again from the tree.
    const std::string Reason = "Index \"" + FFileName + "\": made by an older version of qvxsearch (format " +
                               std::to_string(Older.Format) + "); rebuilding it";
    if (TQVXKTIndexRebuildEvent Handler = OnRebuild) Handler(this, Reason);
    TQVXKTIndexStore::Remove(FFileName);
    FStore = std::make_unique<TQVXKTIndexStore>(FFileName, true, FBusyTimeout);
  }
  return *FStore;
}

std::shared_ptr<const TQVXKTIndexedFiles> TQVXFileIndex::Files() {
  WaitForFiles();
  if (!FFiles) FFiles = Store(false).LoadFiles();
  return FFiles;
}

int64_t TQVXFileIndex::FileCount() { return static_cast<int64_t>(Files()->Count()); }

void TQVXFileIndex::Rebuild() {
  Close();
  if (FFileName.empty()) throw EQVXIndexError("No index file given");
  TQVXKTIndexStore::RequireRegular(FFileName, true);
  using TKind = TQVXKTIndexStore::TFileKind;
  // Only what the index's own marks name is ever replaced: a name given
  // by mistake must not cost the user a file.
  switch (TQVXKTIndexStore::KindOf(FFileName)) {
    case TKind::Missing:
    case TKind::Empty: Store(true); return;
    case TKind::ForeignDatabase:
      throw EQVXIndexError("Index \"" + FFileName +
                           "\": not an index file of qvxsearch (a foreign SQLite database); it is left as it is");
    case TKind::Other:
      throw EQVXIndexError("Index \"" + FFileName +
                           "\": not an index file of qvxsearch (nor a SQLite database); it is left as it is");
    case TKind::Index: break;
  }
  try {
    // Emptied in one write transaction, not unlinked: another process that
    // has the file open waits for it (busy timeout) and then reads the
    // empty index, instead of failing on a file gone under it.
    TQVXKTIndexStore& S = Store(true);
    TQVXKTIndexRefresh Transaction(S);
    Transaction.Clear(QVXKTIndexFoldingFor(QVXKTTextKindOf(FTextModel)));
    Transaction.SetMetaText("scope", "");
    Transaction.WriteSnapshot(TQVXKTIndexedFiles());
    Transaction.Commit();
    FFiles.reset();
  } catch (const EQVXKTDamagedIndex&) {
    // A damaged file may not open at all: it is replaced, not emptied.
    Close();
    TQVXKTIndexStore::Remove(FFileName);
    Store(true);
  }
}

void TQVXFileIndex::SetWatchTimeout(int32_t Value) {
  if (Value <= 0) throw EConvertError("WatchTimeout must be 1 or more milliseconds, not " + std::to_string(Value));
  FWatchTimeout = Value;
}

void TQVXFileIndex::Note(const std::string& Text) {
  if (TQVXKTIndexNoteEvent Handler = OnNote) Handler(this, Text);
}

std::shared_ptr<const TQVXKTContentCandidates> TQVXFileIndex::Begin(const TQVXKTContentKey& Key) {
  const TQVXKTIndexFolding Folding = QVXKTIndexFoldingFor(Key.TextKind);
  TQVXKTTrigramQuery Query = QVXKTTrigramQueryOf(Key.Code, Folding);
  const int64_t Margin = int64_t(FRacyMargin) * FileTimeTicksPerMSec;
  // The index holds the files' text as the default encoding reads it: of
  // a search that reads them otherwise it knows nothing.
  if (Query.Kind == TQVXKTTrigramQuery::TKind::True || !Key.Encoding.empty()) {
    // Nothing to rule out; while recording, the candidates still note.
    if (!FRecord) return nullptr;
    return std::make_shared<TCandidates>(TFilesFuture(), std::nullopt, Margin, FRecord);
  }
  if (FLastQuery && *FLastQuery == Query && FLastFolding == Folding) return FLastCandidates;
  WaitForFiles();
  TQVXKTIndexStore& S = Store(false);
  // The ids and the files from one moment of the file: one reading, which
  // the loading of the files ends.
  auto Reading = std::make_shared<TQVXKTIndexReading>(S);
  std::shared_ptr<const TQVXKTContentCandidates> Result;
  // A query folded otherwise than the grams bounds nothing: every file is a
  // candidate.
  std::optional<TQVXKTIdSet> Ids;
  if (Reading->Folding() == Folding) Ids = Reading->Candidates(Query);
  const bool Answered = Ids.has_value();
  const int64_t Version = S.DataVersion();
  FLastVersion = Version;
  FLastPartial = false;
  // A row read by its id costs about what ten rows of the snapshot do.
  if (Answered && !(FFiles && Version == FFilesVersion) && !S.MetaText("watch").empty() &&
      Ids->Count() * 10 < S.SegmentFiles()) {
    // A tree Watchman watches is searched without a walk (KnownFiles): only
    // the candidates' rows are read, so that the search costs what its
    // candidates cost, not what the whole table does. Should the search
    // walk after all, the rest is read then (KnownFiles).
    std::vector<int64_t> Wanted;
    Wanted.reserve(static_cast<size_t>(Ids->Count()));
    Ids->ForEach([&Wanted](int64_t Id) {
      Wanted.push_back(Id);
      return true;
    });
    std::shared_ptr<const TQVXKTIndexedFiles> Partial = S.LoadFilesOf(Wanted, {});
    Reading->End();
    FLastPartial = true;
    Result = std::make_shared<TCandidates>(Ready(std::move(Partial)), std::move(Ids), Margin, FRecord);
  } else if (!Answered || (FFiles && Version == FFilesVersion)) {
    // Nothing written since the files were read: they still hold.
    Reading->End();
    if (Answered || FRecord) Result = std::make_shared<TCandidates>(Ready(FFiles), std::move(Ids), Margin, FRecord);
  } else {
    FFiles.reset();
    // Loaded on a thread of its own while the search's walk starts; this
    // component leaves the store alone until it is done (WaitForFiles). A
    // failure gives the reading up and leaves every file a candidate.
    auto Read = [&S, Reading]() -> std::shared_ptr<const TQVXKTIndexedFiles> {
      try {
        std::shared_ptr<const TQVXKTIndexedFiles> Files = S.LoadFiles();
        Reading->End();
        return Files;
      } catch (const std::exception&) {
        Reading->Abandon();
        return nullptr;
      }
    };
    TFilesFuture Files;
    try {
      Files = std::async(std::launch::async, Read).share();
    } catch (const std::system_error&) {
      Files = Ready(Read());
    }
    FPendingFiles = Files;
    FPendingVersion = Version;
    Result = std::make_shared<TCandidates>(std::move(Files), std::move(Ids), Margin, FRecord);
  }
  FLastQuery = std::make_unique<TQVXKTTrigramQuery>(std::move(Query));
  FLastFolding = Folding;
  FLastCandidates = Result;
  return Result;
}

void TQVXFileIndex::WaitForFiles() {
  if (!FPendingFiles.valid()) return;
  FFiles = FPendingFiles.get();
  FFilesVersion = FPendingVersion;
  FPendingFiles = {};
}

TQVXKTIndexProgress TQVXFileIndex::Refresh(TQVXSearchFileGrep& Search) { return Walk(Search, true); }

TQVXKTIndexProgress TQVXFileIndex::RefreshAfterSearch(TQVXSearchFileGrep& Search) { return Walk(Search, false); }

TQVXKTIndexProgress TQVXFileIndex::Walk(TQVXSearchFileGrep& Search, bool DefinesScope) {
  const TQVXKTWalkSettings Settings = [&] {
    TQVXKTWalkSettings W = Search.WalkSettings();
    W.ContentTest = true;
    return W;
  }();
  const std::vector<std::string> Dirs = QVXKTSplitList(Search.Dirs());
  FRecord.reset();
  WaitForFiles();
  FLastCandidates.reset();
  FLastQuery.reset();
  FFiles.reset();
  TQVXKTIndexStore& S = Store(true);

  // Held from the first read to the commit: no other refresh interleaves.
  TQVXKTIndexRefresh Transaction(S);
  FWatched.reset();
  // Watchman's clock before the walk: every change the walk may miss is one
  // Watchman reports after it.
  std::unique_ptr<TQVXKTWatchState> Watch = StartWatch(S, Dirs, Settings);
  // The files table is loaded on a thread of its own while the walk runs
  // (which leaves the store alone); the two meet after the walk.
  auto Read = [&S] { return S.LoadFiles(); };
  std::future<std::shared_ptr<TQVXKTIndexedFiles>> Reading;
  try {
    Reading = std::async(std::launch::async, Read);
  } catch (const std::system_error&) {
    std::promise<std::shared_ptr<TQVXKTIndexedFiles>> Now;
    Now.set_value(Read());
    Reading = Now.get_future();
  }
  TRefreshSink Sink(Search);
  try {
    TQVXKTFileRecord Rec;
    // The search's own walk, listing and looking at the entries ahead of
    // it on the reading threads (no content tests: no key).
    std::unique_ptr<TQVXKTWalkAhead> Ahead;
    try {
      Ahead = std::make_unique<TQVXKTWalkAhead>(Dirs, Settings, ReadThreadCount(),
                                                TQVXKTSpeculation{nullptr, Search.CheckDates()}, int64_t(1) << 20);
    } catch (const std::system_error&) {
      // No threads to be had: the walk lists everything itself.
    }
    for (const std::string& Dir : Dirs) QVXKTWalkDirectory(Dir, Settings, Sink, Rec, Ahead.get());
  } catch (...) {
    if (Reading.valid()) Reading.wait();
    throw;
  }
  std::shared_ptr<const TQVXKTIndexedFiles> Indexed = Reading.get();
  if (Watch && Sink.Troubles > 0) {
    Note(
        "index: searches will walk: the refresh's walk met directories it could not list or ignore files it "
        "could not read");
    Watch.reset();
  }
  if (Watch) Watch->Record.MustLook = std::move(Sink.MustLook);
  TWatchNoting Noting(FWatchNote, Watch.get());
  return Update(Transaction, ScopeOfSearch(Search), DefinesScope, std::move(Indexed), Sink.Seen, nullptr);
}

void TQVXFileIndex::StartRecord() {
  WaitForFiles();
  // Made here when missing, and refused here when it cannot be written:
  // before the search, not after it.
  Store(true);
  FLastCandidates.reset();
  FLastQuery.reset();
  FRecord = std::make_shared<TQVXKTIndexRecord>();
  FWatched.reset();
}

void TQVXFileIndex::StopRecord() {
  FRecord.reset();
  FWatched.reset();
  FLastCandidates.reset();
  FLastQuery.reset();
}

TQVXKTIndexProgress TQVXFileIndex::RefreshFromRecord(TQVXSearchFileGrep& Search) {
  // A search Watchman served saw only candidates: its changes stand for the record.
  if (FWatched || FWatch || (FStore && !FStore->MetaText("watch").empty())) return RefreshFromWatch(Search);
  std::shared_ptr<TQVXKTIndexRecord> Record = std::move(FRecord);
  StopRecord();
  // No content test asked the candidates (no expression, or a walk method
  // of its own): the record says nothing, and the index walks itself.
  if (!Record || !Record->Used) return Walk(Search, false);
  WaitForFiles();
  TQVXKTIndexStore& S = Store(true);
  TQVXKTIndexRefresh Transaction(S);
  // The files the search went by, unless another connection wrote since.
  std::shared_ptr<const TQVXKTIndexedFiles> Indexed =
      FFiles && S.DataVersion() == FFilesVersion ? FFiles : S.LoadFiles();
  FFiles.reset();
  const TQVXKTIndexedFiles* LookedUpIn = Record->Files.get();
  return Update(Transaction, ScopeOfSearch(Search), false, std::move(Indexed), Record->Take(), LookedUpIn);
}

TQVXKTIndexProgress TQVXFileIndex::Update(TQVXKTIndexRefresh& Transaction, const TQVXKTIndexScope& Searched,
                                          bool DefinesScope, std::shared_ptr<const TQVXKTIndexedFiles> Indexed,
                                          const std::vector<TQVXKTSeenFile>& Seen,
                                          const TQVXKTIndexedFiles* LookedUpIn) {
  const int64_t Margin = int64_t(FRacyMargin) * FileTimeTicksPerMSec;
  TQVXKTIndexProgress Progress;
  auto Report = [this, &Progress] {
    if (TQVXKTIndexProgressEvent Handler = OnRefreshProgress) Handler(this, Progress);
  };
  const std::vector<std::string>& Dirs = Searched.Dirs;
  std::vector<std::string> Roots;
  for (const std::string& Dir : Dirs) Roots.push_back(QVXKTSlashAdd(Dir.empty() ? "/" : Dir));

  // An index folded for another text model is read anew (dead ids only
  // cost space: the store merges them away).
  const TQVXKTIndexFolding Folding = QVXKTIndexFoldingFor(QVXKTTextKindOf(FTextModel));

  // What the index holds is its scope's: a search that reached less (a
  // subfolder, narrower filters) must not shrink it to that, and one that
  // reached other files (filters the scope leaves out) must not grow it
  // beyond. Only an update of the scope's own walk, or the first of all,
  // brings it exactly to what the walk reached.
  const std::string ScopeText = FStore->MetaText("scope");
  const std::optional<TQVXKTIndexScope> Scope = QVXKTParseScope(ScopeText);
  const bool Defines = DefinesScope || !Scope || *Scope == Searched;
  const bool Covers = Defines || QVXKTScopeCovers(*Scope, Searched.Dirs, Searched.Settings);
  const bool Renew = Transaction.Folding() != Folding;
  if (Renew) {
    Transaction.Clear(Folding);
    Indexed = std::make_shared<TQVXKTIndexedFiles>();
  }

  // Each file under the walked directories once (a search may ask about a
  // file twice, and about named files outside them), and which the index
  // holds as it is now.
  std::vector<uint8_t> Reached(Indexed->Count(), 0);
  std::unordered_set<std::string_view> New;  // not indexed
  std::vector<std::string> ToRead;
  // A search's candidates looked most files up already, in these files.
  const bool LookedUp = LookedUpIn == Indexed.get();
  for (const TQVXKTSeenFile& F : Seen) {
    const bool Known = LookedUp && F.At != TQVXKTSeenFile::NotLookedUp;
    // A position names the path in LookedUpIn (the record keeps it).
    const std::string_view Path =
        F.At >= 0 ? LookedUpIn->PathOf(LookedUpIn->Files[static_cast<size_t>(F.At)]) : std::string_view(F.Path);
    const ptrdiff_t At = Known ? F.At : Indexed->Find(Path);
    if (At >= 0 ? Reached[static_cast<size_t>(At)] != 0 : New.count(Path) > 0) continue;
    if (!UnderAny(Path, Roots)) continue;
    if (At >= 0) {
      Reached[static_cast<size_t>(At)] = 1;
      ++Progress.Files;
      if (Known ? F.Trusted : Trusted(Indexed->Files[static_cast<size_t>(At)], F.Identity, Margin)) continue;
      // Changed, and no longer what the scope holds: it stays as it was,
      // untrusted and so scanned, until an update of the scope's own.
      if (!Defines && !ScopeHoldsSeen(*Scope, Path, F.Identity)) continue;
    } else {
      if (!Defines && !(Covers && ScopeHoldsSeen(*Scope, Path, F.Identity))) continue;
      ++Progress.Files;
      New.insert(Path);
    }
    ToRead.emplace_back(Path);
  }
  Progress.ToRead = static_cast<int64_t>(ToRead.size());
  Report();

  std::vector<uint8_t> Dropped(Indexed->Count(), 0);
  int64_t Killed = 0;
  auto Drop = [&](ptrdiff_t At) {
    if (At < 0) return;
    Transaction.Drop(Indexed->Files[static_cast<size_t>(At)].Id);
    Dropped[static_cast<size_t>(At)] = 1;
    ++Killed;
  };
  auto Added = std::make_shared<TQVXKTIndexedFiles>();

  // Readers ahead of this thread, at most Window files ahead of it, each
  // filing its file's id under its grams itself; this thread only writes
  // the files' rows, in the walk's order. Waking the readers is what costs:
  // this thread wakes them once per half window (or when it must wait
  // itself), and a reader wakes this thread only with the file it is
  // waiting for.
  std::vector<TWork> Work(ToRead.size());
  const int64_t FirstId = Transaction.TakeIds(static_cast<int64_t>(Work.size()));
  for (size_t I = 0; I < Work.size(); ++I) {
    Work[I].Path = std::move(ToRead[I]);
    Work[I].Id = FirstId + static_cast<int64_t>(I);
  }
  TQVXKTPostingsBuilder Postings;
  const int Threads = FileReaderCount(FReadThreads);
  // Wide enough that a large file, which holds this thread up, does not
  // leave the other readers asleep on a full window (the Linux tree's
  // reading took 0.58 s on 15 threads with 16 files each, 0.37 s with 256).
  const size_t Window = static_cast<size_t>(Threads) * 256;
  const size_t HalfWindow = Window / 2;
  std::mutex Lock;
  std::condition_variable Room;   // the readers': room in the window, or stop
  std::condition_variable Ready;  // this thread's: the file it waits for
  size_t Next = 0, Consumed = 0;
  bool Waiting = false;  // this thread, for Work[Consumed]
  bool Stop = false;
  const int64_t MaxSize = FMaxFileSize;
  auto Reader = [&] {
    std::string Buffer, Decoded;
    TQVXKTTrigramDocumentBuilder Document;
    std::vector<uint32_t> Grams;
    TQVXKTPostingsBuilder::TShard& Shard = Postings.NewShard();
    for (;;) {
      size_t I;
      {
        std::unique_lock Guard(Lock);
        Room.wait(Guard, [&] { return Stop || Next >= Work.size() || Next < Consumed + Window; });
        if (Stop || Next >= Work.size()) return;
        I = Next++;
      }
      TWork Done;
      Done.Path = Work[I].Path;
      Done.Id = Work[I].Id;
      ReadForIndex(Done, MaxSize, Folding, Buffer, Decoded, Document, Grams, Shard);
      // A large file's buffers go with it: kept, they would hold some
      // megabytes on every reading thread for the rare file that needs them.
      if (Buffer.capacity() > (size_t(1) << 20)) std::string().swap(Buffer);
      if (Decoded.capacity() > (size_t(1) << 20)) std::string().swap(Decoded);
      bool Wake;
      {
        std::lock_guard Guard(Lock);
        Done.Ready = true;
        Work[I] = std::move(Done);
        Wake = Waiting && I == Consumed;
      }
      if (Wake) Ready.notify_one();
    }
  };
  std::vector<std::thread> Pool;
  struct TJoin {
    std::vector<std::thread>& Pool;
    std::mutex& Lock;
    std::condition_variable& Room;
    bool& Stop;
    ~TJoin() {
      {
        std::lock_guard Guard(Lock);
        Stop = true;
      }
      Room.notify_all();
      for (std::thread& T : Pool) T.join();
    }
  } Join{Pool, Lock, Room, Stop};
  if (!Work.empty())
    for (int T = 0; T < std::min<int>(Threads, static_cast<int>(Work.size())); ++T) Pool.emplace_back(Reader);

  auto LastReport = std::chrono::steady_clock::now();
  for (size_t I = 0; I < Work.size(); ++I) {
    TWork W;
    {
      std::unique_lock Guard(Lock);
      if (!Work[I].Ready) {
        // Every reader may be asleep on a full window.
        Room.notify_all();
        Waiting = true;
        Ready.wait(Guard, [&] { return Work[I].Ready; });
        Waiting = false;
      }
      W = std::move(Work[I]);
      Work[I] = TWork();
      Consumed = I + 1;
    }
    if (Consumed % HalfWindow == 0) Room.notify_all();
    Drop(Indexed->Find(W.Path));
    ++Progress.Read;
    if (W.Readable) {
      Progress.Bytes += W.Identity.Size;
      Transaction.Add(W.Id, W.Path, W.Identity, W.IndexedAt);
      Added->Add(W.Path, TQVXKTIndexedFile{W.Id, W.Identity, W.IndexedAt});
    } else if (FWatchNote) {
      FWatchNote->Unread.push_back(W.Path);
    }
    if (const auto Now = std::chrono::steady_clock::now(); Now - LastReport > std::chrono::milliseconds(100)) {
      LastReport = Now;
      Report();
    }
  }

  // The readers are done (every file consumed): the postings of the files
  // read are one new segment, serialized on as many threads while this one
  // writes them.
  if (!Postings.Empty()) {
    Transaction.BeginSegment(FirstId, FirstId + static_cast<int64_t>(Work.size()) - 1,
                             static_cast<int64_t>(Added->Count()));
    Postings.Finish(Threads, [&](const TQVXKTPostingBucket& B) { Transaction.AddBucket(B); });
  }

  // What the walk no longer reaches: for the scope's own walk, gone or
  // filtered out under the directories walked, and elsewhere only what is
  // gone. For another walk, only what it proves gone: a file under its
  // directories that it would have examined by its path (its masks,
  // exclusions and depth) and did not reach is looked at, and dropped when
  // it is gone or no longer a regular file; one its filters passed over,
  // or that lies elsewhere, stays.
  auto Examined = [&](std::string_view Path) {
    return std::any_of(Dirs.begin(), Dirs.end(), [&](const std::string& Dir) {
      return !QVXKTWalkExaminations(Dir, Path, Searched.Settings).empty();
    });
  };
  for (size_t I = 0; I < Indexed->Count(); ++I) {
    if (Reached[I] != 0 || Dropped[I] != 0) continue;
    const std::string Path(Indexed->PathOf(Indexed->Files[I]));
    struct stat St {};
    const bool Gone = Defines ? UnderAny(Path, Roots) || ::lstat(Path.c_str(), &St) != 0
                              : UnderAny(Path, Roots) && Examined(Path) && GoneOrNotRegular(Path);
    if (Gone) {
      Drop(static_cast<ptrdiff_t>(I));
      ++Progress.Removed;
    }
  }
  const std::string NewScopeText = Defines ? QVXKTScopeText(Searched) : ScopeText;
  if (NewScopeText != ScopeText) Transaction.SetMetaText("scope", NewScopeText);
  // The files as this refresh leaves them, for the snapshot and for the
  // searches that follow (as long as no other connection writes: Begin
  // compares data_version).
  std::shared_ptr<const TQVXKTIndexedFiles> Now = Indexed;
  if (Killed > 0 || Added->Count() > 0 || Indexed->FromTable) {
    auto Changed = std::make_shared<TQVXKTIndexedFiles>();
    Changed->Paths.reserve(Indexed->Paths.size() + Added->Paths.size());
    Changed->Files.reserve(Indexed->Count() + Added->Count());
    for (size_t I = 0; I < Indexed->Count(); ++I)
      if (Dropped[I] == 0) Changed->Add(Indexed->PathOf(Indexed->Files[I]), Indexed->Files[I]);
    for (const TQVXKTIndexedFile& F : Added->Files) Changed->Add(Added->PathOf(F), F);
    Changed->Index();
    Now = std::move(Changed);
  }
  // A refresh that changed nothing writes nothing.
  if (Killed > 0 || Added->Count() > 0 || Renew || Indexed->FromTable) Transaction.WriteSnapshot(*Now);
  WriteWatch(Transaction);
  Transaction.Commit();
  FFiles = std::move(Now);
  FFilesVersion = FStore->DataVersion();
  Progress.Done = true;
  Report();
  return Progress;
}

std::unique_ptr<TQVXKTWatchState> TQVXFileIndex::StartWatch(TQVXKTIndexStore& S, const std::vector<std::string>& Dirs,
                                                            const TQVXKTWalkSettings& Settings) {
  // Without Watch, a tree watched before stays watched, but none is started.
  std::string Root;
  if (!FWatch) {
    const std::optional<TQVXKTWatchRecord> Old = QVXKTParseWatchRecord(S.MetaText("watch"));
    if (!Old) return nullptr;
    Root = Old->Root;
  }
  auto State = std::make_unique<TQVXKTWatchState>();
  TQVXKTWatchman Watchman(FWatchTimeout);
  std::string Why;
  if (!QVXKTStartWatchRecord(Watchman, TQVXKTIndexScope{Dirs, Settings}, Root, State->Record, Why)) {
    Note("index: searches will walk: " + Why);
    return nullptr;
  }
  return State;
}

void TQVXFileIndex::WriteWatch(TQVXKTIndexRefresh& Transaction) {
  if (TQVXKTWatchState* W = FWatchNote) {
    if (W->Changes)
      QVXKTAdvanceWatchRecord(W->Record, *W->Changes, W->Unread);
    else
      W->Record.Unindexed = W->Unread;
    std::string Text;
    try {
      Text = QVXKTWatchRecordText(W->Record);
    } catch (const std::exception& E) {
      Note(std::string("index: searches will walk: the watch cannot be recorded: ") + E.what());
    }
    Transaction.SetMetaText("watch", Text);
  } else if (!FStore->MetaText("watch").empty()) {
    // Refreshed without Watchman's clock: the record no longer says what
    // the index holds.
    Transaction.SetMetaText("watch", "");
  }
}

std::optional<TQVXKTKnownFiles> TQVXFileIndex::KnownFiles(const TQVXKTContentKey& Key,
                                                          const std::vector<std::string>& Dirs,
                                                          const TQVXKTWalkSettings& Settings) {
  FWatched.reset();
  auto Walk = [this](const std::string& Why) -> std::optional<TQVXKTKnownFiles> {
    Note("index: the search walks: " + Why);
    CompleteCandidates();
    return std::nullopt;
  };
  try {
    WaitForFiles();
    if (!FStore) return std::nullopt;
    auto State = std::make_unique<TQVXKTWatchState>();
    State->Text = FStore->MetaText("watch");
    if (State->Text.empty()) return std::nullopt;  // never watched: nothing to say
    std::optional<TQVXKTWatchRecord> Record = QVXKTParseWatchRecord(State->Text);
    if (!Record) return Walk("the index's watch record cannot be read");
    State->Record = std::move(*Record);
    const TQVXKTIndexFolding Folding = QVXKTIndexFoldingFor(Key.TextKind);
    const TQVXKTTrigramQuery Query = QVXKTTrigramQueryOf(Key.Code, Folding);
    if (!Key.Encoding.empty()) return Walk("the index holds the files as the default encoding reads them");
    std::string Why;
    if (!QVXKTWatchServes(State->Record, Dirs, Settings, Why)) return Walk(Why);
    // The files the search may find: the query's candidates, in ascending
    // order of their ids.
    std::vector<int64_t> Ids;
    std::shared_ptr<const TQVXKTIndexedFiles> Files;
    int64_t Version = 0;
    const bool Unbounded = Query.Kind == TQVXKTTrigramQuery::TKind::True;
    if (Unbounded) {
      Version = FStore->DataVersion();
    } else {
      const auto* Candidates = dynamic_cast<const TCandidates*>(FLastCandidates.get());
      if (!FLastQuery || !(*FLastQuery == Query) || FLastFolding != Folding || !Candidates || !Candidates->Ids())
        return Walk("the index has no candidates for this search");
      if (!Candidates->Files() || (!FLastPartial && Candidates->Files() != FFiles.get()) ||
          FStore->DataVersion() != FLastVersion)
        return Walk("the index changed while the search began");
      Version = FLastVersion;
      Ids.reserve(static_cast<size_t>(Candidates->Ids()->Count()));
      Candidates->Ids()->ForEach([&Ids](int64_t Id) {
        Ids.push_back(Id);
        return true;
      });
    }
    TQVXKTWatchman Watchman(FWatchTimeout);
    // Whether the index holds a changed path: asked of the file itself,
    // row by row, since a search by the record reads no more of the table
    // than its candidates and what changed.
    TQVXKTIndexStore& S = *FStore;
    auto Held = [&S](const std::string& Path) { return S.LoadFilesOf({}, {Path})->Count() > 0; };
    State->Changes = QVXKTWatchedChangesOf(Watchman, State->Record, Held, Why);
    if (!State->Changes) return Walk(Why);
    {
      // The changed files' rows beside the candidates' (Begin read those,
      // or all of them), from the moment the candidates were worked out at.
      std::vector<std::string> Paths = State->Changes->Changed;
      Paths.insert(Paths.end(), State->Changes->Gone.begin(), State->Changes->Gone.end());
      TQVXKTIndexReading Reading(S);
      if (S.DataVersion() != Version) return Walk("the index changed while the search began");
      const auto* Candidates = dynamic_cast<const TCandidates*>(FLastCandidates.get());
      const TQVXKTIndexedFiles* Read = Unbounded || !Candidates ? nullptr : Candidates->Files();
      if (Read != nullptr && Read == FFiles.get())
        Files = FFiles;  // every row: the changed ones among them
      else if (Paths.empty() && Read != nullptr)
        Files = std::shared_ptr<const TQVXKTIndexedFiles>(FLastCandidates, Read);
      else
        Files = WithRows(Read, *S.LoadFilesOf({}, Paths));
      Reading.End();
      if (Candidates != nullptr && !Unbounded && Files.get() != Read) {
        Candidates->SetFiles(Ready(Files));
        FLastPartial = true;
      }
    }
    // A query that rules out nothing is a scan either way: the search walks
    // as one without an index (no look at each file, nothing noted), and
    // the update after it goes by Watchman's changes all the same.
    TQVXKTKnownFiles Known;
    if (Unbounded)
      Known.Scan = true;
    else
      Known = QVXKTWatchedKnownFiles(State->Record, *Files, Ids, *State->Changes, Dirs, Settings);
    State->Files = Files;
    State->Version = Version;
    FWatched = std::move(State);
    return Known;
  } catch (const std::exception& E) {
    return Walk(E.what());
  }
}

void TQVXFileIndex::CompleteCandidates() {
  if (!FLastPartial || !FLastCandidates || !FStore) return;
  FLastPartial = false;
  const auto& Candidates = dynamic_cast<const TCandidates&>(*FLastCandidates);
  // Every file's row, for a walk that asks of every file; read at the
  // moment the candidates were worked out, or, should the file have changed
  // since, none: every file a candidate.
  std::shared_ptr<const TQVXKTIndexedFiles> All;
  try {
    TQVXKTIndexReading Reading(*FStore);
    if (FStore->DataVersion() == FLastVersion) {
      All = FFiles && FFilesVersion == FLastVersion ? FFiles : FStore->LoadFiles();
      FFiles = All;
      FFilesVersion = FLastVersion;
    }
    Reading.End();
  } catch (const EQVXIndexError&) {
    All.reset();
  }
  Candidates.SetFiles(Ready(std::move(All)));
}

TQVXKTIndexProgress TQVXFileIndex::RefreshFromWatch(TQVXSearchFileGrep& Search) {
  std::unique_ptr<TQVXKTWatchState> Watched = std::move(FWatched);
  StopRecord();
  // A search that walked through an index that is watched (or to be) is
  // followed by a walk that takes Watchman's clock, so that the next one
  // need not walk; of the search's own view, as after any search: one
  // narrower than the scope must not shrink it.
  if (!Watched) return Walk(Search, false);
  WaitForFiles();
  TQVXKTIndexStore& S = Store(true);
  {
    TQVXKTIndexRefresh Transaction(S);
    if (S.DataVersion() == Watched->Version && S.MetaText("watch") == Watched->Text) {
      // Nothing changed: the index and its clock stand as they are.
      // The search read only its candidates' and the changed files' rows
      // (Begin, KnownFiles); nothing of the table is read here unless
      // something changed.
      if (Watched->Changes->Changed.empty() && Watched->Changes->Gone.empty()) {
        TQVXKTIndexProgress Progress;
        Progress.Done = true;
        if (TQVXKTIndexProgressEvent Handler = OnRefreshProgress) {
          Progress.Files = S.FileRows();
          Handler(this, Progress);
        }
        return Progress;
      }
      std::shared_ptr<const TQVXKTIndexedFiles> Indexed =
          FFiles && FFilesVersion == Watched->Version ? FFiles : S.LoadFiles();
      FFiles.reset();
      // Every file stands as indexed but the changed (read again) and the
      // gone (not seen: dropped); changed files the index lacks are new.
      std::vector<uint8_t> Mark(Indexed->Count(), 0);
      std::vector<TQVXKTSeenFile> Seen;
      for (const std::string& P : Watched->Changes->Changed) {
        if (const ptrdiff_t At = Indexed->Find(P); At >= 0)
          Mark[static_cast<size_t>(At)] = 1;
        else
          Seen.push_back({P, TQVXKTFileIdentity()});
      }
      for (const std::string& P : Watched->Changes->Gone)
        if (const ptrdiff_t At = Indexed->Find(P); At >= 0) Mark[static_cast<size_t>(At)] = 2;
      Seen.reserve(Seen.size() + Indexed->Count());
      for (size_t I = 0; I < Indexed->Count(); ++I) {
        if (Mark[I] == 2) continue;
        TQVXKTSeenFile F;
        F.At = static_cast<ptrdiff_t>(I);
        F.Trusted = Mark[I] == 0;
        Seen.push_back(std::move(F));
      }
      TWatchNoting Noting(FWatchNote, Watched.get());
      return Update(Transaction, Watched->Record.Scope, false, Indexed, Seen, Indexed.get());
    }
  }
  Note("index: another refresh wrote the index after the search began; it is walked again");
  return Walk(Search, false);
}

}  // namespace qvx
