/*
 * Turns the text settings of a file search into mask lists and answers the walk's questions about
 * single entries from them. A list is split at ";", its globs are expanded, and the resulting
 * masks are then held against names, or against paths relative to the start directory. Those
 * relative paths also tell whether a subdirectory can still lead to a match. An entry that gets
 * this far is tested by size, attributes and local times, and one that is found has the requested
 * fields copied into its record. Nothing is kept between calls, so the order of these steps rests
 * with the caller.
 */
#include <qvx/filesearch/FileFilters.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <qvx/filesearch/DateBound.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FileAttributes.h>

namespace qvx {

std::vector<std::string> QVXKTSplitList(const std::string& List) {
  std::vector<std::string> Items;
  size_t Start = 0;
  for (size_t Semi = List.find(';'); Semi != std::string::npos; Semi = List.find(';', Start)) {
    Items.push_back(List.substr(Start, Semi - Start));
    Start = Semi + 1;
  }
  // Reached without any ";" too, so the result holds at least one item. For "a;" Start equals the
  // length and substr yields the empty last item.
  Items.push_back(List.substr(Start));
  return Items;
}

// No items and one empty item both give "", which splits back into one empty item.
std::string QVXKTJoinList(const std::vector<std::string>& Items) {
  std::string List;
  for (size_t I = 0; I < Items.size(); ++I) List += (I == 0 ? "" : ";") + Items[I];
  return List;
}

std::vector<std::string> QVXKTSplitMasks(const std::string& Masks) {
  std::vector<std::string> Items;
  for (const std::string& Item : QVXKTSplitList(Masks)) {
    // A plain mask is its own expansion.
    if (Item.find_first_of("[{") == std::string::npos) {
      Items.push_back(Item);
      continue;
    }
    TQVXKTMaskGlob Glob = QVXKTExpandMaskGlob(Item);
    if (!Glob.Error.empty()) throw EListError("Invalid file mask: " + Glob.Error);
    Items.insert(Items.end(), Glob.Masks.begin(), Glob.Masks.end());
  }
  // Counted after expansion, with empty items included, so a short text with a large glob can
  // exceed the limit.
  if (Items.size() > QVXKTMaxMasks)
    throw EListError("Too many file masks: " + std::to_string(Items.size()) + " (at most " +
                     std::to_string(QVXKTMaxMasks) + ")");
  return Items;
}

// The limit on the number of masks applies before the empty entries are dropped.
std::vector<std::string> QVXKTSplitExcludeMasks(const std::string& Masks) {
  std::vector<std::string> Items = QVXKTSplitMasks(Masks);
  Items.erase(std::remove(Items.begin(), Items.end(), std::string()), Items.end());
  return Items;
}

namespace {

bool MatchesAny(const std::string& Name, const std::vector<std::string>& Masks) {
  for (const std::string& Mask : Masks)
    if (MatchesFileMask(Name, Mask)) return true;
  return false;
}

}  // namespace

// The dot names are let through first because both begin with "." and SkipHidden would otherwise
// take them.
bool QVXKTPassedOverByName(const std::string& Name, const TQVXKTEntryExclusions& Exclusions) {
  if (Name == "." || Name == "..") return false;
  if (Exclusions.SkipHidden && !Name.empty() && Name[0] == '.') return true;
  return MatchesAny(Name, Exclusions.Masks);
}

bool QVXKTPassedOverDirectory(const std::string& Name, const TQVXKTEntryExclusions& Exclusions) {
  return Name != "." && Name != ".." && MatchesAny(Name, Exclusions.DirMasks);
}

bool QVXKTHasPathMask(const std::vector<std::string>& Masks) {
  return std::any_of(Masks.begin(), Masks.end(), [](const std::string& M) { return QVXKTIsPathGlob(M); });
}

// Masks without a path glob are skipped here; QVXKTPassedOver has already held them against the
// bare name.
bool QVXKTPassedOverByPath(const std::string& RelPath, bool IsDir, const TQVXKTEntryExclusions& Exclusions) {
  for (const std::string& Mask : Exclusions.Masks)
    if (QVXKTIsPathGlob(Mask) && QVXKTMatchesPathGlob(Mask, RelPath, IsDir)) return true;
  return false;
}

namespace {

// Whether Mask may match in the directory at RelDir or below it.
bool ReachesBelow(const std::string& Mask, const std::string& RelDir) {
  const size_t FirstSlash = Mask.find('/');
  // A name mask matches in every directory, and so does a path glob whose
  // only "/" ends it ("build/").
  if (FirstSlash == std::string::npos || FirstSlash == Mask.size() - 1) return true;
  size_t M = Mask[0] == '/' ? 1 : 0, R = 0;
  for (;;) {
    const size_t MEnd = Mask.find('/', M);
    // The last part names entries, not a directory on the way; past the
    // literal parts anything may follow.
    if (MEnd == std::string::npos) return true;
    const std::string Part = Mask.substr(M, MEnd - M);
    // A part with a wildcard or an escape can't be compared as plain text, so the answer is yes. A
    // needless yes costs a directory listing, while a wrong no would lose matches.
    if (Part.find_first_of("*?[\\") != std::string::npos) return true;
    const size_t REnd = RelDir.find('/', R);
    if (REnd == std::string::npos) return true;  // RelDir leads on towards the mask
    if (RelDir.compare(R, REnd - R, Part) != 0) return false;
    M = MEnd + 1;
    R = REnd + 1;
  }
}

}  // namespace

// Empty masks are skipped because ReachesBelow, finding no "/" in them, would answer yes for every
// directory.
bool QVXKTMasksReachBelow(const std::vector<std::string>& Masks, const std::string& RelDir) {
  for (const std::string& Mask : Masks)
    if (!Mask.empty() && ReachesBelow(Mask, RelDir)) return true;
  return false;
}

std::string QVXKTRelativeDir(const std::string& Dir, int32_t Depth) {
  if (Depth <= 0) return {};
  // Dir ends in "/": the start of its last Depth components follows the
  // (Depth + 1)th "/" from the end.
  size_t Start = Dir.size() - 1;
  // Each turn steps back over one component. For "/a/b/c/" at Depth 2, Start goes from 6 to 4 to
  // 2, and the rest is "b/c/".
  for (int32_t Seen = 0; Seen < Depth; ++Seen) {
    // At 0, Start - 1 would wrap round and rfind would search from the end again.
    if (Start == 0) return Dir;
    const size_t Slash = Dir.rfind('/', Start - 1);
    if (Slash == std::string::npos) return Dir;
    Start = Slash;
  }
  return Dir.substr(Start + 1);
}

// Length may exceed the block, as the excess is ignored; a length of 0 is not binary.
bool QVXKTLooksBinary(const char* FirstBlock, size_t Length) {
  return std::memchr(FirstBlock, 0, std::min(Length, QVXKTBinaryBlock)) != nullptr;
}

int32_t QVXKTCompareFileDate(TFileTime LocalFileTime, TDateTime Bound) {
  TSystemTime St;
  DecodeDateTime(Bound, St.Year, St.Month, St.Day, St.Hour, St.Minute, St.Second, St.Milliseconds);
  TFileTime BoundTime;
  if (!SystemTimeToFileTime(St, BoundTime)) {
    // Outside what a file time can hold: before 1601 every file time is
    // later, beyond the calendar every one is earlier.
    return std::isfinite(Bound) && Bound < 0 ? 1 : -1;
  }
  int64_t Ticks = LocalFileTime.Ticks;
  // The double remainder cuts downwards for negative ticks as well. With 10000 ticks to a
  // millisecond, 12345678 becomes 12340000 and -1 becomes -10000, where a single % would give 0, a
  // later time.
  int64_t Cut = Ticks - ((Ticks % FileTimeTicksPerMSec) + FileTimeTicksPerMSec) % FileTimeTicksPerMSec;
  return CompareFileTime(TFileTime{Cut}, BoundTime);
}

TDateTime QVXKTFileTimeToDateTime(TFileTime Utc) {
  uint16_t FatDate, FatTime;
  if (!FileTimeToDosDateTime(FileTimeToLocalFileTime(Utc), FatDate, FatTime)) return 0;
  // The date is widened to unsigned before the shift, since DOS dates from 2044 on have the top
  // bit set and would overflow a signed int.
  return FileDateToDateTime(static_cast<int32_t>(static_cast<uint32_t>(FatDate) << 16 | FatTime));
}

std::string QVXKTAttributeText(uint16_t Attr) {
  std::string Text;
  if (Attr & faReadOnly) Text += 'r';
  if (Attr & faArchive) Text += 'a';
  if (Attr & faSysFile) Text += 's';
  if (Attr & faVolumeID) Text += 'v';
  if (Attr & faDirectory) Text += 'd';
  if (Attr & faHidden) Text += 'h';
  return Text;
}

// Volume and directory bits have no member here, so they show in QVXKTAttributeText alone.
TQVXKTFileAttributes QVXKTAttributeSet(uint16_t Attr) {
  TQVXKTFileAttributes Set;
  if (Attr & faReadOnly) Set.Include(fmReadOnly);
  if (Attr & faArchive) Set.Include(fmArchive);
  if (Attr & faSysFile) Set.Include(fmSystem);
  if (Attr & faHidden) Set.Include(fmHidden);
  return Set;
}

// fmAnyfile overrides the other members. An empty set gives 0, which makes QVXKTPassesFilters
// require nothing. Each bit is added at most once, so += acts as a bitwise or.
uint16_t QVXKTRequiredAttributes(TQVXKTFileAttributes Attributes) {
  if (Attributes.Contains(fmAnyfile)) return faAnyFile;
  uint16_t Word = 0;
  if (Attributes.Contains(fmHidden)) Word += faHidden;
  if (Attributes.Contains(fmSystem)) Word += faSysFile;
  if (Attributes.Contains(fmReadOnly)) Word += faReadOnly;
  if (Attributes.Contains(fmArchive)) Word += faArchive;
  return Word;
}

// Both size limits are inclusive. Required attributes must all be present: archive with read-only
// rejects a file that has just one of them.
bool QVXKTPassesFilters(const TSearchRec& Entry, int64_t MinSize, int64_t MaxSize, uint16_t RequiredAttr,
                        const TQVXKTDateBounds& Bounds, TQVXKTCheckDates CheckDates) {
  if (Entry.Size < MinSize) return false;
  if (MaxSize != 0 && Entry.Size > MaxSize) return false;
  if (Entry.Name == "." || Entry.Name == "..") return false;

  if ((RequiredAttr & faAnyFile) != faAnyFile) {
    // Only these four are required; the volume and directory bits of the
    // word are not looked at.
    for (uint16_t Bit : {faArchive, faReadOnly, faSysFile, faHidden})
      if ((RequiredAttr & Bit) != 0 && (Entry.Attr & Bit) == 0) return false;
  }

  if (CheckDates.Empty()) return true;
  struct TCheck {
    TQVXKTCheckDate Member;
    const TFileTime* Time;
    bool Before;  // fails when the file time is later
  };
  // The bounds are local times, so the entry's UTC times are converted before they are compared.
  const TFileTime Created = FileTimeToLocalFileTime(Entry.CreationTime);
  const TFileTime Accessed = FileTimeToLocalFileTime(Entry.LastAccessTime);
  const TFileTime Written = FileTimeToLocalFileTime(Entry.LastWriteTime);
  const TCheck Checks[] = {
      {scdCreateBefore, &Created, true},    {scdCreateAfter, &Created, false},   {scdAccessedBefore, &Accessed, true},
      {scdAccessedAfter, &Accessed, false}, {scdModifiedBefore, &Written, true}, {scdModifiedAfter, &Written, false},
  };
  for (const TCheck& C : Checks) {
    // The member doubles as the index into Bound, so the enum and the array must keep the same
    // order.
    TDateTime Bound = Bounds.Bound[C.Member];
    if (!CheckDates.Contains(C.Member) || !QVXKTDateBoundInForce(Bound)) continue;
    int32_t Cmp = QVXKTCompareFileDate(*C.Time, Bound);
    // Equality passes in both directions, so an After and a Before bound set to the same
    // millisecond still select a file written in it.
    if (C.Before ? Cmp > 0 : Cmp < 0) return false;
  }
  return true;
}

// Must stay in step with QVXKTFillRecord: a field filled there from anything but the names has to
// be listed here, or a type-only entry would be recorded without a look.
bool QVXKTRecordNeedsLook(TQVXKTResults Results) {
  for (const TQVXKTResult R : {srsAttr, srsSize, srsCreateDate, srsLastAccessDate, srsLastModifiedDate})
    if (Results.Contains(R)) return true;
  return false;
}

// Fields that are not asked for keep their old values, so a reused Rec must be cleared first.
void QVXKTFillRecord(TQVXKTFileRecord& Rec, const std::string& Dir, const TSearchRec& Entry, TQVXKTResults Results) {
  if (Results.Contains(srsDir)) Rec.Dir = Dir;
  if (Results.Contains(srsFilename)) Rec.FileName = Entry.Name;
  if (Results.Contains(srsAttr)) {
    Rec.Attributes = QVXKTAttributeSet(Entry.Attr);
    Rec.AttributeText = QVXKTAttributeText(Entry.Attr);
  }
  if (Results.Contains(srsSize)) Rec.Size = Entry.Size;
  // Recorded dates have the two-second steps of the DOS form while the filters compare
  // milliseconds, so a shown date can differ slightly from the one tested.
  if (Results.Contains(srsCreateDate)) Rec.CreateDate = QVXKTFileTimeToDateTime(Entry.CreationTime);
  if (Results.Contains(srsLastAccessDate)) Rec.LastAccessDate = QVXKTFileTimeToDateTime(Entry.LastAccessTime);
  if (Results.Contains(srsLastModifiedDate)) Rec.LastModifiedDate = QVXKTFileTimeToDateTime(Entry.LastWriteTime);
}

}  // namespace qvx
