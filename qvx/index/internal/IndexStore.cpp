#include <qvx/index/internal/IndexStore.h>

#include <roaring/roaring.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <qvx/index/internal/IndexSnapshot.h>
#include <qvx/index/internal/TrigramQuery.h>
#include <qvx/platform/AtomicFile.h>

namespace qvx {

namespace {

// SQLite's code as the error the index raises, for File.
[[noreturn]] void IndexFail(sqlite3* Db, int Code, const std::string& File, const std::string& What) {
  const int Primary = Code & 0xFF;
  std::string Reason = Db != nullptr ? sqlite3_errmsg(Db) : sqlite3_errstr(Code);
  // What the system said, where SQLite's words hide it (a write refused
  // for a full disk or a file size limit reads "disk I/O error").
  if (const int Errno = Db != nullptr ? sqlite3_system_errno(Db) : 0; Errno != 0 && Primary == SQLITE_IOERR)
    Reason += ": " + std::string(std::strerror(Errno));
  std::string Message = "Index \"" + File + "\": ";
  if (Primary == SQLITE_BUSY || Primary == SQLITE_LOCKED)
    Message += "index busy: another process holds it (" + Reason + ")";
  else if (Primary == SQLITE_CORRUPT)
    throw EQVXKTDamagedIndex(Message + "the index is damaged (" + Reason + "); rebuild it");
  else if (Primary == SQLITE_NOTADB)
    throw EQVXKTDamagedIndex(Message + "not an index, or a damaged one (" + Reason + "); rebuild it");
  else if (Primary == SQLITE_FULL)
    throw EQVXIndexUnwritable(Message + "the disk is full (" + Reason + "); the index is unchanged");
  else if (Primary == SQLITE_READONLY)
    throw EQVXIndexUnwritable(Message + "cannot write the index (" + Reason + ")");
  else if (Primary == SQLITE_IOERR) {
    Message += "cannot read or write the index (" + Reason + "); the index is unchanged";
    const int Errno = Db != nullptr ? sqlite3_system_errno(Db) : 0;
    if (Errno == ENOSPC || Errno == EDQUOT || Errno == EFBIG || Errno == EROFS) throw EQVXIndexUnwritable(Message);
  } else
    Message += What + ": " + Reason;
  throw EQVXIndexError(Message);
}

}  // namespace

// ---------------------------------------------------------------------------
// TQVXKTStatement

// One prepared statement, reset after each use.
class TQVXKTStatement {
public:
  TQVXKTStatement(sqlite3* Db, const std::string& FileName, const char* Sql);
  ~TQVXKTStatement();
  TQVXKTStatement(const TQVXKTStatement&) = delete;
  TQVXKTStatement& operator=(const TQVXKTStatement&) = delete;

  TQVXKTStatement& Bind(int Index, int64_t Value);
  // Copy false: Value stays as it is until the statement has run.
  TQVXKTStatement& BindBlob(int Index, std::string_view Value, bool Copy = true);
  TQVXKTStatement& BindText(int Index, std::string_view Value);
  // True with a row, false when done (the statement is then reset).
  bool Step();
  void Run() {
    while (Step()) {
    }
  }
  int64_t Integer(int Column) const;
  std::string_view Blob(int Column) const;
  void Reset();

private:
  sqlite3* FDb;
  const std::string& FFileName;
  sqlite3_stmt* FStmt = nullptr;
};

TQVXKTStatement::TQVXKTStatement(sqlite3* Db, const std::string& FileName, const char* Sql)
    : FDb(Db), FFileName(FileName) {
  const int Rc = sqlite3_prepare_v2(Db, Sql, -1, &FStmt, nullptr);
  if (Rc != SQLITE_OK) IndexFail(Db, Rc, FileName, "cannot read the index");
}

TQVXKTStatement::~TQVXKTStatement() { sqlite3_finalize(FStmt); }

TQVXKTStatement& TQVXKTStatement::Bind(int Index, int64_t Value) {
  sqlite3_bind_int64(FStmt, Index, Value);
  return *this;
}

TQVXKTStatement& TQVXKTStatement::BindBlob(int Index, std::string_view Value, bool Copy) {
  sqlite3_bind_blob64(FStmt, Index, Value.data(), Value.size(), Copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
  return *this;
}

TQVXKTStatement& TQVXKTStatement::BindText(int Index, std::string_view Value) {
  sqlite3_bind_text64(FStmt, Index, Value.data(), Value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

bool TQVXKTStatement::Step() {
  const int Rc = sqlite3_step(FStmt);
  if (Rc == SQLITE_ROW) return true;
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
  if (Rc == SQLITE_DONE) return false;
  IndexFail(FDb, Rc, FFileName, "cannot use the index");
}

int64_t TQVXKTStatement::Integer(int Column) const { return sqlite3_column_int64(FStmt, Column); }

std::string_view TQVXKTStatement::Blob(int Column) const {
  const void* Data = sqlite3_column_blob(FStmt, Column);
  const int Size = sqlite3_column_bytes(FStmt, Column);
  return Data != nullptr ? std::string_view(static_cast<const char*>(Data), static_cast<size_t>(Size))
                         : std::string_view();
}

void TQVXKTStatement::Reset() {
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
}

namespace {

// The columns a files row is read from, and the row as the index holds it.
#define QVXKT_FILE_COLUMNS "SELECT id, path, size, mtime, ctime, inode, device, indexed_at FROM files"

TQVXKTIndexedFile FileRowOf(const TQVXKTStatement& S) {
  TQVXKTIndexedFile F;
  F.Id = S.Integer(0);
  F.Identity = {S.Integer(2), S.Integer(3), S.Integer(4), S.Integer(5), S.Integer(6)};
  F.IndexedAt = S.Integer(7);
  return F;
}

// The one integer Sql answers (0 for no row).
int64_t SingleInteger(sqlite3* Db, const std::string& File, const char* Sql) {
  TQVXKTStatement S(Db, File, Sql);
  const int64_t Value = S.Step() ? S.Integer(0) : 0;
  S.Reset();
  return Value;
}

}  // namespace

// ---------------------------------------------------------------------------
// TQVXKTIndexStore

namespace {

const char* FoldingName(TQVXKTIndexFolding Folding) {
  return Folding == TQVXKTIndexFolding::Simple ? "simple" : "ascii";
}

}  // namespace

TQVXKTIndexFolding TQVXKTIndexStore::Folding() {
  TQVXKTStatement S(FDb, FFileName, "SELECT value FROM meta WHERE key = 'fold'");
  std::string Name;
  if (S.Step()) Name = S.Blob(0);
  S.Reset();
  for (const TQVXKTIndexFolding F : {TQVXKTIndexFolding::Simple, TQVXKTIndexFolding::Ascii})
    if (Name == FoldingName(F)) return F;
  throw EQVXIndexError("Index \"" + FFileName + "\": the index folds text as \"" + Name +
                       "\", which this version does not know; rebuild it");
}

TQVXKTIndexStore::TQVXKTIndexStore(const std::string& FileName, bool Write, int32_t BusyTimeout)
    : FFileName(FileName), FWrite(Write) {
  if (FileName.empty()) throw EQVXIndexError("No index file given");
  // SQLite opens the path itself and would create, or read from, whatever
  // is there: a FIFO, a device or a link to one is refused before it looks.
  RequireRegular(FileName, Write);
  struct stat St {};
  const bool Exists = ::stat(FileName.c_str(), &St) == 0;
  if (!Exists && !Write)
    throw EQVXIndexError("Index \"" + FileName + "\": no such index file (" + std::strerror(errno) + ")");
  // Refused before SQLite writes anything: a file or folder that cannot be
  // written (read-only disk, permissions).
  const bool Writable = Exists && ::access(FileName.c_str(), W_OK) == 0;
  if (Write && Exists && !Writable)
    throw EQVXIndexUnwritable("Index \"" + FileName + "\": cannot write the index (" + std::strerror(errno) + ")");
  // A reading connection opens the file for writing too where it may: a
  // write cut short (killed, a full disk) leaves a hot journal behind,
  // which only a connection that can write rolls back; one opened read-only
  // could not read the index at all until a writer came by.
  const int Flags = Write      ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                    : Writable ? SQLITE_OPEN_READWRITE
                               : SQLITE_OPEN_READONLY;
  const int Rc = sqlite3_open_v2(FileName.c_str(), &FDb, Flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (Rc != SQLITE_OK) {
    std::string Reason = FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(Rc);
    const int Errno = FDb != nullptr ? sqlite3_system_errno(FDb) : 0;
    sqlite3_close(FDb);
    FDb = nullptr;
    const std::string Message = "Index \"" + FileName + "\": cannot " + (Write ? "create or open" : "open") +
                                " the index file (" + Reason + ")";
    // A folder that may not be written; a missing one is a name mistyped.
    if (Write && (Errno == EACCES || Errno == EROFS || Errno == EPERM)) throw EQVXIndexUnwritable(Message);
    if (Write && !Exists) {
      const size_t Slash = FileName.rfind('/');
      const std::string Folder = Slash == std::string::npos ? "." : Slash == 0 ? "/" : FileName.substr(0, Slash);
      if (::access(Folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS))
        throw EQVXIndexUnwritable(Message + ": " + std::strerror(errno));
    }
    throw EQVXIndexError(Message);
  }
  sqlite3_extended_result_codes(FDb, 1);
  sqlite3_busy_timeout(FDb, BusyTimeout);
  try {
    Check();
  } catch (...) {
    sqlite3_close(FDb);
    FDb = nullptr;
    throw;
  }
}

TQVXKTIndexStore::~TQVXKTIndexStore() { sqlite3_close(FDb); }

void TQVXKTIndexStore::Fail(int Code, const std::string& What) const { IndexFail(FDb, Code, FFileName, What); }

void TQVXKTIndexStore::SetBusyTimeout(int32_t Value) { sqlite3_busy_timeout(FDb, Value); }

void TQVXKTIndexStore::RollBack() noexcept { sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr); }

void TQVXKTIndexStore::Exec(const char* Sql) {
  const int Rc = sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK) Fail(Rc, "cannot use the index");
}

int64_t TQVXKTIndexStore::Meta(const char* Key) {
  TQVXKTStatement S(FDb, FFileName, "SELECT value FROM meta WHERE key = ?1");
  S.BindText(1, Key);
  int64_t Value = 0;
  if (S.Step()) Value = S.Integer(0);
  S.Reset();
  return Value;
}

void TQVXKTIndexStore::SetMeta(const char* Key, int64_t Value) {
  TQVXKTStatement S(FDb, FFileName, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
  S.BindText(1, Key).Bind(2, Value).Run();
}

std::string TQVXKTIndexStore::MetaText(const char* Key) {
  TQVXKTStatement S(FDb, FFileName, "SELECT value FROM meta WHERE key = ?1");
  S.BindText(1, Key);
  std::string Value;
  if (S.Step()) Value = S.Blob(0);
  S.Reset();
  return Value;
}

int64_t TQVXKTIndexStore::SegmentFiles() {
  return SingleInteger(FDb, FFileName, "SELECT coalesce(sum(files), 0) FROM segments");
}

int64_t TQVXKTIndexStore::SegmentCount() { return SingleInteger(FDb, FFileName, "SELECT count(*) FROM segments"); }

int64_t TQVXKTIndexStore::DeadCount() { return Dead().Count(); }

TQVXKTIdSet TQVXKTIndexStore::Dead() {
  const std::string Blob = MetaText("dead");
  if (Blob.empty()) return TQVXKTIdSet();
  roaring_bitmap_s* B = QVXKTReadPostingBlob(Blob);
  if (B == nullptr)
    throw EQVXIndexError("Index \"" + FFileName +
                         "\": the index is damaged (its set of dead ids does not read); rebuild it");
  return TQVXKTIdSet(B);
}

void TQVXKTIndexStore::DamagedBucket(int64_t Segment, uint32_t Bucket) const {
  throw EQVXIndexError("Index \"" + FFileName + "\": the index is damaged (the postings of grams " +
                       std::to_string(Bucket << 8) + " to " + std::to_string(Bucket << 8 | 0xFF) + " in segment " +
                       std::to_string(Segment) + " are not laid out as a bucket); rebuild it");
}

void TQVXKTIndexStore::Damaged(int64_t Segment, uint32_t Gram) const {
  throw EQVXIndexError("Index \"" + FFileName + "\": the index is damaged (the posting of gram " +
                       std::to_string(Gram) + " in segment " + std::to_string(Segment) + " does not read); rebuild it");
}

int64_t TQVXKTIndexStore::DataVersion() { return SingleInteger(FDb, FFileName, "PRAGMA data_version"); }

std::shared_ptr<TQVXKTIndexedFiles> TQVXKTIndexStore::LoadFilesOf(const std::vector<int64_t>& Ids,
                                                                  const std::vector<std::string>& Paths) {
  std::vector<TQVXKTIndexedFile> Rows;
  std::vector<std::string> RowPaths;
  auto Take = [&](TQVXKTStatement& S) {
    while (S.Step()) {
      Rows.push_back(FileRowOf(S));
      RowPaths.emplace_back(S.Blob(1));
    }
  };
  {
    TQVXKTStatement S(FDb, FFileName, QVXKT_FILE_COLUMNS " WHERE id = ?1");
    for (const int64_t Id : Ids) {
      S.Bind(1, Id);
      Take(S);
    }
  }
  {
    TQVXKTStatement S(FDb, FFileName, QVXKT_FILE_COLUMNS " WHERE path = ?1");
    for (const std::string& Path : Paths) {
      S.BindBlob(1, Path);
      Take(S);
    }
  }
  std::vector<size_t> Order(Rows.size());
  for (size_t I = 0; I < Order.size(); ++I) Order[I] = I;
  std::sort(Order.begin(), Order.end(), [&](size_t A, size_t B) { return Rows[A].Id < Rows[B].Id; });
  auto Files = std::make_shared<TQVXKTIndexedFiles>();
  for (size_t I = 0; I < Order.size(); ++I) {
    if (I > 0 && Rows[Order[I]].Id == Rows[Order[I - 1]].Id) continue;
    Files->Add(RowPaths[Order[I]], Rows[Order[I]]);
  }
  Files->Index();
  return Files;
}

int64_t TQVXKTIndexStore::FileRows() { return SingleInteger(FDb, FFileName, "SELECT count(*) FROM files"); }

std::shared_ptr<TQVXKTIndexedFiles> TQVXKTIndexStore::LoadFiles() {
  auto Files = std::make_shared<TQVXKTIndexedFiles>();
  {
    TQVXKTStatement Snapshot(FDb, FFileName, "SELECT data FROM snapshot");
    const bool Usable = Snapshot.Step() && QVXKTReadSnapshot(Snapshot.Blob(0), *Files);
    Snapshot.Reset();
    if (Usable) {
      Files->Index();
      return Files;
    }
    *Files = TQVXKTIndexedFiles();
    Files->FromTable = true;
  }
  TQVXKTStatement S(FDb, FFileName, QVXKT_FILE_COLUMNS);
  while (S.Step()) Files->Add(S.Blob(1), FileRowOf(S));
  Files->Index();
  return Files;
}

void TQVXKTIndexStore::RequireRegular(const std::string& FileName, bool Write) {
  const std::string Kind = QVXKTNotARegularFile(FileName);
  if (!Kind.empty())
    throw EQVXIndexError("Index \"" + FileName + "\": is " + Kind + ", not a regular file" +
                         (Write ? "; nothing was written" : ""));
}

TQVXKTIndexStore::TFileKind TQVXKTIndexStore::KindOf(const std::string& FileName) {
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (Fd < 0) return errno == ENOENT ? TFileKind::Missing : TFileKind::Other;
  unsigned char Header[100];
  size_t Got = 0;
  while (Got < sizeof Header) {
    const ssize_t N = ::read(Fd, Header + Got, sizeof Header - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Got += static_cast<size_t>(N);
  }
  ::close(Fd);
  if (Got == 0) return TFileKind::Empty;
  static const char Magic[] = "SQLite format 3";  // with its NUL: 16 bytes
  if (Got < sizeof Header || std::memcmp(Header, Magic, sizeof Magic) != 0) return TFileKind::Other;
  // Big-endian, at offset 68 of the header.
  const int64_t Application = (int64_t(Header[68]) << 24) | (Header[69] << 16) | (Header[70] << 8) | Header[71];
  return Application == ApplicationId ? TFileKind::Index : TFileKind::ForeignDatabase;
}

void TQVXKTIndexStore::Remove(const std::string& FileName) {
  RequireRegular(FileName, true);
  // Through a symbolic link the file it names is made anew and the link
  // stays, as SQLite itself opens, and keeps its journals beside, the file
  // the link names.
  std::string File = FileName;
  struct stat St {};
  if (::lstat(FileName.c_str(), &St) == 0 && S_ISLNK(St.st_mode)) {
    if (char* Resolved = ::realpath(FileName.c_str(), nullptr)) {
      File = Resolved;
      std::free(Resolved);
    }
  }
  if (::unlink(File.c_str()) != 0 && errno != ENOENT)
    throw EQVXIndexError("Index \"" + FileName + "\": cannot remove the old index (" + std::strerror(errno) + ")");
  for (const char* Suffix : {"-journal", "-wal", "-shm"}) ::unlink((File + Suffix).c_str());
}

void TQVXKTIndexStore::Check() {
  auto Pragma = [this](const char* Sql) {
    TQVXKTStatement S(FDb, FFileName, Sql);
    const int64_t Value = S.Step() ? S.Integer(0) : 0;
    S.Reset();
    return Value;
  };
  // Reading the header is the first read: damage and foreign files show
  // here (SQLITE_NOTADB), as does a lock held elsewhere (SQLITE_BUSY). The
  // three values come from one snapshot: read apart, another process's
  // making of the layout could fall in between (its tables seen, not yet
  // its id), and a new index would pass for a foreign file.
  int64_t Application = 0, Tables = 0, Version = 0;
  Exec("BEGIN");
  try {
    Application = Pragma("PRAGMA application_id");
    Tables = Pragma("SELECT count(*) FROM sqlite_master");
    Version = Pragma("PRAGMA user_version");
    Exec("COMMIT");
  } catch (const EQVXKTDamagedIndex&) {
    RollBack();
    // A damaged index can be made anew; what never was one is not to be
    // replaced, and no message may suggest it.
    if (KindOf(FFileName) == TFileKind::Index) throw;
    throw EQVXIndexError("Index \"" + FFileName + "\": not an index file of qvxsearch (nor a SQLite database)");
  } catch (...) {
    RollBack();
    throw;
  }
  if (Application == 0 && Tables == 0) {
    if (!FWrite) throw EQVXIndexError("Index \"" + FFileName + "\": the file is empty, not an index; refresh it first");
    CreateLayout();
    return;
  }
  if (Application != ApplicationId)
    throw EQVXIndexError("Index \"" + FFileName + "\": not an index file of qvxsearch (a foreign SQLite database)");
  if (Version > FormatVersion)
    throw EQVXIndexError("Index \"" + FFileName + "\": written by a newer version (format " + std::to_string(Version) +
                         "; this one reads format " + std::to_string(FormatVersion) + ")");
  if (Version < FormatVersion)
    throw EQVXKTOlderIndex(
        "Index \"" + FFileName + "\": made by an older version (format " + std::to_string(Version) + "); rebuild it",
        Version);
}

void TQVXKTIndexStore::CreateLayout() {
  // Pages that merging frees go back to the system (PRAGMA
  // incremental_vacuum after a merge); settable only while the file holds
  // no table, as is the page size: most of the file is long postings, which
  // large pages keep in fewer overflow pages (the Linux sources: the
  // postings written in 0.26 s instead of 0.36 s, the file 4 % smaller than
  // with 4 KiB pages).
  Exec("PRAGMA page_size = 65536");
  Exec("PRAGMA auto_vacuum = INCREMENTAL");
  Exec("BEGIN IMMEDIATE");
  try {
    // Another process may have made the layout while this one waited for
    // the lock: then it is checked as any other index is.
    TQVXKTStatement Tables(FDb, FFileName, "SELECT count(*) FROM sqlite_master");
    const int64_t Count = Tables.Step() ? Tables.Integer(0) : 0;
    Tables.Reset();
    if (Count > 0) {
      Exec("COMMIT");
      Check();
      return;
    }
    Exec(
        "CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
        "CREATE TABLE files(id INTEGER PRIMARY KEY AUTOINCREMENT, path BLOB NOT NULL UNIQUE, size INTEGER NOT NULL,"
        " mtime INTEGER NOT NULL, ctime INTEGER NOT NULL, inode INTEGER NOT NULL, device INTEGER NOT NULL,"
        " indexed_at INTEGER NOT NULL);"
        "CREATE TABLE snapshot(data BLOB NOT NULL);"
        "CREATE TABLE segments(id INTEGER PRIMARY KEY, first INTEGER NOT NULL, last INTEGER NOT NULL,"
        " files INTEGER NOT NULL);"
        "CREATE TABLE postings(key INTEGER PRIMARY KEY, ids BLOB NOT NULL);");
    SetMeta("format", FormatVersion);
    TQVXKTStatement(FDb, FFileName, "INSERT INTO meta(key, value) VALUES('fold', ?1)")
        .BindText(1, FoldingName(TQVXKTIndexFolding::Simple))
        .Run();
    Exec(("PRAGMA application_id = " + std::to_string(ApplicationId)).c_str());
    Exec(("PRAGMA user_version = " + std::to_string(FormatVersion)).c_str());
    Exec("COMMIT");
  } catch (...) {
    RollBack();
    throw;
  }
}

// ---------------------------------------------------------------------------
// TQVXKTIndexReading

TQVXKTIndexReading::TQVXKTIndexReading(TQVXKTIndexStore& Store) : FStore(Store) {
  FStore.Exec("BEGIN");
  FOpen = true;
}

TQVXKTIndexReading::~TQVXKTIndexReading() { Abandon(); }

namespace {

// A bucket number is up to 17 bits: QVXKTAnyQueryGram's is 1 << 16.
constexpr int BucketBits = 17;

int64_t KeyOf(int64_t Segment, uint32_t Bucket) { return Segment << BucketBits | Bucket; }

// The buckets of one segment read so far, each once: its layout from the
// bucket's first bytes, then only the postings asked for, through SQLite's
// incremental blob reading, so that a query over a large tree reads the
// postings of its own grams and not those of every gram sharing their
// bucket.
class TSegmentBuckets {
public:
  TSegmentBuckets(sqlite3* Db, const std::string& File, int64_t Segment) : FDb(Db), FFile(File), FSegment(Segment) {}
  ~TSegmentBuckets() {
    for (TBucket& B : FRead) sqlite3_blob_close(B.Blob);
  }
  TSegmentBuckets(const TSegmentBuckets&) = delete;
  TSegmentBuckets& operator=(const TSegmentBuckets&) = delete;

  // The posting of Gram as stored (empty: none), valid while this lives;
  // false when its bucket is not laid out as one.
  bool Posting(uint32_t Gram, std::string_view& Ids) {
    Ids = {};
    const uint32_t Number = QVXKTBucketOf(Gram);
    TBucket* Found = nullptr;
    for (TBucket& B : FRead)
      if (B.Number == Number) Found = &B;
    if (Found == nullptr) Found = &Open(Number);
    if (Found->Damaged) return false;
    for (const TQVXKTPostingPlace& P : Found->Places) {
      if (P.Gram != Gram) continue;
      std::string& Bytes = FBytes.emplace_back(P.Size, '\0');
      if (const int Rc =
              sqlite3_blob_read(Found->Blob, Bytes.data(), static_cast<int>(P.Size), static_cast<int>(P.Offset));
          Rc != SQLITE_OK)
        IndexFail(FDb, Rc, FFile, "cannot read the index");
      Ids = Bytes;
    }
    return true;
  }

private:
  struct TBucket {
    uint32_t Number = 0;
    sqlite3_blob* Blob = nullptr;  // nullptr: the segment holds no such bucket
    std::vector<TQVXKTPostingPlace> Places;
    bool Damaged = false;
  };

  TBucket& Open(uint32_t Number) {
    TBucket& B = FRead.emplace_back();
    B.Number = Number;
    const int Rc = sqlite3_blob_open(FDb, "main", "postings", "ids", KeyOf(FSegment, Number), 0, &B.Blob);
    if (Rc != SQLITE_OK) {
      sqlite3_blob_close(B.Blob);
      B.Blob = nullptr;
      // No such row: the segment has no posting of the bucket's grams.
      if ((Rc & 0xFF) == SQLITE_ERROR) return B;
      IndexFail(FDb, Rc, FFile, "cannot read the index");
    }
    const size_t Size = static_cast<size_t>(sqlite3_blob_bytes(B.Blob));
    std::string Head(std::min(Size, QVXKTBucketHeadSize), '\0');
    if (const int Read = sqlite3_blob_read(B.Blob, Head.data(), static_cast<int>(Head.size()), 0); Read != SQLITE_OK)
      IndexFail(FDb, Read, FFile, "cannot read the index");
    B.Damaged = !QVXKTReadBucketPlaces(Head, Size, Number, B.Places);
    return B;
  }

  sqlite3* FDb;
  const std::string& FFile;
  int64_t FSegment;
  std::deque<TBucket> FRead;
  std::deque<std::string> FBytes;  // a deque: what a view points into stays put
};

struct TSegmentRow {
  int64_t Id, First, Last, Files;
};

std::vector<TSegmentRow> Segments(sqlite3* Db, const std::string& File) {
  std::vector<TSegmentRow> Out;
  TQVXKTStatement S(Db, File, "SELECT id, first, last, files FROM segments ORDER BY id");
  while (S.Step()) Out.push_back({S.Integer(0), S.Integer(1), S.Integer(2), S.Integer(3)});
  return Out;
}

}  // namespace

std::optional<TQVXKTIdSet> TQVXKTIndexReading::Candidates(const TQVXKTTrigramQuery& Query) {
  if (Query.Kind == TQVXKTTrigramQuery::TKind::True) return std::nullopt;
  TQVXKTIdSet Result;
  for (const TSegmentRow& Seg : Segments(FStore.FDb, FStore.FFileName)) {
    // A gram the tree names twice is read once, a bucket's layout once.
    TSegmentBuckets Buckets(FStore.FDb, FStore.FFileName, Seg.Id);
    std::vector<std::pair<uint32_t, TQVXKTIdSet>> Read;
    auto Posting = [&](uint32_t Gram) -> const roaring_bitmap_s* {
      for (const auto& [G, Ids] : Read)
        if (G == Gram) return Ids.Bitmap();
      roaring_bitmap_s* B = nullptr;
      std::string_view Blob;
      if (!Buckets.Posting(Gram, Blob)) FStore.DamagedBucket(Seg.Id, QVXKTBucketOf(Gram));
      if (!Blob.empty()) {
        B = QVXKTReadPostingBlob(Blob);
        if (B == nullptr) FStore.Damaged(Seg.Id, Gram);
      }
      Read.emplace_back(Gram, TQVXKTIdSet(B));
      return B != nullptr ? Read.back().second.Bitmap() : nullptr;
    };
    const TQVXKTIdSet All(roaring_bitmap_from_range(uint64_t(Seg.First), uint64_t(Seg.Last) + 1, 1));
    roaring_bitmap_or_inplace(Result.Bitmap(), QVXKTEvaluatePostings(Query, Posting, All.Bitmap()).Bitmap());
    if (const roaring_bitmap_s* Any = Posting(QVXKTAnyQueryGram)) roaring_bitmap_or_inplace(Result.Bitmap(), Any);
  }
  roaring_bitmap_andnot_inplace(Result.Bitmap(), FStore.Dead().Bitmap());
  return Result;
}

TQVXKTIndexFolding TQVXKTIndexReading::Folding() { return FStore.Folding(); }

void TQVXKTIndexReading::End() {
  FStore.Exec("COMMIT");
  FOpen = false;
}

void TQVXKTIndexReading::Abandon() noexcept {
  if (!FOpen) return;
  FOpen = false;
  FStore.RollBack();
}

// ---------------------------------------------------------------------------
// TQVXKTIndexRefresh

TQVXKTIndexRefresh::TQVXKTIndexRefresh(TQVXKTIndexStore& Store) : FStore(Store) {
  FStore.Exec("BEGIN IMMEDIATE");
  FOpen = true;
}

TQVXKTIndexRefresh::~TQVXKTIndexRefresh() {
  // Before the rollback: a statement still stepping would keep it from
  // releasing the lock.
  FInsertFile.reset();
  FDeleteFile.reset();
  FInsertPosting.reset();
  if (FOpen) FStore.RollBack();
}

void TQVXKTIndexRefresh::Clear(TQVXKTIndexFolding Folding) {
  // Every id is free again: no posting holds any.
  FStore.Exec(
      "DELETE FROM files; DELETE FROM postings; DELETE FROM segments; DELETE FROM meta WHERE key = 'dead';"
      "DELETE FROM sqlite_sequence WHERE name = 'files'");
  FDead = TQVXKTIdSet();
  FDeadChanged = false;
  TQVXKTStatement(FStore.FDb, FStore.FFileName, "INSERT OR REPLACE INTO meta(key, value) VALUES('fold', ?1)")
      .BindText(1, FoldingName(Folding))
      .Run();
}

TQVXKTIndexFolding TQVXKTIndexRefresh::Folding() { return FStore.Folding(); }

void TQVXKTIndexRefresh::SetMetaText(const char* Key, std::string_view Value) {
  if (Value.empty()) {
    TQVXKTStatement(FStore.FDb, FStore.FFileName, "DELETE FROM meta WHERE key = ?1").BindText(1, Key).Run();
    return;
  }
  TQVXKTStatement(FStore.FDb, FStore.FFileName, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)")
      .BindText(1, Key)
      .BindBlob(2, Value)
      .Run();
}

int64_t TQVXKTIndexRefresh::TakeIds(int64_t Count) {
  TQVXKTStatement Seq(FStore.FDb, FStore.FFileName, "SELECT seq FROM sqlite_sequence WHERE name = 'files'");
  const bool Known = Seq.Step();
  const int64_t Last = Known ? Seq.Integer(0) : 0;
  Seq.Reset();
  if (Count <= 0) return Last + 1;
  if (Last > int64_t(UINT32_MAX) - Count)
    throw EQVXIndexError("Index \"" + FStore.FFileName +
                         "\": the index has given out every file id it can hold; rebuild it");
  // Noted now, so that no later refresh gives them out again, even those
  // of files that turn out unreadable.
  TQVXKTStatement(FStore.FDb, FStore.FFileName,
                  Known ? "UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'files'"
                        : "INSERT INTO sqlite_sequence(name, seq) VALUES('files', ?1)")
      .Bind(1, Last + Count)
      .Run();
  return Last + 1;
}

void TQVXKTIndexRefresh::Add(int64_t Id, std::string_view Path, const TQVXKTFileIdentity& Identity, int64_t IndexedAt) {
  if (!FInsertFile)
    FInsertFile = std::make_unique<TQVXKTStatement>(FStore.FDb, FStore.FFileName,
                                                    "INSERT INTO files(id, path, size, mtime, ctime, inode, device,"
                                                    " indexed_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  FInsertFile->Bind(1, Id)
      .BindBlob(2, Path)
      .Bind(3, Identity.Size)
      .Bind(4, Identity.MTime)
      .Bind(5, Identity.CTime)
      .Bind(6, Identity.Inode)
      .Bind(7, Identity.Device)
      .Bind(8, IndexedAt)
      .Run();
}

void TQVXKTIndexRefresh::Drop(int64_t Id) {
  if (!FDeleteFile)
    FDeleteFile = std::make_unique<TQVXKTStatement>(FStore.FDb, FStore.FFileName, "DELETE FROM files WHERE id = ?1");
  FDeleteFile->Bind(1, Id).Run();
  if (!FDead) FDead = FStore.Dead();
  roaring_bitmap_add(FDead->Bitmap(), static_cast<uint32_t>(Id));
  FDeadChanged = true;
}

void TQVXKTIndexRefresh::WriteSnapshot(const TQVXKTIndexedFiles& Files) {
  FStore.Exec("DELETE FROM snapshot");
  TQVXKTStatement(FStore.FDb, FStore.FFileName, "INSERT INTO snapshot(data) VALUES(?1)")
      .BindBlob(1, QVXKTSnapshotOf(Files))
      .Run();
}

void TQVXKTIndexRefresh::BeginSegment(int64_t First, int64_t Last, int64_t Files) {
  TQVXKTStatement Max(FStore.FDb, FStore.FFileName, "SELECT coalesce(max(id), 0) FROM segments");
  FSegment = Max.Step() ? Max.Integer(0) + 1 : 1;
  Max.Reset();
  TQVXKTStatement(FStore.FDb, FStore.FFileName, "INSERT INTO segments(id, first, last, files) VALUES(?1, ?2, ?3, ?4)")
      .Bind(1, FSegment)
      .Bind(2, First)
      .Bind(3, Last)
      .Bind(4, Files)
      .Run();
  FInsertPosting =
      std::make_unique<TQVXKTStatement>(FStore.FDb, FStore.FFileName, "INSERT INTO postings(key, ids) VALUES(?1, ?2)");
}

void TQVXKTIndexRefresh::AddBucket(const TQVXKTPostingBucket& Bucket) {
  FInsertPosting->Bind(1, KeyOf(FSegment, Bucket.Number)).BindBlob(2, Bucket.Blob, false).Run();
}

void TQVXKTIndexRefresh::AddSegment(const std::vector<TQVXKTPostingBucket>& Buckets, int64_t First, int64_t Last,
                                    int64_t Files) {
  if (Buckets.empty()) return;
  BeginSegment(First, Last, Files);
  for (const TQVXKTPostingBucket& B : Buckets) AddBucket(B);
}

void TQVXKTIndexRefresh::Merge() { MergeFrom(0); }

void TQVXKTIndexRefresh::MergeFrom(size_t From) {
  const std::vector<TSegmentRow> All = Segments(FStore.FDb, FStore.FFileName);
  if (!FDead) FDead = FStore.Dead();
  if (From >= All.size() || (All.size() - From == 1 && (From > 0 || FDead->Count() == 0))) return;
  const std::vector<TSegmentRow> Old(All.begin() + static_cast<ptrdiff_t>(From), All.end());
  const TQVXKTIdSet& Dead = *FDead;
  TSegmentRow New{Old.back().Id + 1, Old.front().First, Old.front().Last, 0};
  for (const TSegmentRow& Seg : Old) {
    New.First = std::min(New.First, Seg.First);
    New.Last = std::max(New.Last, Seg.Last);
  }
  {
    TQVXKTStatement Live(FStore.FDb, FStore.FFileName, "SELECT count(*) FROM files WHERE id BETWEEN ?1 AND ?2");
    New.Files = Live.Bind(1, New.First).Bind(2, New.Last).Step() ? Live.Integer(0) : 0;
    Live.Reset();
  }
  // One cursor per segment, each in bucket order; each bucket's grams'
  // postings or-ed as they meet. The new segment's keys lie beyond every
  // cursor's range.
  struct TCursor {
    std::unique_ptr<TQVXKTStatement> S;
    int64_t Segment;
    bool Row;
    uint32_t Bucket() const { return static_cast<uint32_t>(S->Integer(0) & ((int64_t(1) << BucketBits) - 1)); }
  };
  std::vector<TCursor> Cursors;
  for (const TSegmentRow& Seg : Old) {
    auto S = std::make_unique<TQVXKTStatement>(
        FStore.FDb, FStore.FFileName, "SELECT key, ids FROM postings WHERE key >= ?1 AND key < ?2 ORDER BY key");
    S->Bind(1, KeyOf(Seg.Id, 0)).Bind(2, KeyOf(Seg.Id + 1, 0));
    const bool Row = S->Step();
    Cursors.push_back({std::move(S), Seg.Id, Row});
  }
  TQVXKTStatement Insert(FStore.FDb, FStore.FFileName, "INSERT INTO postings(key, ids) VALUES(?1, ?2)");
  std::vector<TQVXKTPostingView> Views;
  std::vector<TQVXKTIdSet> Grams(256);
  std::vector<TQVXKTPosting> Merged;
  for (;;) {
    bool Any = false;
    uint32_t Bucket = 0;
    for (const TCursor& C : Cursors)
      if (C.Row && (!Any || C.Bucket() < Bucket)) {
        Bucket = C.Bucket();
        Any = true;
      }
    if (!Any) break;
    bool Used[256] = {};
    for (TCursor& C : Cursors) {
      if (!C.Row || C.Bucket() != Bucket) continue;
      if (!QVXKTReadBucket(C.S->Blob(1), Bucket, Views)) FStore.DamagedBucket(C.Segment, Bucket);
      for (const TQVXKTPostingView& V : Views) {
        const TQVXKTIdSet Part(QVXKTReadPostingBlob(V.Ids));
        if (Part.Count() == 0) FStore.Damaged(C.Segment, V.Gram);
        TQVXKTIdSet& Into = Grams[V.Gram & 0xFF];
        if (!Used[V.Gram & 0xFF]) Into = TQVXKTIdSet();
        Used[V.Gram & 0xFF] = true;
        roaring_bitmap_or_inplace(Into.Bitmap(), Part.Bitmap());
      }
      C.Row = C.S->Step();
    }
    Merged.clear();
    for (uint32_t Low = 0; Low < 256; ++Low) {
      if (!Used[Low]) continue;
      roaring_bitmap_andnot_inplace(Grams[Low].Bitmap(), Dead.Bitmap());
      if (Grams[Low].Count() > 0) Merged.push_back({Bucket << 8 | Low, QVXKTPostingBlob(Grams[Low].Bitmap())});
    }
    if (!Merged.empty()) Insert.Bind(1, KeyOf(New.Id, Bucket)).BindBlob(2, QVXKTLayBucket(Merged).Blob).Run();
  }
  Cursors.clear();
  TQVXKTStatement(FStore.FDb, FStore.FFileName, "DELETE FROM postings WHERE key >= ?1 AND key < ?2")
      .Bind(1, KeyOf(Old.front().Id, 0))
      .Bind(2, KeyOf(New.Id, 0))
      .Run();
  TQVXKTStatement(FStore.FDb, FStore.FFileName, "DELETE FROM segments WHERE id >= ?1 AND id < ?2")
      .Bind(1, Old.front().Id)
      .Bind(2, New.Id)
      .Run();
  TQVXKTStatement(FStore.FDb, FStore.FFileName, "INSERT INTO segments(id, first, last, files) VALUES(?1, ?2, ?3, ?4)")
      .Bind(1, New.Id)
      .Bind(2, New.First)
      .Bind(3, New.Last)
      .Bind(4, New.Files)
      .Run();
  // The segments left alone hold only ids below the merged ones' (ids
  // only grow): their dead stay dead.
  if (From == 0)
    FDead = TQVXKTIdSet();
  else
    roaring_bitmap_remove_range_closed(FDead->Bitmap(), static_cast<uint32_t>(New.First),
                                       static_cast<uint32_t>(New.Last));
  FDeadChanged = true;
  // The pages the old segments held go back to the system.
  FStore.Exec("PRAGMA incremental_vacuum");
}

void TQVXKTIndexRefresh::Commit() {
  FInsertFile.reset();
  FDeleteFile.reset();
  FInsertPosting.reset();
  bool DeadOutweigh = false;
  if (FDead) {
    TQVXKTStatement Live(FStore.FDb, FStore.FFileName, "SELECT count(*) FROM files");
    DeadOutweigh = FDead->Count() > (Live.Step() ? Live.Integer(0) : 0);
    Live.Reset();
  }
  if (DeadOutweigh) {
    MergeFrom(0);
  } else if (FStore.SegmentCount() > MaxSegments) {
    // The first segment (most often the build's) is left alone while it
    // holds more files than all the others: a merge then reads and writes
    // only the small ones.
    const std::vector<TSegmentRow> All = Segments(FStore.FDb, FStore.FFileName);
    int64_t Rest = 0;
    for (size_t I = 1; I < All.size(); ++I) Rest += All[I].Files;
    MergeFrom(All.front().Files > Rest ? 1 : 0);
  }
  if (FDeadChanged) {
    if (FDead->Count() == 0)
      FStore.Exec("DELETE FROM meta WHERE key = 'dead'");
    else
      SetMetaText("dead", QVXKTPostingBlob(FDead->Bitmap()));
  }
  FStore.Exec("COMMIT");
  FOpen = false;
}

}  // namespace qvx
