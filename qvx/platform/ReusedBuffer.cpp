/*
 * Passes ownership of one heap block between a buffer object and a thread's slot: construction
 * empties the slot or allocates, and Release, which destruction and move assignment also use,
 * offers the block back.
 */
#include <qvx/platform/ReusedBuffer.h>

#include <new>
#include <utility>

namespace qvx {

namespace {

constexpr std::align_val_t kPage{4096};

// Must name the alignment the block was allocated with.
void Free(char* Data) { ::operator delete[](Data, kPage); }

}  // namespace

TReusedBuffer::TSlot::~TSlot() {
  if (Data != nullptr) Free(Data);
}

TReusedBuffer::TReusedBuffer(TSlotOf SlotOf, size_t Bytes, size_t Limit) : FSlotOf(SlotOf), FLimit(Limit) {
  TSlot& S = SlotOf();
  // A block too small stays in the slot: with 4096 held, asking for 8192 allocates.
  if (S.Data != nullptr && S.Bytes >= Bytes) {
    FData = std::exchange(S.Data, nullptr);
    FBytes = std::exchange(S.Bytes, 0);
    return;
  }
  FData = static_cast<char*>(::operator new[](Bytes, kPage));
  FBytes = Bytes;
}

TReusedBuffer::TReusedBuffer(TReusedBuffer&& Other) noexcept
    : FSlotOf(Other.FSlotOf),
      FData(std::exchange(Other.FData, nullptr)),
      FBytes(std::exchange(Other.FBytes, 0)),
      FLimit(Other.FLimit) {}

TReusedBuffer& TReusedBuffer::operator=(TReusedBuffer&& Other) noexcept {
  if (this != &Other) {
    // Needs the old FSlotOf and FLimit, so it runs before they are overwritten.
    Release();
    FSlotOf = Other.FSlotOf;
    FData = std::exchange(Other.FData, nullptr);
    FBytes = std::exchange(Other.FBytes, 0);
    FLimit = Other.FLimit;
  }
  return *this;
}

void TReusedBuffer::Release() {
  if (FData == nullptr) return;
  char* const Data = std::exchange(FData, nullptr);
  const size_t Bytes = std::exchange(FBytes, 0);
  TSlot& S = FSlotOf();
  // An equal size replaces the held block.
  if (Bytes > FLimit || Bytes < S.Bytes) return Free(Data);
  if (S.Data != nullptr) Free(S.Data);
  S.Data = Data;
  S.Bytes = Bytes;
}

}  // namespace qvx
