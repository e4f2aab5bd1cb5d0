#include <qvx/index/FileIndex.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <system_error>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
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
};

// The files table as read at one moment; shared, and never changed.
struct TQVXKTIndexedFiles {
  std::unordered_map<std::string, TQVXKTIndexedFile> ByPath;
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
  TCandidates(TFilesFuture Files, std::unordered_set<int64_t> Ids, int64_t Margin)
      : FFiles(std::move(Files)), FIds(std::move(Ids)), FMargin(Margin) {}

  bool MayHold(const std::string& Path, const TSearchRec& Entry) const override {
    if (!Entry.Regular) return true;
    const std::shared_ptr<const TQVXKTIndexedFiles>& Files = FFiles.get();
    if (!Files) return true;
    const auto It = Files->ByPath.find(Path);
    if (It == Files->ByPath.end()) return true;
    if (!Trusted(It->second, TQVXKTFileIdentity::Of(Entry), FMargin)) return true;
    return FIds.count(It->second.Id) > 0;
  }

private:
  TFilesFuture FFiles;
  std::unordered_set<int64_t> FIds;
  int64_t FMargin;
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
  TQVXKTStatement S(Store.Db(), Store.FileName(),
                    "SELECT id, path, size, mtime, ctime, inode, device, indexed_at FROM files");
  while (S.Step()) {
    TQVXKTIndexedFile F;
    F.Id = S.Integer(0);
    F.Identity = {S.Integer(2), S.Integer(3), S.Integer(4), S.Integer(5), S.Integer(6)};
    F.IndexedAt = S.Integer(7);
    Files->ByPath.emplace(std::string(S.Blob(1)), F);
  }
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
  TRefreshSink(TQVXSearchFileGrep& Search, const TQVXKTIndexedFiles& Files, int64_t Margin)
      : FSearch(Search), FFiles(Files), FMargin(Margin) {}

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
    if (!Entry.Regular || !Seen.insert(Path).second) return false;
    const auto It = FFiles.ByPath.find(Path);
    if (It == FFiles.ByPath.end() || !Trusted(It->second, TQVXKTFileIdentity::Of(Entry), FMargin))
      ToRead.push_back(Path);
    return false;
  }

  std::unordered_set<std::string> Seen;
  std::vector<std::string> ToRead;

private:
  TQVXSearchFileGrep& FSearch;
  const TQVXKTIndexedFiles& FFiles;
  int64_t FMargin;
};

bool UnderAny(const std::string& Path, const std::vector<std::string>& Roots) {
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

int64_t TQVXFileIndex::FileCount() { return static_cast<int64_t>(Files()->ByPath.size()); }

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
  if (Match.empty()) return nullptr;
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
    const int64_t Margin = int64_t(FRacyMargin) * FileTimeTicksPerMSec;
    const int64_t Version = DataVersion(S);
    if (!Answered || (FFiles && Version == FFilesVersion)) {
      // Nothing written since the files were read: they still hold.
      S.Exec("COMMIT");
      if (Answered) Result = std::make_shared<TCandidates>(Ready(FFiles), std::move(Ids), Margin);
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
      Result = std::make_shared<TCandidates>(std::move(Files), std::move(Ids), Margin);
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
  WaitForFiles();
  FLastCandidates.reset();
  FLastMatch.clear();
  FFiles.reset();
  TQVXKTIndexStore& S = Store(true);
  const int64_t Margin = int64_t(FRacyMargin) * FileTimeTicksPerMSec;
  TQVXKTIndexProgress Progress;
  auto Report = [this, &Progress] {
    if (TQVXKTIndexProgressEvent Handler = OnRefreshProgress) Handler(this, Progress);
  };

  // Held from the first read to the commit: no other refresh interleaves.
  S.Exec("BEGIN IMMEDIATE");
  std::shared_ptr<TQVXKTIndexedFiles> Indexed;
  std::vector<std::string> Dropped;
  std::vector<std::pair<std::string, TQVXKTIndexedFile>> Added;
  try {
    // Once more rows are dead than alive, everything is read anew.
    const int64_t Dead = S.Meta("dead");
    Indexed = ReadFiles(S);
    if (Dead > 1000 && Dead > static_cast<int64_t>(Indexed->ByPath.size())) {
      S.Exec("DELETE FROM files; INSERT INTO grams(grams) VALUES('delete-all')");
      S.SetMeta("dead", 0);
      Indexed->ByPath.clear();
    }

    TRefreshSink Sink(Search, *Indexed, Margin);
    TQVXKTFileRecord Rec;
    {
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
    }
    Progress.Files = static_cast<int64_t>(Sink.Seen.size());
    Progress.ToRead = static_cast<int64_t>(Sink.ToRead.size());
    Report();
    // FTS5 merges its segments as they come, which for a build of many
    // files costs more than the inserting itself; a large refresh merges
    // once, at the end, instead (measured on 124 MB of sources: 7.0 s
    // against 4.8 s).
    const bool Bulk = Progress.ToRead > std::max<int64_t>(1000, static_cast<int64_t>(Indexed->ByPath.size()) / 4);
    if (Bulk) S.Exec("INSERT INTO grams(grams, rank) VALUES('automerge', 0)");

    TQVXKTStatement DeleteFile(S.Db(), S.FileName(), "DELETE FROM files WHERE id = ?1");
    TQVXKTStatement InsertFile(S.Db(), S.FileName(),
                               "INSERT INTO files(path, size, mtime, ctime, inode, device, indexed_at)"
                               " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    TQVXKTStatement InsertText(S.Db(), S.FileName(), "INSERT INTO grams(rowid, body) VALUES(?1, ?2)");
    int64_t Killed = 0;
    auto Drop = [&](const std::string& Path) {
      const auto It = Indexed->ByPath.find(Path);
      if (It == Indexed->ByPath.end()) return;
      DeleteFile.Bind(1, It->second.Id).Run();
      Dropped.push_back(Path);
      ++Killed;
    };

    // Readers ahead of this thread, at most Window files ahead of it.
    std::vector<TWork> Work(Sink.ToRead.size());
    for (size_t I = 0; I < Work.size(); ++I) Work[I].Path = std::move(Sink.ToRead[I]);
    const int Threads = ReadThreadCount();
    const size_t Window = static_cast<size_t>(Threads) * 16;
    std::mutex Lock;
    std::condition_variable Changed;
    size_t Next = 0, Consumed = 0;
    bool Stop = false;
    const int64_t MaxSize = FMaxFileSize;
    auto Reader = [&] {
      std::string Buffer;
      TQVXKTTrigramDocumentBuilder Document;
      for (;;) {
        size_t I;
        {
          std::unique_lock Guard(Lock);
          Changed.wait(Guard, [&] { return Stop || Next >= Work.size() || Next < Consumed + Window; });
          if (Stop || Next >= Work.size()) return;
          I = Next++;
        }
        TWork Done;
        Done.Path = Work[I].Path;
        ReadForIndex(Done, MaxSize, Buffer, Document);
        if (Buffer.capacity() > (size_t(16) << 20)) std::string().swap(Buffer);
        {
          std::lock_guard Guard(Lock);
          Done.Ready = true;
          Work[I] = std::move(Done);
        }
        Changed.notify_all();
      }
    };
    std::vector<std::thread> Pool;
    struct TJoin {
      std::vector<std::thread>& Pool;
      std::mutex& Lock;
      std::condition_variable& Changed;
      bool& Stop;
      ~TJoin() {
        {
          std::lock_guard Guard(Lock);
          Stop = true;
        }
        Changed.notify_all();
        for (std::thread& T : Pool) T.join();
      }
    } Join{Pool, Lock, Changed, Stop};
    if (!Work.empty())
      for (int T = 0; T < std::min<int>(Threads, static_cast<int>(Work.size())); ++T) Pool.emplace_back(Reader);

    auto LastReport = std::chrono::steady_clock::now();
    for (size_t I = 0; I < Work.size(); ++I) {
      TWork W;
      {
        std::unique_lock Guard(Lock);
        Changed.wait(Guard, [&] { return Work[I].Ready; });
        W = std::move(Work[I]);
        Work[I] = TWork();
        Consumed = I + 1;
      }
      Changed.notify_all();
      Drop(W.Path);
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
        Added.emplace_back(std::move(W.Path), TQVXKTIndexedFile{Id, W.Identity, W.IndexedAt});
      }
      if (const auto Now = std::chrono::steady_clock::now(); Now - LastReport > std::chrono::milliseconds(100)) {
        LastReport = Now;
        Report();
      }
    }

    // What the walk no longer reaches: gone, or filtered out, under the
    // directories walked; elsewhere only what is gone.
    std::vector<std::string> Roots;
    for (const std::string& Dir : Dirs) Roots.push_back(QVXKTSlashAdd(Dir.empty() ? "/" : Dir));
    for (const auto& [Path, File] : Indexed->ByPath) {
      if (Sink.Seen.count(Path) > 0) continue;
      struct stat St {};
      if (UnderAny(Path, Roots) || ::lstat(Path.c_str(), &St) != 0) {
        Drop(Path);
        ++Progress.Removed;
      }
    }
    S.SetMeta("dead", S.Meta("dead") + Killed);
    if (Bulk) {
      S.Exec(
          "INSERT INTO grams(grams) VALUES('optimize');"
          "INSERT INTO grams(grams, rank) VALUES('automerge', 4);"
          "PRAGMA incremental_vacuum");
    }
    S.Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(S.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // The files as this refresh left them, for the searches that follow (as
  // long as no other connection writes: Begin compares data_version).
  for (const std::string& Path : Dropped) Indexed->ByPath.erase(Path);
  for (auto& [Path, File] : Added) Indexed->ByPath[std::move(Path)] = File;
  FFiles = std::move(Indexed);
  FFilesVersion = DataVersion(S);
  Progress.Done = true;
  Report();
  return Progress;
}

}  // namespace qvx
