#include <qvx/index/FileIndex.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <iterator>
#include <mutex>
#include <system_error>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/filesearch/FileGrep.h>
#include <qvx/filesearch/WalkAhead.h>
#include <qvx/index/IndexStore.h>
#include <qvx/index/TrigramQuery.h>
#include <qvx/platform/FileTime.h>

namespace qvx {

// Who a file is, as the walk sees it.
struct TQVXKTFileIdentity {
  int64_t Size = 0;
  int64_t MTime = 0;  // file-time ticks, UTC
  int64_t CTime = 0;
  int64_t Inode = 0;
  int64_t Device = 0;

  bool operator==(const TQVXKTFileIdentity&) const = default;

  static TQVXKTFileIdentity Of(const TSearchRec& E) {
    return {E.Size, E.LastWriteTime.Ticks, E.ChangeTime.Ticks, static_cast<int64_t>(E.Inode),
            static_cast<int64_t>(E.Device)};
  }
};

struct TQVXKTIndexedFile {
  int64_t Id = 0;
  TQVXKTFileIdentity Identity;
  int64_t IndexedAt = 0;  // file-time ticks, UTC, when its reading began
  size_t PathAt = 0;      // in TQVXKTIndexedFiles::Paths
  size_t PathSize = 0;
};

// The files table as read at one moment; shared, and never changed once
// Index has run. Compact, so that reading 80,000 rows costs little more
// than SQLite's stepping over them: the paths end to end in one string,
// and an open-addressing table of positions in Files by the path's hash.
struct TQVXKTIndexedFiles {
  std::string Paths;
  std::vector<TQVXKTIndexedFile> Files;
  std::vector<uint32_t> Slots;  // 1 + a position in Files; 0 empty
  bool FromTable = false;       // read row by row: the file holds no snapshot of it

  void Add(std::string_view Path, TQVXKTIndexedFile F) {
    F.PathAt = Paths.size();
    F.PathSize = Path.size();
    Paths.append(Path);
    Files.push_back(F);
  }
  std::string_view PathOf(const TQVXKTIndexedFile& F) const {
    return std::string_view(Paths).substr(F.PathAt, F.PathSize);
  }
  size_t Count() const { return Files.size(); }

  // Builds the table; once, after the last Add.
  void Index() {
    size_t Size = 16;
    while (Size < Files.size() * 2) Size *= 2;
    Slots.assign(Size, 0);
    for (size_t I = 0; I < Files.size(); ++I) {
      size_t At = std::hash<std::string_view>()(PathOf(Files[I])) & (Size - 1);
      while (Slots[At] != 0) At = (At + 1) & (Size - 1);
      Slots[At] = static_cast<uint32_t>(I + 1);
    }
  }

  // The position of Path in Files, or -1.
  ptrdiff_t Find(std::string_view Path) const {
    if (Slots.empty()) return -1;
    const size_t Mask = Slots.size() - 1;
    for (size_t At = std::hash<std::string_view>()(Path) & Mask; Slots[At] != 0; At = (At + 1) & Mask)
      if (PathOf(Files[Slots[At] - 1]) == Path) return static_cast<ptrdiff_t>(Slots[At] - 1);
    return -1;
  }
};

namespace {

// The snapshot (IndexStore.h): a header, Files as they lie in memory, then
// Paths. The header's marker shows another machine's byte order or layout,
// and such a snapshot, or one whose sizes do not add up, is not used.
struct TSnapshotHeader {
  uint64_t Marker = 0x5156584946494c31;  // "QVXIFIL1"
  uint64_t RecordSize = sizeof(TQVXKTIndexedFile);
  uint64_t Count = 0;
  uint64_t PathsSize = 0;
};
static_assert(std::is_trivially_copyable_v<TQVXKTIndexedFile>);

std::string SnapshotOf(const TQVXKTIndexedFiles& Files) {
  TSnapshotHeader H;
  H.Count = Files.Files.size();
  H.PathsSize = Files.Paths.size();
  std::string Out(sizeof H + H.Count * sizeof(TQVXKTIndexedFile) + H.PathsSize, '\0');
  std::memcpy(Out.data(), &H, sizeof H);
  if (H.Count > 0) std::memcpy(Out.data() + sizeof H, Files.Files.data(), H.Count * sizeof(TQVXKTIndexedFile));
  if (H.PathsSize > 0)
    std::memcpy(Out.data() + sizeof H + H.Count * sizeof(TQVXKTIndexedFile), Files.Paths.data(), H.PathsSize);
  return Out;
}

// False when Data is no snapshot of this machine's form.
bool FromSnapshot(std::string_view Data, TQVXKTIndexedFiles& Files) {
  TSnapshotHeader H, Want;
  if (Data.size() < sizeof H) return false;
  std::memcpy(&H, Data.data(), sizeof H);
  if (H.Marker != Want.Marker || H.RecordSize != Want.RecordSize || H.Count > Data.size() ||
      Data.size() - sizeof H != H.Count * sizeof(TQVXKTIndexedFile) + H.PathsSize)
    return false;
  Files.Files.resize(H.Count);
  if (H.Count > 0) std::memcpy(Files.Files.data(), Data.data() + sizeof H, H.Count * sizeof(TQVXKTIndexedFile));
  Files.Paths.assign(Data.substr(sizeof H + H.Count * sizeof(TQVXKTIndexedFile)));
  return std::all_of(Files.Files.begin(), Files.Files.end(), [&](const TQVXKTIndexedFile& F) {
    return F.PathAt <= H.PathsSize && F.PathSize <= H.PathsSize - F.PathAt;
  });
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

namespace {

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
  // Without Files (Answered false), every file is a candidate; Record,
  // when set, notes every regular file asked about.
  TCandidates(TFilesFuture Files, bool Answered, std::unordered_set<int64_t> Ids, int64_t Margin,
              std::shared_ptr<TQVXKTIndexRecord> Record)
      : FFiles(std::move(Files)),
        FAnswered(Answered),
        FIds(std::move(Ids)),
        FMargin(Margin),
        FRecord(std::move(Record)) {
    if (FRecord) FRecord->Used = true;
  }

  bool MayHold(const std::string& Path, const TSearchRec& Entry) const override {
    if (!Entry.Regular || (!FAnswered && !FRecord)) return true;
    TQVXKTSeenFile Seen{std::string(), TQVXKTFileIdentity::Of(Entry)};
    const TQVXKTIndexedFiles* Files = FFiles.valid() ? FFiles.get().get() : nullptr;
    const TQVXKTIndexedFile* F = nullptr;
    if (Files && (Seen.At = Files->Find(Path)) >= 0) {
      F = &Files->Files[static_cast<size_t>(Seen.At)];
      Seen.Trusted = Trusted(*F, Seen.Identity, FMargin);
    }
    const bool Hold = !FAnswered || !F || !Seen.Trusted || FIds.count(F->Id) > 0;
    if (FRecord) {
      if (Files && !FRecord->LooksUpIn(FFiles.get())) Seen.At = TQVXKTSeenFile::NotLookedUp;
      if (Seen.At < 0) Seen.Path = Path;  // else the record's Files hold it
      FRecord->Note(std::move(Seen));
    }
    return Hold;
  }

private:
  TFilesFuture FFiles;
  bool FAnswered;
  std::unordered_set<int64_t> FIds;
  int64_t FMargin;
  std::shared_ptr<TQVXKTIndexRecord> FRecord;
};

TFilesFuture Ready(std::shared_ptr<const TQVXKTIndexedFiles> Files) {
  std::promise<std::shared_ptr<const TQVXKTIndexedFiles>> Promise;
  Promise.set_value(std::move(Files));
  return Promise.get_future().share();
}

int64_t DataVersion(TQVXKTIndexStore& S) {
  TQVXKTStatement V(S.Db(), S.FileName(), "PRAGMA data_version");
  const int64_t Version = V.Step() ? V.Integer(0) : 0;
  V.Reset();
  return Version;
}

std::shared_ptr<TQVXKTIndexedFiles> ReadFiles(TQVXKTIndexStore& Store) {
  auto Files = std::make_shared<TQVXKTIndexedFiles>();
  {
    TQVXKTStatement Snapshot(Store.Db(), Store.FileName(), "SELECT data FROM snapshot");
    const bool Usable = Snapshot.Step() && FromSnapshot(Snapshot.Blob(0), *Files);
    Snapshot.Reset();
    if (Usable) {
      Files->Index();
      return Files;
    }
    *Files = TQVXKTIndexedFiles();
    Files->FromTable = true;
  }
  TQVXKTStatement S(Store.Db(), Store.FileName(),
                    "SELECT id, path, size, mtime, ctime, inode, device, indexed_at FROM files");
  while (S.Step()) {
    TQVXKTIndexedFile F;
    F.Id = S.Integer(0);
    F.Identity = {S.Integer(2), S.Integer(3), S.Integer(4), S.Integer(5), S.Integer(6)};
    F.IndexedAt = S.Integer(7);
    Files->Add(S.Blob(1), F);
  }
  Files->Index();
  return Files;
}

// A file to read for the index, and what reading it gave.
struct TWork {
  std::string Path;
  bool Ready = false;
  bool Readable = false;
  TQVXKTFileIdentity Identity;  // from the descriptor, before the read
  int64_t IndexedAt = 0;
  std::string Text;  // the trigram document
};

// Reads Work's file whole, unless it is larger than MaxSize, not regular,
// or changes size meanwhile.
void ReadForIndex(TWork& W, int64_t MaxSize, std::string& Buffer, TQVXKTTrigramDocumentBuilder& Document) {
  W.IndexedAt = NowTicks();
  const int Fd = ::open(W.Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
  Document.Build(std::string_view(Buffer.data(), Got), W.Text);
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
  void DirError(const std::string&, int) override {}
  // The search that uses the index reports them.
  void IgnoreProblems(const std::vector<TQVXKTIgnoreProblem>&) override {}
  void Found(TQVXKTFileRecord&, const std::string&) override {}

  bool ContentTest(const std::string& Path, const TSearchRec& Entry, int, TQVXKTContentMemo*) override {
    if (Entry.Regular) Seen.push_back({Path, TQVXKTFileIdentity::Of(Entry)});
    return false;
  }

  std::vector<TQVXKTSeenFile> Seen;

private:
  TQVXSearchFileGrep& FSearch;
};

bool UnderAny(std::string_view Path, const std::vector<std::string>& Roots) {
  return std::any_of(Roots.begin(), Roots.end(),
                     [&](const std::string& R) { return Path.compare(0, R.size(), R) == 0; });
}

}  // namespace

TQVXFileIndex::TQVXFileIndex(TComponent* AOwner) : TComponent(AOwner) {}

int TQVXFileIndex::ReadThreadCount() const {
  return FReadThreads > 0 ? FReadThreads : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
}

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
  if (FStore) sqlite3_busy_timeout(FStore->Db(), Value);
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

void TQVXFileIndex::SetMaxFileSize(int64_t Value) {
  if (Value < 0) throw EConvertError("MaxFileSize must be 0 or more bytes, not " + std::to_string(Value));
  FMaxFileSize = Value;
}

void TQVXFileIndex::Close() {
  WaitForFiles();
  FLastCandidates.reset();
  FLastMatch.clear();
  FFiles.reset();
  FStore.reset();
}

TQVXKTIndexStore& TQVXFileIndex::Store(bool Write) {
  if (FStore && Write && !FStore->Writable()) Close();
  if (!FStore) FStore = std::make_unique<TQVXKTIndexStore>(FFileName, Write, FBusyTimeout);
  return *FStore;
}

std::shared_ptr<const TQVXKTIndexedFiles> TQVXFileIndex::Files() {
  WaitForFiles();
  if (!FFiles) FFiles = ReadFiles(Store(false));
  return FFiles;
}

int64_t TQVXFileIndex::FileCount() { return static_cast<int64_t>(Files()->Count()); }

void TQVXFileIndex::Rebuild() {
  Close();
  if (FFileName.empty()) throw EQVXIndexError("No index file given");
  // A damaged file may not open at all: it is replaced, not emptied.
  if (::unlink(FFileName.c_str()) != 0 && errno != ENOENT)
    throw EQVXIndexError("Index \"" + FFileName + "\": cannot remove the old index (" + std::strerror(errno) + ")");
  for (const char* Suffix : {"-journal", "-wal", "-shm"}) ::unlink((FFileName + Suffix).c_str());
  Store(true);
}

std::shared_ptr<const TQVXKTContentCandidates> TQVXFileIndex::Begin(const TQVXKTContentKey& Key) {
  const std::string Match = QVXKTTrigramMatch(QVXKTTrigramQueryOf(Key.Code));
  const int64_t Margin = int64_t(FRacyMargin) * FileTimeTicksPerMSec;
  if (Match.empty()) {
    // Nothing to rule out; while recording, the candidates still note.
    if (!FRecord) return nullptr;
    return std::make_shared<TCandidates>(TFilesFuture(), false, std::unordered_set<int64_t>(), Margin, FRecord);
  }
  if (FLastMatch == Match) return FLastCandidates;
  WaitForFiles();
  TQVXKTIndexStore& S = Store(false);
  // The ids and the files from one snapshot of the file: one read
  // transaction, which the reading of the files ends.
  S.Exec("BEGIN");
  std::shared_ptr<const TQVXKTContentCandidates> Result;
  try {
    std::unordered_set<int64_t> Ids;
    TQVXKTStatement Query(S.Db(), S.FileName(), "SELECT rowid FROM grams WHERE grams MATCH ?1");
    Query.BindText(1, Match);
    bool Answered = true;
    try {
      while (Query.Step()) Ids.insert(Query.Integer(0));
    } catch (const EQVXIndexError&) {
      // A query FTS5 cannot take (nested beyond its limit) bounds
      // nothing: every file is a candidate.
      if (!Query.QueryError()) throw;
      Answered = false;
    }
    const int64_t Version = DataVersion(S);
    if (!Answered || (FFiles && Version == FFilesVersion)) {
      // Nothing written since the files were read: they still hold.
      S.Exec("COMMIT");
      if (Answered || FRecord)
        Result = std::make_shared<TCandidates>(Ready(FFiles), Answered, std::move(Ids), Margin, FRecord);
    } else {
      FFiles.reset();
      // Read on a thread of its own while the search's walk starts; this
      // component leaves the connection alone until it is done
      // (WaitForFiles). A failure rolls back and leaves every file a
      // candidate.
      auto Read = [&S] {
        try {
          std::shared_ptr<const TQVXKTIndexedFiles> Files = ReadFiles(S);
          S.Exec("COMMIT");
          return Files;
        } catch (const std::exception&) {
          sqlite3_exec(S.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
          return std::shared_ptr<const TQVXKTIndexedFiles>();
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
      Result = std::make_shared<TCandidates>(std::move(Files), true, std::move(Ids), Margin, FRecord);
    }
  } catch (...) {
    sqlite3_exec(S.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  FLastMatch = Match;
  FLastCandidates = Result;
  return Result;
}

void TQVXFileIndex::WaitForFiles() {
  if (!FPendingFiles.valid()) return;
  FFiles = FPendingFiles.get();
  FFilesVersion = FPendingVersion;
  FPendingFiles = {};
}

TQVXKTIndexProgress TQVXFileIndex::Refresh(TQVXSearchFileGrep& Search) {
  const TQVXKTWalkSettings Settings = [&] {
    TQVXKTWalkSettings W = Search.WalkSettings();
    W.ContentTest = true;
    return W;
  }();
  const std::vector<std::string> Dirs = QVXKTSplitList(Search.Dirs());
  FRecord.reset();
  WaitForFiles();
  FLastCandidates.reset();
  FLastMatch.clear();
  FFiles.reset();
  TQVXKTIndexStore& S = Store(true);

  // Held from the first read to the commit: no other refresh interleaves.
  S.Exec("BEGIN IMMEDIATE");
  try {
    // The files table is read on a thread of its own while the walk runs
    // (which leaves the connection alone); the two meet after the walk.
    auto Read = [&S] { return ReadFiles(S); };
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
    const TQVXKTIndexProgress Progress = Update(Dirs, std::move(Indexed), Sink.Seen, nullptr);
    return Progress;
  } catch (...) {
    sqlite3_exec(S.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void TQVXFileIndex::StartRecord() {
  WaitForFiles();
  // Made here when missing, and refused here when it cannot be written:
  // before the search, not after it.
  Store(true);
  FLastCandidates.reset();
  FLastMatch.clear();
  FRecord = std::make_shared<TQVXKTIndexRecord>();
}

void TQVXFileIndex::StopRecord() {
  FRecord.reset();
  FLastCandidates.reset();
  FLastMatch.clear();
}

TQVXKTIndexProgress TQVXFileIndex::RefreshFromRecord(TQVXSearchFileGrep& Search) {
  std::shared_ptr<TQVXKTIndexRecord> Record = std::move(FRecord);
  StopRecord();
  // No content test asked the candidates (no expression, or a walk method
  // of its own): the record says nothing, and the index walks itself.
  if (!Record || !Record->Used) return Refresh(Search);
  const std::vector<std::string> Dirs = QVXKTSplitList(Search.Dirs());
  WaitForFiles();
  TQVXKTIndexStore& S = Store(true);
  S.Exec("BEGIN IMMEDIATE");
  try {
    // The files the search went by, unless another connection wrote since.
    std::shared_ptr<const TQVXKTIndexedFiles> Indexed =
        FFiles && DataVersion(S) == FFilesVersion ? FFiles : ReadFiles(S);
    FFiles.reset();
    const TQVXKTIndexedFiles* LookedUpIn = Record->Files.get();
    return Update(Dirs, std::move(Indexed), Record->Take(), LookedUpIn);
  } catch (...) {
    sqlite3_exec(S.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

TQVXKTIndexProgress TQVXFileIndex::Update(const std::vector<std::string>& Dirs,
                                          std::shared_ptr<const TQVXKTIndexedFiles> Indexed,
                                          const std::vector<TQVXKTSeenFile>& Seen,
                                          const TQVXKTIndexedFiles* LookedUpIn) {
  TQVXKTIndexStore& S = *FStore;
  const int64_t Margin = int64_t(FRacyMargin) * FileTimeTicksPerMSec;
  TQVXKTIndexProgress Progress;
  auto Report = [this, &Progress] {
    if (TQVXKTIndexProgressEvent Handler = OnRefreshProgress) Handler(this, Progress);
  };
  std::vector<std::string> Roots;
  for (const std::string& Dir : Dirs) Roots.push_back(QVXKTSlashAdd(Dir.empty() ? "/" : Dir));

  // Once more rows are dead than alive, everything is read anew.
  const int64_t Dead = S.Meta("dead");
  const bool Renew = Dead > 1000 && Dead > static_cast<int64_t>(Indexed->Count());
  if (Renew) {
    S.Exec("DELETE FROM files; INSERT INTO grams(grams) VALUES('delete-all')");
    S.SetMeta("dead", 0);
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
    ++Progress.Files;
    if (At >= 0) {
      Reached[static_cast<size_t>(At)] = 1;
      if (Known ? F.Trusted : Trusted(Indexed->Files[static_cast<size_t>(At)], F.Identity, Margin)) continue;
    } else {
      New.insert(Path);
    }
    ToRead.emplace_back(Path);
  }
  Progress.ToRead = static_cast<int64_t>(ToRead.size());
  Report();
  // FTS5 merges its segments as they come, which for a build of many
  // files costs more than the inserting itself; a large refresh merges
  // once, at the end, instead (measured on 124 MB of sources: 7.0 s
  // against 4.8 s).
  const bool Bulk = Progress.ToRead > std::max<int64_t>(1000, static_cast<int64_t>(Indexed->Count()) / 4);
  if (Bulk) S.Exec("INSERT INTO grams(grams, rank) VALUES('automerge', 0)");

  TQVXKTStatement DeleteFile(S.Db(), S.FileName(), "DELETE FROM files WHERE id = ?1");
  TQVXKTStatement InsertFile(S.Db(), S.FileName(),
                             "INSERT INTO files(path, size, mtime, ctime, inode, device, indexed_at)"
                             " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  TQVXKTStatement InsertText(S.Db(), S.FileName(), "INSERT INTO grams(rowid, body) VALUES(?1, ?2)");
  std::vector<uint8_t> Dropped(Indexed->Count(), 0);
  int64_t Killed = 0;
  auto Drop = [&](ptrdiff_t At) {
    if (At < 0) return;
    DeleteFile.Bind(1, Indexed->Files[static_cast<size_t>(At)].Id).Run();
    Dropped[static_cast<size_t>(At)] = 1;
    ++Killed;
  };
  auto Added = std::make_shared<TQVXKTIndexedFiles>();

  // Readers ahead of this thread, at most Window files ahead of it. The
  // readers are far faster than SQLite takes their documents, so waking
  // them is what costs: this thread wakes them once per half window (or
  // when it must wait itself), and a reader wakes this thread only with
  // the file it is waiting for.
  std::vector<TWork> Work(ToRead.size());
  for (size_t I = 0; I < Work.size(); ++I) Work[I].Path = std::move(ToRead[I]);
  const int Threads = ReadThreadCount();
  const size_t Window = static_cast<size_t>(Threads) * 16;
  const size_t HalfWindow = Window / 2;
  std::mutex Lock;
  std::condition_variable Room;   // the readers': room in the window, or stop
  std::condition_variable Ready;  // this thread's: the file it waits for
  size_t Next = 0, Consumed = 0;
  bool Waiting = false;  // this thread, for Work[Consumed]
  bool Stop = false;
  const int64_t MaxSize = FMaxFileSize;
  auto Reader = [&] {
    std::string Buffer;
    TQVXKTTrigramDocumentBuilder Document;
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
      ReadForIndex(Done, MaxSize, Buffer, Document);
      if (Buffer.capacity() > (size_t(16) << 20)) std::string().swap(Buffer);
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
      InsertFile.BindBlob(1, W.Path)
          .Bind(2, W.Identity.Size)
          .Bind(3, W.Identity.MTime)
          .Bind(4, W.Identity.CTime)
          .Bind(5, W.Identity.Inode)
          .Bind(6, W.Identity.Device)
          .Bind(7, W.IndexedAt)
          .Run();
      const int64_t Id = sqlite3_last_insert_rowid(S.Db());
      InsertText.Bind(1, Id).BindText(2, W.Text).Run();
      Added->Add(W.Path, TQVXKTIndexedFile{Id, W.Identity, W.IndexedAt});
    }
    if (const auto Now = std::chrono::steady_clock::now(); Now - LastReport > std::chrono::milliseconds(100)) {
      LastReport = Now;
      Report();
    }
  }

  // What the walk no longer reaches: gone, or filtered out, under the
  // directories walked; elsewhere only what is gone.
  for (size_t I = 0; I < Indexed->Count(); ++I) {
    if (Reached[I] != 0 || Dropped[I] != 0) continue;
    const std::string Path(Indexed->PathOf(Indexed->Files[I]));
    struct stat St {};
    if (UnderAny(Path, Roots) || ::lstat(Path.c_str(), &St) != 0) {
      Drop(static_cast<ptrdiff_t>(I));
      ++Progress.Removed;
    }
  }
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
  if (Killed > 0) S.SetMeta("dead", S.Meta("dead") + Killed);
  if (Killed > 0 || Added->Count() > 0 || Renew || Indexed->FromTable) {
    S.Exec("DELETE FROM snapshot");
    TQVXKTStatement(S.Db(), S.FileName(), "INSERT INTO snapshot(data) VALUES(?1)").BindBlob(1, SnapshotOf(*Now)).Run();
  }
  if (Bulk) {
    S.Exec(
        "INSERT INTO grams(grams) VALUES('optimize');"
        "INSERT INTO grams(grams, rank) VALUES('automerge', 4);"
        "PRAGMA incremental_vacuum");
  }
  S.Exec("COMMIT");
  FFiles = std::move(Now);
  FFilesVersion = DataVersion(S);
  Progress.Done = true;
  Report();
  return Progress;
}

}  // namespace qvx
