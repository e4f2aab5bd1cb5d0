#include <qvx/index/internal/IndexStore.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <qvx/index/internal/IndexSnapshot.h>
#include <qvx/index/internal/TrigramQuery.h>
#include <qvx/platform/AtomicFile.h>

namespace qvx {

namespace {

using TKind = TQVXKTTrigramQuery::TKind;

void AppendQuoted(const std::string& Trigram, std::string& Out) {
  Out += '"';
  std::string Characters;
  QVXKTAppendIndexCharacters(Trigram, Characters);
  for (const char C : Characters) {
    if (C == '"') Out += '"';
    Out += C;
  }
  Out += '"';
}

void AppendMatch(const TQVXKTTrigramQuery& Q, std::string& Out) {
  switch (Q.Kind) {
    case TKind::True: break;
    case TKind::Trigrams:
      for (size_t I = 0; I < Q.Trigrams.size(); ++I) {
        if (I > 0) Out += " AND ";
        AppendQuoted(Q.Trigrams[I], Out);
      }
      break;
    case TKind::And:
    case TKind::Or:
      for (size_t I = 0; I < Q.Children.size(); ++I) {
        if (I > 0) Out += Q.Kind == TKind::And ? " AND " : " OR ";
        Out += '(';
        AppendMatch(Q.Children[I], Out);
        Out += ')';
      }
      break;
  }
}

// The tokenizer "qvxtrigram": a document (TrigramQuery.h) is cut into
// tokens of three characters, one after the other; a query string into
// every run of three characters in it (the prefilter's strings are
// trigrams: one token each).
size_t CharacterLength(unsigned char Lead) { return Lead < 0xC0 ? 1 : Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4; }

int CreateTokenizer(void*, const char**, int, Fts5Tokenizer** Out) {
  static char Instance;
  *Out = reinterpret_cast<Fts5Tokenizer*>(&Instance);
  return SQLITE_OK;
}

void DeleteTokenizer(Fts5Tokenizer*) {}

int Tokenize(Fts5Tokenizer*, void* Ctx, int Flags, const char* Text, int Size,
             int (*Token)(void*, int, const char*, int, int, int)) {
  std::vector<int> Starts;
  for (int At = 0; At < Size; At += static_cast<int>(CharacterLength(static_cast<unsigned char>(Text[At]))))
    Starts.push_back(At);
  Starts.push_back(Size);
  const size_t Characters = Starts.size() - 1;
  const size_t Step = (Flags & FTS5_TOKENIZE_DOCUMENT) != 0 ? 3 : 1;
  for (size_t I = 0; I + 3 <= Characters; I += Step) {
    const int From = Starts[I], To = std::min(Starts[I + 3], Size);
    if (const int Rc = Token(Ctx, 0, Text + From, To - From, From, To); Rc != SQLITE_OK) return Rc;
  }
  return SQLITE_OK;
}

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

void QVXKTRegisterTrigramTokenizer(sqlite3* Db) {
  fts5_api* Api = nullptr;
  sqlite3_stmt* Stmt = nullptr;
  if (sqlite3_prepare_v2(Db, "SELECT fts5(?1)", -1, &Stmt, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(Stmt, 1, &Api, "fts5_api_ptr", nullptr);
    sqlite3_step(Stmt);
  }
  sqlite3_finalize(Stmt);
  static fts5_tokenizer Tokenizer{CreateTokenizer, DeleteTokenizer, Tokenize};
  if (Api == nullptr || Api->xCreateTokenizer(Api, "qvxtrigram", nullptr, &Tokenizer, nullptr) != SQLITE_OK)
    throw EQVXIndexError("This SQLite has no FTS5, which the index needs");
}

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
  TQVXKTStatement& BindBlob(int Index, std::string_view Value);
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
  // The last error was a malformed MATCH text.
  bool QueryError() const { return FQueryError; }

private:
  sqlite3* FDb;
  const std::string& FFileName;
  sqlite3_stmt* FStmt = nullptr;
  bool FQueryError = false;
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

TQVXKTStatement& TQVXKTStatement::BindBlob(int Index, std::string_view Value) {
  sqlite3_bind_blob64(FStmt, Index, Value.data(), Value.size(), SQLITE_TRANSIENT);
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
  // FTS5 answers a MATCH text it cannot parse with SQLITE_ERROR.
  FQueryError = (Rc & 0xFF) == SQLITE_ERROR;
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
    QVXKTRegisterTrigramTokenizer(FDb);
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

int64_t TQVXKTIndexStore::DataVersion() {
  TQVXKTStatement V(FDb, FFileName, "PRAGMA data_version");
  const int64_t Version = V.Step() ? V.Integer(0) : 0;
  V.Reset();
  return Version;
}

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
  TQVXKTStatement S(FDb, FFileName, "SELECT id, path, size, mtime, ctime, inode, device, indexed_at FROM files");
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
  // incremental_vacuum after a large refresh); settable only while the
  // file holds no table.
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
        "CREATE VIRTUAL TABLE grams USING fts5(body, tokenize='qvxtrigram', content='', detail='none');");
    SetMeta("format", FormatVersion);
    SetMeta("dead", 0);
    TQVXKTStatement(FDb, FFileName, "INSERT INTO meta(key, value) VALUES('characters', 'latin1'), ('fold', ?1)")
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

std::optional<std::unordered_set<int64_t>> TQVXKTIndexReading::Candidates(const TQVXKTTrigramQuery& Query) {
  std::string Match = QVXKTTrigramMatch(Query);
  if (Match.empty()) return std::nullopt;
  Match = "(" + Match + ") OR \"" + std::string(QVXKTAnyQueryDocument) + "\"";
  std::unordered_set<int64_t> Ids;
  TQVXKTStatement S(FStore.FDb, FStore.FFileName, "SELECT rowid FROM grams WHERE grams MATCH ?1");
  S.BindText(1, Match);
  try {
    while (S.Step()) Ids.insert(S.Integer(0));
  } catch (const EQVXIndexError&) {
    if (!S.QueryError()) throw;
    return std::nullopt;
  }
  return Ids;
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
  FInsertDocument.reset();
  FDeleteFile.reset();
  if (FOpen) FStore.RollBack();
}

int64_t TQVXKTIndexRefresh::DeadRows() { return FStore.Meta("dead"); }

void TQVXKTIndexRefresh::AddDeadRows(int64_t Count) { FStore.SetMeta("dead", FStore.Meta("dead") + Count); }

void TQVXKTIndexRefresh::Clear(TQVXKTIndexFolding Folding) {
  FStore.Exec("DELETE FROM files; INSERT INTO grams(grams) VALUES('delete-all')");
  FStore.SetMeta("dead", 0);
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

int64_t TQVXKTIndexRefresh::Add(std::string_view Path, const TQVXKTFileIdentity& Identity, int64_t IndexedAt,
                                std::string_view Document) {
  if (!FInsertFile) {
    FInsertFile = std::make_unique<TQVXKTStatement>(FStore.FDb, FStore.FFileName,
                                                    "INSERT INTO files(path, size, mtime, ctime, inode, device,"
                                                    " indexed_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    FInsertDocument = std::make_unique<TQVXKTStatement>(FStore.FDb, FStore.FFileName,
                                                        "INSERT INTO grams(rowid, body) VALUES(?1, ?2)");
  }
  FInsertFile->BindBlob(1, Path)
      .Bind(2, Identity.Size)
      .Bind(3, Identity.MTime)
      .Bind(4, Identity.CTime)
      .Bind(5, Identity.Inode)
      .Bind(6, Identity.Device)
      .Bind(7, IndexedAt)
      .Run();
  const int64_t Id = sqlite3_last_insert_rowid(FStore.FDb);
  FInsertDocument->Bind(1, Id).BindText(2, Document).Run();
  return Id;
}

void TQVXKTIndexRefresh::Drop(int64_t Id) {
  if (!FDeleteFile)
    FDeleteFile = std::make_unique<TQVXKTStatement>(FStore.FDb, FStore.FFileName, "DELETE FROM files WHERE id = ?1");
  FDeleteFile->Bind(1, Id).Run();
}

void TQVXKTIndexRefresh::WriteSnapshot(const TQVXKTIndexedFiles& Files) {
  FStore.Exec("DELETE FROM snapshot");
  TQVXKTStatement(FStore.FDb, FStore.FFileName, "INSERT INTO snapshot(data) VALUES(?1)")
      .BindBlob(1, QVXKTSnapshotOf(Files))
      .Run();
}

void TQVXKTIndexRefresh::BeginBulk() { FStore.Exec("INSERT INTO grams(grams, rank) VALUES('automerge', 0)"); }

void TQVXKTIndexRefresh::EndBulk() {
  FStore.Exec(
      "INSERT INTO grams(grams) VALUES('optimize');"
      "INSERT INTO grams(grams, rank) VALUES('automerge', 4);"
      "PRAGMA incremental_vacuum");
}

void TQVXKTIndexRefresh::Commit() {
  FInsertFile.reset();
  FInsertDocument.reset();
  FDeleteFile.reset();
  FStore.Exec("COMMIT");
  FOpen = false;
}

std::string QVXKTTrigramMatch(const TQVXKTTrigramQuery& Query) {
  std::string Out;
  AppendMatch(Query, Out);
  return Out;
}

}  // namespace qvx
