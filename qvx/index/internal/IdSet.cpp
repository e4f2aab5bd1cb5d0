/*
 * Wraps a roaring bitmap so that a live set owns exactly one; a move leaves its source with a null
 * bitmap, which the members here read as an empty set.
 */
#include <qvx/index/internal/IdSet.h>

#include <roaring/roaring.h>

#include <new>
#include <utility>

namespace qvx {

namespace {

roaring_bitmap_t* Created() {
  // Creation answers null when memory runs out; raising here keeps null for moved-from sets alone.
  roaring_bitmap_t* B = roaring_bitmap_create();
  if (B == nullptr) throw std::bad_alloc();
  return B;
}

}  // namespace

TQVXKTIdSet::TQVXKTIdSet() : FBitmap(Created()) {}

TQVXKTIdSet::TQVXKTIdSet(roaring_bitmap_s* Bitmap) : FBitmap(Bitmap != nullptr ? Bitmap : Created()) {}

TQVXKTIdSet::~TQVXKTIdSet() {
  if (FBitmap != nullptr) roaring_bitmap_free(FBitmap);
}

TQVXKTIdSet::TQVXKTIdSet(TQVXKTIdSet&& Other) noexcept : FBitmap(std::exchange(Other.FBitmap, nullptr)) {}

TQVXKTIdSet& TQVXKTIdSet::operator=(TQVXKTIdSet&& Other) noexcept {
  if (this != &Other) {
    if (FBitmap != nullptr) roaring_bitmap_free(FBitmap);
    FBitmap = std::exchange(Other.FBitmap, nullptr);
  }
  return *this;
}

bool TQVXKTIdSet::Contains(int64_t Id) const {
  // The range is tested before the cast, which would otherwise wrap: 4294967301 would be looked up
  // as 5.
  return FBitmap != nullptr && Id >= 0 && Id <= int64_t(UINT32_MAX) &&
         roaring_bitmap_contains(FBitmap, static_cast<uint32_t>(Id));
}

int64_t TQVXKTIdSet::Count() const {
  return FBitmap != nullptr ? static_cast<int64_t>(roaring_bitmap_get_cardinality(FBitmap)) : 0;
}

void TQVXKTIdSet::Iterate(bool (*Visit)(uint32_t, void*), void* Context) const {
  if (FBitmap != nullptr) roaring_iterate(FBitmap, Visit, Context);
}

}  // namespace qvx
