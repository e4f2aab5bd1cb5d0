// The files table of an index file as read at one moment
// (TQVXKTIndexedFiles), and a file's identity as the walk sees it
// (TQVXKTFileIdentity): what the store (IndexStore.h) loads, in full or
// from its snapshot (IndexSnapshot.h), and what the index (FileIndex.cpp)
// compares the walk's files with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// Who a file is: the times in file-time ticks, UTC.
struct TQVXKTFileIdentity {
  int64_t Size = 0;
  int64_t MTime = 0;
  int64_t CTime = 0;
  int64_t Inode = 0;
  int64_t Device = 0;

  bool operator==(const TQVXKTFileIdentity&) const = default;
};

struct TQVXKTIndexedFile {
  int64_t Id = 0;
  TQVXKTFileIdentity Identity;
  int64_t IndexedAt = 0;  // file-time ticks, UTC, when its reading began
  size_t PathAt = 0;      // in TQVXKTIndexedFiles::Paths
  size_t PathSize = 0;
};

// Shared, and never changed once Index has run. Compact, so that reading
// 80,000 rows costs little more than SQLite's stepping over them: the paths
// end to end in one string, and an open-addressing table of positions in
// Files by the path's hash.
struct TQVXKTIndexedFiles {
  std::string Paths;
  std::vector<TQVXKTIndexedFile> Files;
  std::vector<uint32_t> Slots;  // 1 + a position in Files; 0 empty
  bool FromTable = false;       // read row by row: the file holds no snapshot of it

  void Add(std::string_view Path, TQVXKTIndexedFile F) {
    F.PathAt = Paths.size();
    F.PathSize = Path.size();
    Paths.append(Path);
    Files.push_back(F);
  }
  std::string_view PathOf(const TQVXKTIndexedFile& F) const {
    return std::string_view(Paths).substr(F.PathAt, F.PathSize);
  }
  size_t Count() const { return Files.size(); }

  // Builds the table; once, after the last Add.
  void Index() {
    size_t Size = 16;
    while (Size < Files.size() * 2) Size *= 2;
    Slots.assign(Size, 0);
    for (size_t I = 0; I < Files.size(); ++I) {
      size_t At = std::hash<std::string_view>()(PathOf(Files[I])) & (Size - 1);
      while (Slots[At] != 0) At = (At + 1) & (Size - 1);
      Slots[At] = static_cast<uint32_t>(I + 1);
    }
  }

  // The position of Path in Files, or -1.
  ptrdiff_t Find(std::string_view Path) const {
    if (Slots.empty()) return -1;
    const size_t Mask = Slots.size() - 1;
    for (size_t At = std::hash<std::string_view>()(Path) & Mask; Slots[At] != 0; At = (At + 1) & Mask)
      if (PathOf(Files[Slots[At] - 1]) == Path) return static_cast<ptrdiff_t>(Slots[At] - 1);
    return -1;
  }
};

}  // namespace qvx
