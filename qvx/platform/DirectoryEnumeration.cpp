#include <qvx/platform/DirectoryEnumeration.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <qvx/platform/FileAttributes.h>
#include <qvx/platform/LongPath.h>

namespace qvx {

// The matches as they were when FindFirst ran, with the index of the next one to hand out. Later
// changes in the directory do not show.
struct TFindState {
  std::vector<TSearchRec> Matches;
  size_t Next = 0;
};

namespace {

// Only a to z are folded; the bytes of a non-ASCII letter must match exactly.
unsigned char FoldAscii(unsigned char C) { return C >= 'a' && C <= 'z' ? static_cast<unsigned char>(C - 32) : C; }

// The glob proper: "*" and "?" with the last star as the only backtracking
// point, which is enough because a later star can absorb whatever an
// earlier one would have; linear in practice, quadratic at worst.
bool Glob(const std::string& Name, const std::string& Mask, size_t MaskLen) {
  // Name and mask are compared byte by byte, so "?" stands for one byte, not for one multi-byte
  // character.
  size_t N = 0, M = 0;
  size_t StarM = std::string::npos, StarN = 0;
  while (N < Name.size()) {
    if (M < MaskLen && Mask[M] == '*') {
      StarM = M++;
      StarN = N;
    } else if (M < MaskLen && (Mask[M] == '?' || FoldAscii(static_cast<unsigned char>(Mask[M])) ==
                                                     FoldAscii(static_cast<unsigned char>(Name[N])))) {
      ++M;
      ++N;
    } else if (StarM != std::string::npos) {
      // Lets the last star take one more byte and retries from there. With "aab" and "*ab", the
      // second "a" fails against "b", the star takes the first "a", and "ab" then matches.
      M = StarM + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (M < MaskLen && Mask[M] == '*') ++M;
  return M == MaskLen;
}

struct TStatResult {
  mode_t Mode = 0;
  int64_t Size = 0;
  TFileTime Creation, Access, Write, Change;
  uint64_t Inode = 0, Device = 0;
};

TFileTime FromStatx(const struct statx_timestamp& T) { return FileTimeFromUnix(T.tv_sec, T.tv_nsec); }

// statx where the kernel has it (for the birth time), fstatat where it does
// not (some sandboxes and old kernels answer ENOSYS).
bool StatAt(int DirFd, const char* Path, bool Follow, TStatResult& R) {
  int Flags = Follow ? 0 : AT_SYMLINK_NOFOLLOW;
  // Shared by all calls: after one ENOSYS the rest go straight to fstatat. Relaxed order is
  // enough, as a thread that sees the old value merely makes one more failing call.
  static std::atomic<bool> HaveStatx{true};
  if (HaveStatx.load(std::memory_order_relaxed)) {
    struct statx Sx {};
    if (::statx(DirFd, Path, Flags, STATX_BASIC_STATS | STATX_BTIME, &Sx) == 0) {
      R.Mode = Sx.stx_mode;
      R.Size = static_cast<int64_t>(Sx.stx_size);
      // A file system without birth times gets the change time as creation time.
      R.Creation = (Sx.stx_mask & STATX_BTIME) ? FromStatx(Sx.stx_btime) : FromStatx(Sx.stx_ctime);
      R.Access = FromStatx(Sx.stx_atime);
      R.Write = FromStatx(Sx.stx_mtime);
      R.Change = FromStatx(Sx.stx_ctime);
      R.Inode = Sx.stx_ino;
      R.Device = makedev(Sx.stx_dev_major, Sx.stx_dev_minor);
      return true;
    }
    if (errno != ENOSYS) return false;
    HaveStatx.store(false, std::memory_order_relaxed);
  }
  struct stat St {};
  if (::fstatat(DirFd, Path, &St, Flags) != 0) return false;
  R.Mode = St.st_mode;
  R.Size = St.st_size;
  // struct stat has no birth time, so the change time stands in.
  R.Creation = FileTimeFromUnix(St.st_ctim.tv_sec, St.st_ctim.tv_nsec);
  R.Access = FileTimeFromUnix(St.st_atim.tv_sec, St.st_atim.tv_nsec);
  R.Write = FileTimeFromUnix(St.st_mtim.tv_sec, St.st_mtim.tv_nsec);
  R.Change = R.Creation;
  R.Inode = St.st_ino;
  R.Device = St.st_dev;
  return true;
}

bool Describe(int DirFd, const char* Path, const std::string& Name, TSearchRec& Rec) {
  TStatResult Own;
  if (!StatAt(DirFd, Path, false, Own)) return false;
  Rec.Name = Name;
  Rec.TypeOnly = false;
  Rec.SymLink = S_ISLNK(Own.Mode);
  TStatResult Target;
  const TStatResult& R = Rec.SymLink && StatAt(DirFd, Path, true, Target) ? Target : Own;
  Rec.Attr = FileAttributesOf(Name, R.Mode);
  Rec.Regular = S_ISREG(R.Mode);
  Rec.Size = Rec.Regular ? R.Size : 0;
  Rec.CreationTime = R.Creation;
  Rec.LastAccessTime = R.Access;
  Rec.LastWriteTime = R.Write;
  Rec.ChangeTime = R.Change;
  Rec.Inode = R.Inode;
  Rec.Device = R.Device;
  return true;
}

bool DotOrDotDot(const std::string& Name) { return Name == "." || Name == ".."; }

// Names other than the dot entries go by byte value, so "B" comes before "a".
bool EnumerationOrder(const std::string& A, const std::string& B) {
  bool DotA = DotOrDotDot(A), DotB = DotOrDotDot(B);
  if (DotA != DotB) return DotA;
  return A < B;
}

// A read error ends the listing with the names read so far.
template <typename Add>
void ReadNames(DIR* D, Add AddEntry) {
  while (dirent* E = ::readdir(D)) AddEntry(E->d_name, E->d_type);
}

// The names of the directory open on Fd, read straight from the kernel
// into a buffer the thread keeps: no DIR stream, so no duplicate descriptor
// to make and close. Every open and close takes the process's descriptor
// table lock, which the content threads' opens queue on; a parallel walk
// lists tens of thousands of directories. Returns 0 or the errno of a read
// that failed (the names read before it are kept).
template <typename Add>
int ReadNamesAt(int Fd, Add AddEntry) {
  struct TDirent64 {
    uint64_t Inode;
    int64_t Offset;
    unsigned short Length;
    unsigned char Type;
    char Name[1];
  };
  thread_local std::unique_ptr<char[]> Buffer;
  constexpr size_t BufferSize = 32 * 1024;
  if (!Buffer) Buffer = std::make_unique<char[]>(BufferSize);
  for (;;) {
    const long Got = ::syscall(SYS_getdents64, Fd, Buffer.get(), BufferSize);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) return errno == ENOENT ? 0 : errno;
    if (Got == 0) return 0;
    for (long At = 0; At < Got;) {
      const auto* E = reinterpret_cast<const TDirent64*>(Buffer.get() + At);
      AddEntry(E->Name, E->Type);
      At += E->Length;
    }
  }
}

// opendir for a path of any length (LongPath.h).
DIR* OpenDirectory(const std::string& Dir) {
  const int Fd = OpenLongPath(Dir.empty() ? "." : Dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return nullptr;
  DIR* D = ::fdopendir(Fd);
  if (D == nullptr) {
    const int Errno = errno;
    ::close(Fd);
    errno = Errno;
  }
  return D;
}

// Describes Path, however long, as Describe does.
bool DescribePath(const std::string& Path, const std::string& Name, TSearchRec& Rec) {
  if (Path.size() < PATH_MAX) return Describe(AT_FDCWD, Path.c_str(), Name, Rec);
  const TLongPath Place(Path);
  return Place.Dir() != -1 && Describe(Place.Dir(), Place.Rest(), Name, Rec);
}

}  // namespace

bool MatchesFileMask(const std::string& Name, const std::string& Mask) {
  if (Mask.empty() || Name.empty() || Mask.find('/') != std::string::npos) return false;
  if (Glob(Name, Mask, Mask.size())) return true;
  size_t L = Mask.size();
  // A trailing ".*" may also match nothing: "README.*" finds "README", and "*.*" finds names
  // without a dot.
  return L >= 2 && Mask[L - 2] == '.' && Mask[L - 1] == '*' && Glob(Name, Mask, L - 2);
}

bool ReadEntryInfo(const std::string& Dir, const std::string& Name, TSearchRec& Rec) {
  std::string Path = Dir.empty() || Dir.back() == '/' ? Dir + Name : Dir + "/" + Name;
  return DescribePath(Path, Name, Rec);
}

int32_t FindFirst(const std::string& Path, uint16_t Attr, TSearchRec& F) {
  FindClose(F);
  size_t Slash = Path.rfind('/');
  std::string Dir = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  std::string Mask = Slash == std::string::npos ? Path : Path.substr(Slash + 1);

  DIR* D = OpenDirectory(Dir);
  if (D == nullptr) return errno != 0 ? errno : ENOENT;
  std::vector<std::string> Names;
  ReadNames(D, [&](const char* Name, unsigned char) { Names.emplace_back(Name); });
  ::closedir(D);
  std::sort(Names.begin(), Names.end(), EnumerationOrder);

  uint16_t Exclude = static_cast<uint16_t>(~Attr & (faHidden | faSysFile | faVolumeID | faDirectory));
  auto State = std::make_shared<TFindState>();
  for (const std::string& Name : Names) {
    if (!MatchesFileMask(Name, Mask)) continue;
    TSearchRec Rec;
    if (!ReadEntryInfo(Dir, Name, Rec)) continue;
    if ((Rec.Attr & Exclude) != 0) continue;
    State->Matches.push_back(std::move(Rec));
  }
  if (State->Matches.empty()) return ENOENT;
  F.FindHandle = State;
  return FindNext(F);
}

int32_t FindNext(TSearchRec& F) {
  // The local pointer is needed because the stored records carry no handle: assigning one to F
  // drops F's reference, which could free the list during the copy. The handle is put back
  // afterwards. At the end of the list F stays unchanged.
  std::shared_ptr<TFindState> State = F.FindHandle;
  if (!State || State->Next >= State->Matches.size()) return ENOENT;
  F = State->Matches[State->Next++];
  F.FindHandle = State;
  return 0;
}

void FindClose(TSearchRec& F) { F.FindHandle.reset(); }

TDirectoryListing::TDirectoryListing(const std::string& Dir) : FDir(Dir) {
  // The directory stays open after the names are read: its descriptor is
  // what Examine and the content test work relative to. The names are read
  // on that same descriptor, into the thread's buffer, so that the many
  // directories a parallel walk keeps open cost a descriptor each and no
  // memory, and listing one costs one open and one close.
  FFd = OpenLongPath(Dir.empty() ? "." : Dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FFd < 0) {
    FError = errno != 0 ? errno : ENOENT;
    return;
  }
  if (const int Error = ReadNamesAt(FFd,
                                    [&](const char* Name, unsigned char Type) {
                                      FEntries.push_back({Name, Type});
                                    });
      Error != 0)
    FError = Error;
  std::sort(FEntries.begin(), FEntries.end(),
            [](const TEntry& A, const TEntry& B) { return EnumerationOrder(A.Name, B.Name); });
}

TDirectoryListing::~TDirectoryListing() { ReleaseHandle(); }

void TDirectoryListing::ReleaseHandle() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

bool TDirectoryListing::Reopen() {
  if (FFd < 0) FFd = OpenLongPath(FDir.empty() ? "." : FDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return FFd >= 0;
}

int TDirectoryListing::Handle() const { return FFd; }

bool DirectoryIdentity(const std::string& Path, uint64_t& Device, uint64_t& Inode) {
  struct stat St {};
  if (StatLongPath(Path.empty() ? "." : Path, St, true) != 0) return false;
  Device = St.st_dev;
  Inode = St.st_ino;
  return true;
}

bool TDirectoryListing::IsSymLink(size_t Index) const {
  const TEntry& E = FEntries[Index];
  if (E.Type != DT_UNKNOWN) return E.Type == DT_LNK;
  TStatResult R;
  if (const int Fd = Handle(); Fd >= 0) return StatAt(Fd, E.Name.c_str(), false, R) && S_ISLNK(R.Mode);
  std::string Path = FDir.empty() || FDir.back() == '/' ? FDir + E.Name : FDir + "/" + E.Name;
  struct stat St {};
  return StatLongPath(Path, St, false) == 0 && S_ISLNK(St.st_mode);
}

bool TDirectoryListing::IsLinkToDirectory(size_t Index) const {
  if (!IsSymLink(Index)) return false;
  // By path: a walk asks this of listings whose handle another thread may
  // be releasing.
  const TEntry& E = FEntries[Index];
  std::string Path = FDir.empty() || FDir.back() == '/' ? FDir + E.Name : FDir + "/" + E.Name;
  struct stat St {};
  return StatLongPath(Path, St, true) == 0 && S_ISDIR(St.st_mode);
}

void TDirectoryListing::SortBy(TListingOrder Order, bool Reverse) {
  // "." and ".." lead the names' order already; they keep their place.
  auto First = std::find_if(FEntries.begin(), FEntries.end(), [](const TEntry& E) { return !DotOrDotDot(E.Name); });
  if (Order == TListingOrder::Name) {
    if (Reverse) std::reverse(First, FEntries.end());
    return;
  }
  struct TKeyed {
    int64_t Key;
    TEntry Entry;
  };
  std::vector<TKeyed> Keyed;
  Keyed.reserve(static_cast<size_t>(FEntries.end() - First));
  for (auto It = First; It != FEntries.end(); ++It) {
    TStatResult R;
    const int Fd = Handle();
    bool Looked;
    if (Fd >= 0) {
      Looked = StatAt(Fd, It->Name.c_str(), true, R);
    } else {
      TSearchRec Rec;
      Looked = ReadEntryInfo(FDir, It->Name, Rec);
      R.Size = Rec.Size;
      R.Write = Rec.LastWriteTime;
    }
    int64_t Key = 0;
    if (Looked) Key = Order == TListingOrder::Size ? (S_ISREG(R.Mode) || Fd < 0 ? R.Size : 0) : R.Write.Ticks;
    Keyed.push_back({Key, std::move(*It)});
  }
  // Stable, over entries in the names' order: equal keys keep it.
  std::stable_sort(Keyed.begin(), Keyed.end(),
                   [Reverse](const TKeyed& A, const TKeyed& B) { return Reverse ? A.Key > B.Key : A.Key < B.Key; });
  if (Reverse) {
    // Among equals too, the other way round: the reverse of the whole order.
    for (auto Run = Keyed.begin(); Run != Keyed.end();) {
      auto End = std::find_if(Run, Keyed.end(), [&](const TKeyed& K) { return K.Key != Run->Key; });
      std::reverse(Run, End);
      Run = End;
    }
  }
  auto Out = First;
  for (TKeyed& K : Keyed) *Out++ = std::move(K.Entry);
}

bool TDirectoryListing::IsRealDirectory(size_t Index) const {
  const TEntry& E = FEntries[Index];
  if (E.Type != DT_UNKNOWN) return E.Type == DT_DIR;
  TStatResult R;
  if (const int Fd = Handle(); Fd >= 0) return StatAt(Fd, E.Name.c_str(), false, R) && S_ISDIR(R.Mode);
  std::string Path = FDir.empty() || FDir.back() == '/' ? FDir + E.Name : FDir + "/" + E.Name;
  struct stat St {};
  return StatLongPath(Path, St, false) == 0 && S_ISDIR(St.st_mode);
}

bool TDirectoryListing::Examine(size_t Index, TSearchRec& Rec, bool TypeOnly) const {
  const TEntry& E = FEntries[Index];
  if (TypeOnly && (E.Type == DT_REG || E.Type == DT_DIR)) {
    Rec = TSearchRec();
    Rec.Name = E.Name;
    Rec.Attr = FileAttributesOf(E.Name, (E.Type == DT_REG ? S_IFREG : S_IFDIR) | S_IWUSR);
    Rec.Regular = E.Type == DT_REG;
    Rec.TypeOnly = true;
    return true;
  }
  if (const int Fd = Handle(); Fd >= 0) return Describe(Fd, E.Name.c_str(), E.Name, Rec);
  return ReadEntryInfo(FDir, E.Name, Rec);
}

}  // namespace qvx
