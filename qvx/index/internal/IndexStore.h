// The file of a TQVXFileIndex (FileIndex.h): one SQLite database, whose
// layout, checks and statements live here and nowhere else. The index
// speaks to it through TQVXKTIndexStore (open, check, load the files),
// TQVXKTIndexReading (a search's candidates, from one moment of the file)
// and TQVXKTIndexRefresh (one refresh, all or nothing).
//
//   meta(key, value)     "format" (the layout's version), "characters" and
//                        "fold" (how bytes became index text: "latin1", and
//                        "simple" or "ascii", TrigramQuery.h's foldings),
//                        "dead" (rows of grams no file owns any more)
//   files(id, path, size, mtime, ctime, inode, device, indexed_at)
//                        one row per indexed file: its path as the walk
//                        forms it (a blob: any bytes), its identity as the
//                        walk saw it when it was read (times in file-time
//                        ticks, UTC) and when the reading began
//   snapshot(data)       one row, written in every transaction that changes
//                        files: the files table in the form a search loads
//                        (IndexSnapshot.h), so that a search need not step
//                        over every row; missing or not of this machine's
//                        form, the table is read instead
//   grams(body)          FTS5 over each file's trigram document
//                        (TrigramQuery.h), with the tokenizer qvxtrigram
//                        registered here (every connection registers it),
//                        contentless, without positions; row id = files.id
//
// PRAGMA application_id marks the file as this library's and user_version
// holds the format, so that a foreign file, or one of a newer format, is
// refused before anything is read or written; an older format is refused
// too, as EQVXKTOlderIndex, for the index to make anew (no index is worth
// converting: it is made again from the tree). The formats:
//
//   1  meta, files and grams. grams began with FTS5's own trigram
//      tokenizer over each file's folded text and moved, under the same
//      number, to qvxtrigram over each file's set of trigrams.
//   2  the snapshot table, and a files table that every transaction that
//      changes it also writes to the snapshot.
//   3  "fold" names the folding the documents were made with, "simple"
//      (UTF-8 text, Unicode's simple case folding) or "ascii" (the only
//      one before: a..z as A..Z), and a file whose content the index
//      cannot read as the search does (UTF-16) has the one document that
//      every query accepts (TrigramQuery.h).
//
// A contentless table cannot delete a row without the text it was made of
// (SQLite 3.43 added contentless_delete; the platform's SQLite is older), so
// a file read again gets a new id and its old row stays behind, dead: ids
// come from AUTOINCREMENT and are never given out twice, and a dead row is
// never any file's, so it only costs space; "dead" counts them, and the
// index rebuilds itself once they outnumber the live ones.
//
// Every path and value reaches SQL through bound parameters. Errors raise
// EQVXIndexError with the file's name and SQLite's reason; SQLITE_BUSY past
// the busy timeout says "busy", damage says "damaged". A store is one
// connection, used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <qvx/index/IndexError.h>
#include <qvx/index/internal/IndexedFiles.h>

struct sqlite3;

namespace qvx {

struct TQVXKTTrigramQuery;
enum class TQVXKTIndexFolding : uint8_t;
class TQVXKTStatement;

// The file is an index of this library of an older format (Format).
class EQVXKTOlderIndex : public EQVXIndexError {
public:
  EQVXKTOlderIndex(const std::string& Message, int64_t Format) : EQVXIndexError(Message), Format(Format) {}
  int64_t Format;
};

// The file has this library's marks but cannot be read as an index: it
// may be made anew (Rebuild), never used as it is.
class EQVXKTDamagedIndex : public EQVXIndexError {
  using EQVXIndexError::EQVXIndexError;
};

class TQVXKTIndexStore {
public:
  static constexpr int64_t FormatVersion = 3;
  static constexpr int64_t ApplicationId = 0x51565849;  // "QVXI"

  // Opens FileName: for writing (created when missing, its layout made in
  // an empty file, folding as Simple) or for reading only (it must exist).
  // Checks that it is an index of this format; raises otherwise
  // (EQVXKTOlderIndex for one of an older format).
  TQVXKTIndexStore(const std::string& FileName, bool Write, int32_t BusyTimeout);
  ~TQVXKTIndexStore();
  TQVXKTIndexStore(const TQVXKTIndexStore&) = delete;
  TQVXKTIndexStore& operator=(const TQVXKTIndexStore&) = delete;

  const std::string& FileName() const { return FFileName; }
  bool Writable() const { return FWrite; }
  // Milliseconds to wait for another connection's lock.
  void SetBusyTimeout(int32_t Value);

  // Changes whenever another connection commits to the file (PRAGMA
  // data_version): files loaded at the same value still hold.
  int64_t DataVersion();
  // The files table, from the snapshot when it is usable, else row by row
  // (FromTable); its lookup table built. Within a reading or a refresh, as
  // of that transaction.
  std::shared_ptr<TQVXKTIndexedFiles> LoadFiles();
  // A text the meta table holds under Key ("" when none); within a reading
  // or a refresh, as of that transaction.
  std::string MetaText(const char* Key);

  // Deletes FileName and the journals SQLite may have left beside it, so
  // that a damaged file, which may not even open, can be made anew. What
  // is not a regular file is refused untouched, as when the store opens.
  static void Remove(const std::string& FileName);

  // Refuses (EQVXIndexError naming what is there) a FileName that is
  // neither absent nor a regular file, or a symbolic link to one.
  static void RequireRegular(const std::string& FileName, bool Write);

  // What lies at FileName, as far as its first bytes tell (they can be
  // read when the rest is damaged): nothing, an empty file, a file with
  // the marks of an index of this library (SQLite's header, and
  // ApplicationId where SQLite keeps the application id), another SQLite
  // database, or anything else. Only the first three may be replaced.
  enum class TFileKind { Missing, Empty, Index, ForeignDatabase, Other };
  static TFileKind KindOf(const std::string& FileName);

private:
  friend class TQVXKTIndexReading;
  friend class TQVXKTIndexRefresh;

  // Runs Sql (no parameters, no rows).
  void Exec(const char* Sql);
  // Ends the open transaction, quietly: for a transaction given up.
  void RollBack() noexcept;
  [[noreturn]] void Fail(int Code, const std::string& What) const;
  int64_t Meta(const char* Key);
  void SetMeta(const char* Key, int64_t Value);
  // The folding the documents were made with; raises for a name it does
  // not know.
  TQVXKTIndexFolding Folding();
  void Check();
  void CreateLayout();

  std::string FFileName;
  bool FWrite;
  sqlite3* FDb = nullptr;
};

// A read transaction: what is read through it, and through its store's
// LoadFiles and DataVersion while it is open, comes from one moment of the
// file. End it with End (or Abandon, which does not raise); one neither
// ended nor abandoned rolls back when it goes. Another thread may end it,
// as long as only one thread at a time uses the store.
class TQVXKTIndexReading {
public:
  explicit TQVXKTIndexReading(TQVXKTIndexStore& Store);
  ~TQVXKTIndexReading();
  TQVXKTIndexReading(const TQVXKTIndexReading&) = delete;
  TQVXKTIndexReading& operator=(const TQVXKTIndexReading&) = delete;

  // The ids of the files whose documents satisfy Query; none (every file a
  // candidate) when Query bounds nothing or FTS5 cannot take its MATCH text
  // (nested beyond FTS5's limit).
  std::optional<std::unordered_set<int64_t>> Candidates(const TQVXKTTrigramQuery& Query);
  // The folding the documents were made with, as of this reading: a query
  // folded otherwise says nothing about them.
  TQVXKTIndexFolding Folding();

  void End();
  void Abandon() noexcept;

private:
  TQVXKTIndexStore& FStore;
  bool FOpen = false;
};

// One refresh: a write transaction, taken at once (BEGIN IMMEDIATE) and
// held to Commit, so that no other writer interleaves and the file never
// holds half a refresh. One that goes unfinished (an error, an exception
// of the caller's, a cancelled refresh) rolls back when it goes, and the
// file is as it was.
class TQVXKTIndexRefresh {
public:
  explicit TQVXKTIndexRefresh(TQVXKTIndexStore& Store);
  ~TQVXKTIndexRefresh();
  TQVXKTIndexRefresh(const TQVXKTIndexRefresh&) = delete;
  TQVXKTIndexRefresh& operator=(const TQVXKTIndexRefresh&) = delete;

  // Rows of grams no file owns (the store's header).
  int64_t DeadRows();
  void AddDeadRows(int64_t Count);
  // Every file and every gram gone, no row dead; the documents added after
  // are folded as Folding says.
  void Clear(TQVXKTIndexFolding Folding);
  // The folding of the documents.
  TQVXKTIndexFolding Folding();
  // Sets (or with an empty Value removes) the meta table's text under Key.
  void SetMetaText(const char* Key, std::string_view Value);

  // The file's row and its document; answers its id.
  int64_t Add(std::string_view Path, const TQVXKTFileIdentity& Identity, int64_t IndexedAt, std::string_view Document);
  // The file's row; its document stays, dead (AddDeadRows counts it).
  void Drop(int64_t Id);
  // Files as the snapshot (IndexSnapshot.h): the files table as this
  // refresh leaves it.
  void WriteSnapshot(const TQVXKTIndexedFiles& Files);

  // FTS5 merges its segments as they come, which for a build of many files
  // costs more than the inserting itself: between BeginBulk and EndBulk it
  // does not, and EndBulk merges once and gives the pages freed back.
  void BeginBulk();
  void EndBulk();

  void Commit();

private:
  TQVXKTIndexStore& FStore;
  bool FOpen = false;
  std::unique_ptr<TQVXKTStatement> FInsertFile, FInsertDocument, FDeleteFile;
};

// The tree as the text of an FTS5 MATCH over grams (QVXKTIndexCharacters
// texts, TrigramQuery.h); empty for True.
std::string QVXKTTrigramMatch(const TQVXKTTrigramQuery& Query);

// Registers the tokenizer qvxtrigram on Db; raises without FTS5.
void QVXKTRegisterTrigramTokenizer(sqlite3* Db);

}  // namespace qvx
