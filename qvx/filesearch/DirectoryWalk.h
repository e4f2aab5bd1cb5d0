// The directory walk of the file search. Each directory is listed once; the
// masks are applied to that listing in their order, entries are examined
// (stat) only when a mask selects them and at most once, and the
// subdirectories come from the same listing. The plain form it must agree
// with, written on FindFirst / FindNext with one enumeration per mask and
// every entry examined afresh, lives with the tests (tests/support), which
// run it beside this one over generated trees through TQVXKTWalkMethod and
// compare every event.
//
// For one directory D: service the messages; report D (with its trailing
// "/"); report D if it is there and cannot be listed (and, for a directory
// the walk was asked to start from, if it is not there or is no
// directory: the walk then has nothing more to do); under IgnoreFiles,
// report the problems of the ignore files read for D; for each mask in order, each matching entry in enumeration
// order: stop everything if the cancel test says so, else examine the entry
// (ExamineEntry below); then, unless cancelled, walk each subdirectory in
// enumeration order, depth first, stopping as soon as the cancel test says
// so. A mask that matches an entry twice over (two masks) examines it twice.
//
// What the walk passes over (TQVXKTWalkSettings: the exclusions, hidden
// names, and under IgnoreFiles the ignore rules in force in the directory)
// is decided once per listing, from the names and, where a rule needs it,
// whether the entry is a real directory: such an entry is neither
// examined, whatever the masks, nor entered. How deep the walk goes
// (MaxDepth) decides whether a directory's entries are examined and its
// subdirectories entered at all; where every mask is a path glob, a
// subdirectory none of them can reach is not entered either
// (QVXKTMasksReachBelow).
//
// Symbolic links met inside the tree are passed over, as grep -r and rg
// pass them over (the Dirs entries themselves are followed). With
// FollowLinks a link to a file is examined as the file it leads to, and a
// link to a directory is examined and entered as that directory is,
// unless it leads to a directory the walk is inside already (one of the
// directories on its way down from the start): such a loop is reported
// (TQVXKTWalkSink::LinkLoop) and not entered, and the walk goes on. A
// walk never opens anything for the content test that is not a regular
// file (the sink's content test sees to that).
//
// Order decides the order of each directory's entries, as the walk lists
// them: by name (the listing's own), by the last write or by size
// (TDirectoryListing::SortBy), ReverseOrder the other way round. Only the
// entries of one directory are ordered, one directory at a time, so the
// walk keeps no more in memory than it does by name.
//
// Everything the walk hands out or asks goes through TQVXKTWalkSink, which
// the file search component implements; the walk itself touches nothing
// else, so a sink that learns its component is gone can make the walk end
// without anything being touched.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <qvx/filesearch/FileFilters.h>
#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/platform/DirectoryEnumeration.h>

namespace qvx {

class TQVXRefine;

// What a search fixed when it began.
struct TQVXKTWalkSettings {
  std::vector<std::string> Masks;
  bool RecurseSubDirs = true;
  int64_t MinSize = 0;
  int64_t MaxSize = 0;
  TQVXKTDateBounds Bounds;
  uint16_t RequiredAttr = 0x3F;
  bool ContentTest = false;  // the search expression is not empty
  TQVXKTEntryExclusions Exclusions;
  int32_t MaxDepth = QVXKTNoDepthLimit;
  bool SkipBinary = false;   // a file that looks binary fails the content test unread
  bool IgnoreFiles = false;  // the ignore files of the tree are honoured (IgnoreScope.h)
  // A regular file or a directory is not looked at (stat) before its
  // content test: the listing's type stands for the look, and the test
  // learns the size from the file it opens (TSearchRec::TypeOnly). Only where nothing before the
  // test needs the look (QVXKTTypeIsEnough) and nothing after it needs the
  // file's identity; a record that asks for more than names is filled
  // from a look taken when the file is found.
  bool TypeOnly = false;
  bool FollowLinks = false;  // symbolic links inside the tree are followed (loops are refused)
  TListingOrder Order = TListingOrder::Name;
  bool ReverseOrder = false;
};

// Whether the filters of S decide nothing from a look at a regular file:
// no size bounds, no required attributes but the archive one (a regular
// file, as the listing's type says) and no date bound in force.
bool QVXKTTypeIsEnough(const TQVXKTWalkSettings& S);

// Which entries of Listing (of directory Dir, with its trailing "/", at
// level Depth below the start) the walk passes over, by index, under the
// settings' exclusions and the ignore rules of Scope (nullptr: none);
// empty when it passes over none.
std::vector<uint8_t> QVXKTPassedOverEntries(const TDirectoryListing& Listing, const TQVXKTWalkSettings& Settings,
                                            const TQVXKTIgnoreScope* Scope, const std::string& Dir, int32_t Depth);

// Puts a fresh listing in the settings' order (Order, ReverseOrder), before
// anything is decided from its indexes.
void QVXKTOrderListing(TDirectoryListing& Listing, const TQVXKTWalkSettings& Settings);

// With FollowLinks, a directory the walk is inside, and through Up the
// ones above it up to the directory it started from: a link that leads to
// one of them is a loop.
struct TQVXKTWalkedDir {
  uint64_t Device = 0, Inode = 0;
  std::string Path;  // without its trailing "/"
  std::shared_ptr<const TQVXKTWalkedDir> Up;
};
using TQVXKTWalkedDirPtr = std::shared_ptr<const TQVXKTWalkedDir>;

// The directory at Path (without its trailing "/") entered below Up
// (nullptr for a directory the walk starts from): nullptr when it cannot
// be looked at, or when it is one of those Up holds, which Loop is then
// set to.
TQVXKTWalkedDirPtr QVXKTEnterWalkedDir(const std::string& Path, const TQVXKTWalkedDirPtr& Up,
                                       const TQVXKTWalkedDir** Loop);

// Whether entry I of Listing is a directory the walk descends into (one it
// does not pass over): a real directory, or with FollowLinks a link to one.
bool QVXKTDescendsInto(const TDirectoryListing& Listing, size_t I, const TQVXKTWalkSettings& Settings);

// The ignore rules of a directory the walk is about to walk, under
// IgnoreFiles (nullptr without it): for a directory it starts from
// (Parent nullptr), the scope ForRoot reads; for subdirectory Name of
// Parent's directory, listed as Listing, the scope Parent enters. What
// went wrong reading ignore files is added to Problems.
using TQVXKTIgnoreScopePtr = std::shared_ptr<const TQVXKTIgnoreScope>;
TQVXKTIgnoreScopePtr QVXKTDirectoryScope(const TQVXKTWalkSettings& Settings, const std::string& Dir,
                                         const TQVXKTIgnoreScopePtr& Parent, const std::string& Name,
                                         const TDirectoryListing& Listing, std::vector<TQVXKTIgnoreProblem>& Problems);

// The content test's memory of one entry, so that an entry that two masks
// select is read once. The sink decides whether a remembered answer still
// holds (the expression or the options may have changed in between).
struct TQVXKTAheadEntry;

struct TQVXKTContentMemo {
  // Where the walk ahead examined the entry and may have tested it already.
  TQVXKTAheadEntry* Ahead = nullptr;
  bool Valid = false;
  uint64_t Generation = 0;  // of the sink's compiled expression and options
  bool Passed = false;
  TQVXKTFileError Error;  // the open error, raised again with the answer
};

class TQVXKTWalkSink {
public:
  virtual ~TQVXKTWalkSink() = default;
  virtual bool Cancelled() = 0;
  virtual void ProcessMessages() = 0;
  virtual void DirChange(const std::string& Dir) = 0;
  virtual void FileChange(const std::string& Name) = 0;
  // Read live, at each entry.
  virtual TQVXKTCheckDates CheckDates() = 0;
  virtual TQVXKTResults ResultValues() = 0;
  // Memo is nullptr where nothing is remembered (another walk method).
  // DirFd is the entry's directory, open, or -1.
  virtual bool ContentTest(const std::string& Path, const TSearchRec& Entry, int DirFd, TQVXKTContentMemo* Memo) = 0;
  // Dir (without its trailing "/") could not be listed, for the system's
  // reason Error (an errno value).
  virtual void DirError(const std::string& Dir, int Error) = 0;
  // What went wrong with the ignore files read for the directory just
  // reported (IgnoreFiles), in the order met.
  virtual void IgnoreProblems(const std::vector<TQVXKTIgnoreProblem>& Problems) = 0;
  // With FollowLinks: Link (a path) leads to Ancestor, a directory the walk
  // is inside already, so it is not entered.
  virtual void LinkLoop(const std::string& Link, const std::string& Ancestor) {
    (void)Ancestor;
    DirError(Link, ELOOP);
  }
  virtual void Found(TQVXKTFileRecord& Rec, const std::string& Path) = 0;
};

// Steps 2 to 9 of one entry of directory Dir (with its trailing "/"): clear
// the record, report the name, filter, content-test, fill and report. An
// entry known by its type alone is looked at before its record is filled
// when the record asks for more than names (and is not found if it has
// gone by then).
void QVXKTExamineEntry(const std::string& Dir, const TSearchRec& Entry, const TQVXKTWalkSettings& Settings,
                       TQVXKTWalkSink& Sink, TQVXKTFileRecord& Rec, int DirFd, TQVXKTContentMemo* Memo);

// With Ahead, the listings, examinations and content answers come from the
// walk ahead where it has them (WalkAhead.h); the events are the same.
void QVXKTWalkDirectory(const std::string& Dir, const TQVXKTWalkSettings& Settings, TQVXKTWalkSink& Sink,
                        TQVXKTFileRecord& Rec, class TQVXKTWalkAhead* Ahead = nullptr);

// A walk and content test in place of the library's own, for a search
// checked against another form of them (the tests' plain reference forms).
// A search with one set walks each of its directories with Walk, tests
// every file's content with ContentTest (Path is the file's full path), and
// runs sequentially.
class TQVXKTWalkMethod {
public:
  virtual ~TQVXKTWalkMethod() = default;
  virtual void Walk(const std::string& Dir, const TQVXKTWalkSettings& Settings, TQVXKTWalkSink& Sink,
                    TQVXKTFileRecord& Rec) = 0;
  // SkipBinary: the search's SkipBinaryFiles.
  virtual bool ContentTest(TQVXRefine& Refine, const std::string& Expression, const std::string& Path, bool SkipBinary,
                           TQVXKTFileError& Error) = 0;
};

}  // namespace qvx
