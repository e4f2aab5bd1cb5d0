// The file of a TQVXFileIndex: one SQLite database, whose layout and checks
// live here and nowhere else.
//
//   meta(key, value)     "format" (the layout's version), "characters" and
//                        "fold" (how bytes became index text), "dead" (rows
//                        of grams no file owns any more)
//   files(id, path, size, mtime, ctime, inode, device, indexed_at)
//                        one row per indexed file: its path as the walk
//                        forms it (a blob: any bytes), its identity as the
//                        walk saw it when it was read (times in file-time
//                        ticks, UTC) and when the reading began
//   snapshot(data)       one row, written in every transaction that changes
//                        files: the files table in the form a search loads
//                        (FileIndex.cpp), so that a search need not step
//                        over every row; missing or not of this machine's
//                        form, the table is read instead
//   grams(body)          FTS5 over each file's trigram document
//                        (TrigramQuery.h), with the tokenizer qvxtrigram
//                        registered here (every connection registers it),
//                        contentless, without positions; row id = files.id
//
// PRAGMA application_id marks the file as this library's and user_version
// holds the format, so that a foreign file, or one of a newer format, is
// refused before anything is read or written. A contentless table cannot
// delete a row without the text it was made of (SQLite 3.43 added
// contentless_delete; the platform's SQLite is older), so a file read again
// gets a new id and its old row stays behind, dead: ids come from
// AUTOINCREMENT and are never given out twice, and a dead row is never any
// file's, so it only costs space; "dead" counts them, and the index is
// rebuilt from scratch once they outnumber the live ones.
//
// Every path and value reaches SQL through bound parameters. Errors raise
// EQVXIndexError with the file's name and SQLite's reason; SQLITE_BUSY past
// the busy timeout says "busy", damage says "damaged".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <qvx/index/FileIndex.h>

struct sqlite3;
struct sqlite3_stmt;

namespace qvx {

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

class TQVXKTIndexStore {
public:
  static constexpr int64_t FormatVersion = 2;
  static constexpr int64_t ApplicationId = 0x51565849;  // "QVXI"

  // Opens FileName: for writing (created when missing, its layout made in
  // an empty file) or for reading only (it must exist). Checks that it is
  // an index of this format; raises otherwise.
  TQVXKTIndexStore(const std::string& FileName, bool Write, int32_t BusyTimeout);
  ~TQVXKTIndexStore();
  TQVXKTIndexStore(const TQVXKTIndexStore&) = delete;
  TQVXKTIndexStore& operator=(const TQVXKTIndexStore&) = delete;

  sqlite3* Db() const { return FDb; }
  const std::string& FileName() const { return FFileName; }
  bool Writable() const { return FWrite; }

  // Runs Sql (no parameters, no rows).
  void Exec(const char* Sql);
  [[noreturn]] void Fail(int Code, const std::string& What) const;

  int64_t Meta(const char* Key);
  void SetMeta(const char* Key, int64_t Value);

private:
  void Check();
  void CreateLayout();

  std::string FFileName;
  bool FWrite;
  sqlite3* FDb = nullptr;
};

// Registers the tokenizer qvxtrigram on Db; raises without FTS5.
void QVXKTRegisterTrigramTokenizer(sqlite3* Db);

// SQLite's code as the error the index raises, for File.
[[noreturn]] void QVXKTIndexFail(sqlite3* Db, int Code, const std::string& File, const std::string& What);

}  // namespace qvx
