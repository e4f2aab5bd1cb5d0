// Directory enumeration with file masks, on POSIX.
//
// Two interfaces over the same entry information:
//
// - FindFirst / FindNext / FindClose, the desktop platform's enumeration:
//   a path made of a directory and a mask, and an attribute filter. Each
//   FindFirst lists the directory anew. The file search keeps its plain
//   reference walk on these.
// - TDirectoryListing: the names of one directory read once, to which a
//   caller applies as many masks as it likes and whose entries it examines
//   (stat) only when it needs them. The file search's production walk uses
//   this, so that a directory is read once however many masks there are.
//
// Choices, made once here for every caller:
//
// - Masks: "*" stands for any run of characters (also none, also dots),
//   "?" for exactly one character; every other character stands for itself.
//   Letters match without regard to case for A..Z / a..z, as on the desktop
//   platform, so masks written there ("*.TXT") keep finding what they found;
//   bytes beyond ASCII match exactly. A mask that ends in ".*" also matches
//   the name without that ending ("README.*" finds README), which makes "*.*"
//   match every name, as it does there. The empty mask and a mask holding
//   "/" match no name: a mask is a pattern for a name inside one directory.
// - Order: "." and ".." come first (POSIX readdir hands them out too, and the
//   desktop platform puts them first), then the other names in byte order,
//   so that every run enumerates alike whatever order the file system keeps.
// - Entry information: the attribute bits of FileAttributes.h; a symbolic
//   link is described by its target and marked SymLink (a dangling one by
//   itself); the size is the file's size for a regular file and 0 for
//   anything else (directories, as on the desktop platform, and devices,
//   whose st_size means nothing); times are UTC file times: creation from
//   statx's birth time where the file system records it, else the
//   status-change time, then the last access and the last write; the
//   status-change time, inode and device numbers as they are.
// - Failures are silent: a directory that cannot be opened or read lists no
//   entries (or those read before the error), and an entry that vanishes
//   before it is examined is left out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <qvx/platform/FileTime.h>

namespace qvx {

struct TSearchRec {
  std::string Name;
  uint16_t Attr = 0;
  int64_t Size = 0;
  TFileTime CreationTime;    // UTC
  TFileTime LastAccessTime;  // UTC
  TFileTime LastWriteTime;   // UTC
  bool SymLink = false;      // the entry itself is a symbolic link
  bool Regular = false;      // a regular file, or a link to one
  // Who the file is, for telling a rewritten file from the one seen before:
  // the status-change time and the inode and device numbers.
  TFileTime ChangeTime;  // UTC
  uint64_t Inode = 0;
  uint64_t Device = 0;
  // Only the name and that the entry is a regular file or a directory are
  // known: the listing gave its type and nothing looked at the entry itself
  // (TDirectoryListing::Examine with TypeOnly). Size, times and identity
  // are 0 then, and Attr holds faArchive or faDirectory and, from the name,
  // faHidden, but not whether the entry is read-only.
  bool TypeOnly = false;

  // FindFirst's state; FindClose releases it.
  std::shared_ptr<struct TFindState> FindHandle;
};

// Whether Name matches Mask under the rules above.
bool MatchesFileMask(const std::string& Name, const std::string& Mask);

// Fills Rec with what Dir/Name is; false when it does not exist (any more).
bool ReadEntryInfo(const std::string& Dir, const std::string& Name, TSearchRec& Rec);

// Who the directory at Path is (a link followed): its device and inode
// numbers; false when it cannot be looked at.
bool DirectoryIdentity(const std::string& Path, uint64_t& Device, uint64_t& Inode);

// The orders a listing can keep beside the names': by the last write,
// oldest first, and by size, smallest first (names in byte order among
// equals). "." and ".." stay first whatever the order.
enum class TListingOrder : uint8_t { Name, Modified, Size };

// Path is a directory, "/" and a mask ("/" alone: the root; no "/": the
// current directory). Attr admits entries carrying faHidden, faSysFile,
// faVolumeID or faDirectory (entries with none of these are always
// admitted), as the desktop platform filters. Answers 0 and the first entry,
// or an errno value (ENOENT when no entry matches). FindNext answers 0 and
// the next entry, or ENOENT at the end.
int32_t FindFirst(const std::string& Path, uint16_t Attr, TSearchRec& F);
int32_t FindNext(TSearchRec& F);
void FindClose(TSearchRec& F);

// The names of one directory, read once when constructed.
class TDirectoryListing {
public:
  explicit TDirectoryListing(const std::string& Dir);
  ~TDirectoryListing();
  TDirectoryListing(const TDirectoryListing&) = delete;
  TDirectoryListing& operator=(const TDirectoryListing&) = delete;

  size_t Count() const { return FEntries.size(); }
  const std::string& Name(size_t Index) const { return FEntries[Index].Name; }

  // A directory itself, not a link to one: what a walk may descend into.
  // Costs no stat where the file system reports the entry's type.
  bool IsRealDirectory(size_t Index) const;
  // A symbolic link, whatever it leads to (or if it leads nowhere).
  bool IsSymLink(size_t Index) const;
  // A symbolic link to a directory: what a walk that follows links enters.
  // Looks by path, never through the handle, so it is safe while another
  // thread releases it.
  bool IsLinkToDirectory(size_t Index) const;

  // Puts the entries in Order (Reverse: the other way round, "." and ".."
  // still first). Each entry is looked at once for Modified and Size (an
  // entry gone by then sorts as if empty and old); Name costs nothing.
  void SortBy(TListingOrder Order, bool Reverse);

  // Fills Rec with what the entry is; false when it has vanished. Safe to
  // call from several threads at once. With TypeOnly, an entry the listing
  // knows to be a regular file or a directory (not a link to one) is not
  // looked at: Rec is its name and type alone (TSearchRec::TypeOnly), and
  // whether it is still there is for whoever opens it to find out.
  bool Examine(size_t Index, TSearchRec& Rec, bool TypeOnly = false) const;

  // The open directory, for opening its entries relative to it; -1 once
  // released or when it could not be opened.
  int Handle() const;
  // 0, or the system's reason why the directory could not be listed.
  int Error() const { return FError; }

  // Closes the directory handle that Examine uses while it is open; Examine
  // goes on working by path. A recursive walk releases it before it
  // descends, so that the depth of a tree costs no file descriptors.
  void ReleaseHandle();
  // Opens the directory again for Examine and Handle after ReleaseHandle
  // (the names stay those read first); false when it cannot be opened.
  bool Reopen();

private:
  struct TEntry {
    std::string Name;
    unsigned char Type;  // readdir's d_type
  };
  std::string FDir;
  std::vector<TEntry> FEntries;
  int FFd = -1;  // the directory, kept open for Examine
  int FError = 0;
};

}  // namespace qvx
