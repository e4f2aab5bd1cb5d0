// The file of a TQVXFileIndex (FileIndex.h): one SQLite database, whose
// layout, checks and statements live here and nowhere else. The index
// speaks to it through TQVXKTIndexStore (open, check, load the files),
// TQVXKTIndexReading (a search's candidates, from one moment of the file)
// and TQVXKTIndexRefresh (one refresh, all or nothing).
//
//   meta(key, value)     "format" (the layout's version), "fold" (how bytes
//                        became grams: "simple" or "ascii", TrigramQuery.h's
//                        foldings), "dead" (the ids no file owns any more,
//                        as a posting blob, Postings.h; absent when none)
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
//   segments(id, first, last, files)
//                        one row per segment of postings: the ids its files
//                        were given (first to last) and how many files it
//                        took
//   postings(key, ids)   key = segment << 17 | bucket, ids the bucket
//                        (Postings.h) of the postings of the segment's
//                        files that hold each of the bucket's grams (gram
//                        QVXKTAnyQueryGram, alone in the last bucket: the
//                        files every query accepts)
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
//   4  segments and postings in place of FTS5's grams, whose one writer
//      kept a build of many files to one core; "characters" gone (grams are
//      integers), "dead" a set of ids instead of a count.
//   5  a postings row holds a bucket of grams instead of one gram: the one
//      writer's row inserts had become the longest part of a build.
//
// Postings: every refresh that adds files writes one new segment, the
// postings of those files alone, made on the reading threads
// (TQVXKTPostingsBuilder); a dropped or re-read file leaves only the files
// table, and its id stays in the old segments, dead: ids come from
// AUTOINCREMENT, are taken before the files are read (TakeIds) and never
// given out twice, so a dead id is never any file's; "dead" holds them and
// every reading takes them out of its answer. Segments are merged (their
// postings or-ed, the dead taken out, no file read again): all of them once
// the dead outnumber the live files, and once there are more than
// MaxSegments, all but the first while it holds more files than the others
// together (so that a large build is not rewritten for a few small
// refreshes), else all; the index is made anew only when its folding
// changes.
//
// The key puts a segment's buckets in gram order into one range of a
// rowid table: segments are numbered upward, so writing one appends to the
// b-tree, and a rowid table keeps a long blob in overflow pages, where a
// WITHOUT ROWID table would keep it in the index's own cells.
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
#include <vector>

#include <qvx/index/IndexError.h>
#include <qvx/index/internal/IdSet.h>
#include <qvx/index/internal/IndexedFiles.h>
#include <qvx/index/internal/Postings.h>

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
  static constexpr int64_t FormatVersion = 5;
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
  // Only the rows of Ids (ascending) and of Paths, each once, in the order
  // of their ids, with the lookup table built: what a search that need not
  // walk asks of a large index, at the cost of its candidates, not of the
  // whole table. Within a reading or a refresh, as of that transaction.
  std::shared_ptr<TQVXKTIndexedFiles> LoadFilesOf(const std::vector<int64_t>& Ids,
                                                  const std::vector<std::string>& Paths);
  // Rows in the files table.
  int64_t FileRows();
  // A text the meta table holds under Key ("" when none); within a reading
  // or a refresh, as of that transaction.
  std::string MetaText(const char* Key);
  // The segments of postings, and the ids no file owns any more (the
  // header); within a reading or a refresh, as of that transaction.
  int64_t SegmentCount();
  // The files the segments were written for, the dead among them too: an
  // upper bound of the files indexed that costs no walk over the table.
  int64_t SegmentFiles();
  int64_t DeadCount();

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
  // The folding the grams were made with; raises for a name it does not
  // know.
  TQVXKTIndexFolding Folding();
  // The ids no file owns any more.
  TQVXKTIdSet Dead();
  // Raises: the posting of Gram in Segment does not read.
  [[noreturn]] void Damaged(int64_t Segment, uint32_t Gram) const;
  // Raises: the bucket Bucket of Segment is not laid out as one.
  [[noreturn]] void DamagedBucket(int64_t Segment, uint32_t Bucket) const;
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

  // The ids of the files whose grams satisfy Query, and of those every
  // query accepts, over every segment, the dead taken out; none (every file
  // a candidate) when Query bounds nothing. A posting that does not read
  // raises (the index is damaged).
  std::optional<TQVXKTIdSet> Candidates(const TQVXKTTrigramQuery& Query);
  // The folding the grams were made with, as of this reading: a query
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

  // Every file and every posting gone, no id dead; the grams added after
  // are folded as Folding says.
  void Clear(TQVXKTIndexFolding Folding);
  // The folding of the grams.
  TQVXKTIndexFolding Folding();
  // Sets (or with an empty Value removes) the meta table's text under Key.
  void SetMetaText(const char* Key, std::string_view Value);

  // Count ids never given out before, for files about to be read: the
  // first of them (the rest follow it). Raises when ids would pass 32 bits
  // (the postings' ids); the index must then be made anew.
  int64_t TakeIds(int64_t Count);
  // The file's row, under an id TakeIds gave.
  void Add(int64_t Id, std::string_view Path, const TQVXKTFileIdentity& Identity, int64_t IndexedAt);
  // The file's row; its id stays in its segment's postings, dead.
  void Drop(int64_t Id);
  // Files as the snapshot (IndexSnapshot.h): the files table as this
  // refresh leaves it.
  void WriteSnapshot(const TQVXKTIndexedFiles& Files);
  // A new segment of Files files, whose ids lie from First to Last, and its
  // buckets of postings, which AddBucket then writes one by one in order
  // (as TQVXKTPostingsBuilder::Finish hands them out); a segment needs at
  // least one.
  void BeginSegment(int64_t First, int64_t Last, int64_t Files);
  void AddBucket(const TQVXKTPostingBucket& Bucket);
  // The two at once; nothing for no buckets.
  void AddSegment(const std::vector<TQVXKTPostingBucket>& Buckets, int64_t First, int64_t Last, int64_t Files);
  // Merges every segment into one without the dead ids, which are then
  // none; nothing when there is one segment and no id dead.
  void Merge();

  // The most segments a refresh leaves before Commit merges them (the
  // header).
  static constexpr int64_t MaxSegments = 8;

  // Merges when due (MaxSegments, the dead), then commits.
  void Commit();

private:
  TQVXKTIndexStore& FStore;
  bool FOpen = false;
  // Merges the segments from the From-th on (in the order of their ids).
  void MergeFrom(size_t From);

  std::unique_ptr<TQVXKTStatement> FInsertFile, FDeleteFile, FInsertPosting;
  int64_t FSegment = 0;  // the one BeginSegment began
  // The dead ids as this refresh leaves them (loaded at the first Drop).
  std::optional<TQVXKTIdSet> FDead;
  bool FDeadChanged = false;
};

}  // namespace qvx
