// The unit routines of the file search that look at one directory entry:
// splitting the mask and directory lists, the names the walk passes over
// (excluded, hidden, ignored), how deep it goes, the binary-file test, the
// size, attribute and date filters, the date comparison and the file-time
// conversion for the record.
//
// They are pure functions of their arguments, shared by the reference walk
// and the production walk (DirectoryWalk.h), so the two can only differ in
// how they enumerate and read, never in what they decide.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/filesearch/IgnoreScope.h>
#include <qvx/filesearch/MaskGlob.h>
#include <qvx/filesearch/PathGlob.h>
#include <qvx/platform/DirectoryEnumeration.h>
#include <qvx/platform/FileTime.h>

namespace qvx {

// Splits a ";"-separated list: the text before each ";" is one entry, the
// rest after the last ";" is the last one. Nothing is trimmed; the empty
// text is one empty entry, and a list ending in ";" ends with one.
std::vector<std::string> QVXKTSplitList(const std::string& List);
// The list QVXKTSplitList splits into Items. An item holding ";" cannot be
// told apart from two items: such a list splits differently.
std::string QVXKTJoinList(const std::vector<std::string>& Items);

// The mask list of a search: QVXKTSplitList, each item expanded into the
// plain masks its glob stands for (MaskGlob.h) in its place; refused with
// EListError when an item is a glob that is refused, and when the list
// stands for more than QVXKTMaxMasks plain masks (silently dropping masks
// would make a search miss what it was asked to find).
std::vector<std::string> QVXKTSplitMasks(const std::string& Masks);

// What the walk passes over by name, whatever the masks select: such an
// entry is neither examined (no stat, no OnFileChange) nor, if it is a
// directory, entered (no OnDirChange). Fixed when a search begins.
//
// - Masks (ExcludeMasks): any entry whose name one of them matches, a
//   directory as well as a file; matched as FileMasks are (MatchesFileMask).
//   A mask holding "/" is a path glob (PathGlob.h), matched against the
//   entry's path below the directory the walk started from: "vendor/**"
//   passes over everything inside vendor, so none of it is walked.
// - DirMasks (ExcludeDirMasks): a directory the walk would enter (a real
//   directory, or under FollowLinks a link to one) whose name one of them
//   matches.
// - SkipHidden: a name beginning with "." ("." and ".." themselves are
//   never passed over: the walk reports them as it always has).
// - SkipLinks: a symbolic link, to a file or a directory or dangling, as
//   grep -r and rg pass them over unless asked to follow them.
//
// The directories a search starts from (Dirs) are never passed over.
struct TQVXKTEntryExclusions {
  std::vector<std::string> Masks;
  std::vector<std::string> DirMasks;
  bool SkipHidden = false;
  bool SkipLinks = false;
};

// The exclusion list of a search: QVXKTSplitMasks, without its empty
// entries (an empty mask matches nothing, and "" is no list at all).
std::vector<std::string> QVXKTSplitExcludeMasks(const std::string& Masks);

// Whether the walk passes over Name before knowing what it is: "." and
// ".." never; a hidden name under SkipHidden; a name Masks matches.
bool QVXKTPassedOverByName(const std::string& Name, const TQVXKTEntryExclusions& Exclusions);
// Whether a real directory Name (one QVXKTPassedOverByName let through) is
// passed over: a name DirMasks matches.
bool QVXKTPassedOverDirectory(const std::string& Name, const TQVXKTEntryExclusions& Exclusions);
// Whether one of the path globs among Masks matches RelPath (below the
// directory the walk started from); IsDir: the entry is a directory.
bool QVXKTPassedOverByPath(const std::string& RelPath, bool IsDir, const TQVXKTEntryExclusions& Exclusions);
// Whether Masks holds a path glob.
bool QVXKTHasPathMask(const std::vector<std::string>& Masks);

// The path below the directory a walk started from of the directory Dir
// (with its trailing "/") at level Depth: its last Depth components, with
// a trailing "/"; empty at level 0.
std::string QVXKTRelativeDir(const std::string& Dir, int32_t Depth);

// Whether the masks can select anything in the directory at RelDir
// (QVXKTRelativeDir, not empty) or below it: where every mask is a path
// glob, a directory none of their leading literal directories leads to
// ("src/**/*.c" leads into src alone) holds nothing they match, and the
// walk does not enter it.
bool QVXKTMasksReachBelow(const std::vector<std::string>& Masks, const std::string& RelDir);

// Whether mask Mask selects entry Name of the directory at RelDir
// (QVXKTRelativeDir): by name (MatchesFileMask), or for a path glob by its
// path; IsDirectory() is asked only for a path glob that needs it.
template <class TIsDirectory>
bool QVXKTMaskSelects(const std::string& Mask, const std::string& RelDir, const std::string& Name,
                      TIsDirectory&& IsDirectory);

// Whether the walk passes over entry Name of a directory at RelDir
// (QVXKTRelativeDir) whose ignore rules are Scope (nullptr: none in
// force): QVXKTPassedOverByName, then a link under SkipLinks, then a path
// glob, then, for a real directory, QVXKTPassedOverDirectory, then what
// Scope ignores. IsRealDirectory() tells whether the entry is a directory
// itself, not a link to one, and IsLink() whether it is a symbolic link;
// each is only asked where a rule needs to know.
template <class TIsRealDirectory, class TIsLink>
bool QVXKTPassedOver(const std::string& Name, const std::string& RelDir, TIsRealDirectory&& IsRealDirectory,
                     TIsLink&& IsLink, const TQVXKTEntryExclusions& Exclusions, const TQVXKTIgnoreScope* Scope) {
  if (Name == "." || Name == "..") return false;
  if (QVXKTPassedOverByName(Name, Exclusions)) return true;
  if (Exclusions.SkipLinks && IsLink()) return true;
  const bool ByPath = QVXKTHasPathMask(Exclusions.Masks);
  if (Scope == nullptr && Exclusions.DirMasks.empty() && !ByPath) return false;
  const bool Directory = IsRealDirectory();
  if (ByPath && QVXKTPassedOverByPath(RelDir + Name, Directory, Exclusions)) return true;
  if (Directory && QVXKTPassedOverDirectory(Name, Exclusions)) return true;
  return Scope != nullptr && Scope->Ignored(Name, Directory);
}

// How deep a walk goes: MaxDepth levels below the directory it starts
// from, -1 without a limit, as rg's --max-depth counts (0: nothing below
// the start directory, 1: the entries of the start directory only). Depth
// is a directory's level, 0 for the start directory itself.
constexpr int32_t QVXKTNoDepthLimit = -1;
inline bool QVXKTExaminesEntriesAt(int32_t Depth, int32_t MaxDepth) { return MaxDepth < 0 || Depth < MaxDepth; }
inline bool QVXKTEntersSubdirectoriesAt(int32_t Depth, int32_t MaxDepth) {
  return MaxDepth < 0 || Depth + 1 < MaxDepth;
}

// The binary-file test of SkipBinaryFiles, grep's and rg's heuristic: a
// file whose first block (the first QVXKTBinaryBlock bytes, or the whole of
// a shorter file) holds a NUL byte is binary. Nothing beyond that block is
// read to decide it.
constexpr size_t QVXKTBinaryBlock = 65536;
bool QVXKTLooksBinary(const char* FirstBlock, size_t Length);

// The six date bounds of a search, in the order of TQVXKTCheckDate.
struct TQVXKTDateBounds {
  TDateTime Bound[6] = {0, 0, 0, 0, 0, 0};
};

// Negative, zero or positive as the local file time lies before, at or
// after Bound (a local TDateTime), compared to the millisecond: the file
// time is cut to whole milliseconds, so that a bound equal to the file's
// time to the millisecond holds at both ends. A bound beyond the calendar
// (after 9999, infinite, NaN) lies after every file time.
int32_t QVXKTCompareFileDate(TFileTime LocalFileTime, TDateTime Bound);

// A UTC file time as the record shows it: local time, through the DOS form
// (two seconds, 1980 to 2107), as a TDateTime; 0 when the DOS form cannot
// express it.
TDateTime QVXKTFileTimeToDateTime(TFileTime Utc);

// "r" read-only, "a" archive, "s" system, "v" volume label, "d" directory,
// "h" hidden, for the bits Attr holds.
std::string QVXKTAttributeText(uint16_t Attr);
// The record's set for the read-only, archive, system and hidden bits.
TQVXKTFileAttributes QVXKTAttributeSet(uint16_t Attr);

// The required-attribute word of the walk for a set: 0x3F with fmAnyfile,
// else the bits of the other members.
uint16_t QVXKTRequiredAttributes(TQVXKTFileAttributes Attributes);

// Steps 4 to 6 of examining an entry: size (MaxSize 0: no maximum), the
// names "." and "..", the required attributes, and the date bounds in force
// (a member of CheckDates whose bound is greater than 0).
bool QVXKTPassesFilters(const TSearchRec& Entry, int64_t MinSize, int64_t MaxSize, uint16_t RequiredAttr,
                        const TQVXKTDateBounds& Bounds, TQVXKTCheckDates CheckDates);

// Whether the record Results asks for holds more than the entry's names
// (its attributes, size or times).
bool QVXKTRecordNeedsLook(TQVXKTResults Results);

// Fills the record of a found entry as Results asks.
void QVXKTFillRecord(TQVXKTFileRecord& Rec, const std::string& Dir, const TSearchRec& Entry, TQVXKTResults Results);

template <class TIsDirectory>
bool QVXKTMaskSelects(const std::string& Mask, const std::string& RelDir, const std::string& Name,
                      TIsDirectory&& IsDirectory) {
  if (!QVXKTIsPathGlob(Mask)) return MatchesFileMask(Name, Mask);
  if (Name == "." || Name == "..") return false;
  return QVXKTMatchesPathGlob(Mask, RelDir + Name, IsDirectory());
}

}  // namespace qvx
