// A set of file ids (files.id of the index's store, IndexStore.h), as the
// index's postings (Postings.h) hold them: a roaring bitmap. What a
// search's candidates are (TQVXKTIndexReading::Candidates); it owns its
// bitmap, moves and does not copy. Ids are 32-bit here: the store gives out
// no larger one (it refuses to, IndexStore.h).
#pragma once

#include <cstdint>

struct roaring_bitmap_s;

namespace qvx {

class TQVXKTIdSet {
public:
  // Empty.
  TQVXKTIdSet();
  // Takes Bitmap over (nullptr: empty).
  explicit TQVXKTIdSet(roaring_bitmap_s* Bitmap);
  ~TQVXKTIdSet();
  TQVXKTIdSet(TQVXKTIdSet&& Other) noexcept;
  TQVXKTIdSet& operator=(TQVXKTIdSet&& Other) noexcept;
  TQVXKTIdSet(const TQVXKTIdSet&) = delete;
  TQVXKTIdSet& operator=(const TQVXKTIdSet&) = delete;

  bool Contains(int64_t Id) const;
  int64_t Count() const;
  // Calls Visit(Id) for each id in increasing order, as long as it answers
  // true.
  template <class F>
  void ForEach(F&& Visit) const {
    Iterate([](uint32_t Id, void* V) { return static_cast<bool>((*static_cast<F*>(V))(int64_t(Id))); },
            const_cast<void*>(static_cast<const void*>(&Visit)));
  }

  // The bitmap itself, for the postings.
  roaring_bitmap_s* Bitmap() const { return FBitmap; }

private:
  void Iterate(bool (*Visit)(uint32_t, void*), void* Context) const;

  roaring_bitmap_s* FBitmap;
};

}  // namespace qvx
