// A buffer let go of is the one the same thread gets next, as long as it
// is large enough and within its slot's limit; other threads and other
// kinds of buffer have slots of their own.
#include <qvx/platform/ReusedBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

using qvx::TReusedBuffer;

namespace {

struct TKindA {};
struct TKindB {};

TReusedBuffer Take(size_t Bytes, size_t Limit = 1 << 20) {
  return TReusedBuffer(&TReusedBuffer::Slot<TKindA>, Bytes, Limit);
}

}  // namespace

TEST(ReusedBuffer, TheSameThreadGetsBackWhatItLetGoOfWhileItIsLargeEnough) {
  char* First;
  {
    TReusedBuffer B = Take(64 << 10);
    ASSERT_NE(B.Data(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(B.Data()) % 4096, 0u);
    First = B.Data();
    B.Data()[0] = 'x';
  }
  {
    TReusedBuffer Smaller = Take(4 << 10);
    EXPECT_EQ(Smaller.Data(), First);
    EXPECT_EQ(Smaller.Bytes(), size_t(64) << 10);
    // Taken: a second one at the same time is a buffer of its own.
    TReusedBuffer Other = Take(4 << 10);
    EXPECT_NE(Other.Data(), First);
    EXPECT_EQ(Other.Bytes(), size_t(4) << 10);
    // Moved, it is still the one buffer.
    TReusedBuffer Moved = std::move(Smaller);
    EXPECT_EQ(Moved.Data(), First);
    EXPECT_EQ(Smaller.Data(), nullptr);
  }
  // The larger of the two let go of is the one kept; one too large for
  // the slot is never kept.
  EXPECT_EQ(Take(64 << 10).Data(), First);
  { TReusedBuffer Huge = Take(2 << 20); }
  EXPECT_EQ(Take(1).Data(), First);
  // Another kind, and another thread, do not see it.
  EXPECT_NE(TReusedBuffer(&TReusedBuffer::Slot<TKindB>, 1, 1 << 20).Data(), First);
  char* There = nullptr;
  std::thread([&] { There = Take(1).Data(); }).join();
  EXPECT_NE(There, First);
}
