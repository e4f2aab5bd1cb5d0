// A page-aligned buffer that goes back to its thread when let go of, for
// the next one that thread asks for.
//
// A search that reads file after file block by block (the block-wise
// stream search, a descriptor stream's small reads) asks for a buffer per
// file. A fresh one is mapped, faulted in, zero-filled by the kernel and
// unmapped again every time (or trimmed off the heap, which costs the
// same): each thread keeping the last buffer of a kind it let go of reads
// the next file into pages it has faulted in already.
//
// Each kind of buffer has its own slot per thread (TReusedBuffer::Slot,
// one per Tag), and a slot keeps one buffer, the larger of the one it
// holds and the one let go of, up to the slot's Limit; a larger one is
// freed. So a thread holds at most one buffer of each kind it uses, of at
// most Limit bytes. A buffer let go of on another thread than the one that
// took it goes to that thread's slot. The contents are not cleared.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx {

class TReusedBuffer {
public:
  // The kind of the buffers a file's bytes are read into to be searched: a
  // content test's whole file, and the block-wise stream search's blocks
  // (one thread needs only one of them at a time, so they share a slot).
  struct TFileBytes {};

  struct TSlot {
    char* Data = nullptr;
    size_t Bytes = 0;
    ~TSlot();
  };
  using TSlotOf = TSlot& (*)();

  // The calling thread's slot for buffers of kind Tag.
  template <class Tag>
  static TSlot& Slot() {
    thread_local TSlot S;
    return S;
  }

  TReusedBuffer() = default;
  // At least Bytes bytes, from the calling thread's slot (SlotOf) when the
  // buffer it holds is large enough; one let go of keeps up to Limit bytes.
  TReusedBuffer(TSlotOf SlotOf, size_t Bytes, size_t Limit);
  ~TReusedBuffer() { Release(); }
  TReusedBuffer(TReusedBuffer&& Other) noexcept;
  TReusedBuffer& operator=(TReusedBuffer&& Other) noexcept;
  TReusedBuffer(const TReusedBuffer&) = delete;
  TReusedBuffer& operator=(const TReusedBuffer&) = delete;

  char* Data() const { return FData; }
  // What it holds, at least what was asked for.
  size_t Bytes() const { return FBytes; }
  // Back to the calling thread's slot, or freed; empty after.
  void Release();

private:
  TSlotOf FSlotOf = nullptr;
  char* FData = nullptr;
  size_t FBytes = 0;
  size_t FLimit = 0;
};

}  // namespace qvx
