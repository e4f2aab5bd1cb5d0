/*
 * Builds the exact-count and copying helpers of streams on the virtual Read, Write and Seek, and
 * implements the in-memory streams. The memory base class reads through a pointer and size that
 * the growable stream must refresh whenever its vector changes. Seeking checks no bounds, so reads
 * and writes test the position themselves.
 */
#include <qvx/platform/Stream.h>

#include <algorithm>
#include <cstring>

#include <qvx/platform/Exceptions.h>

namespace qvx {

int64_t TStream::Size() {
  // Measuring moves the position to the end, so the old one is saved first and put back
  // afterwards.
  int64_t Pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t Result = Seek(0, TSeekOrigin::soEnd);
  Seek(Pos, TSeekOrigin::soBeginning);
  return Result;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  // Read is called once, so a partial result counts as a failure even though its bytes have been
  // consumed.
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  char Buffer[65536];
  int64_t Left = Count;
  while (Left > 0) {
    // A count of 150000 goes as blocks of 65536, 65536 and 18928; an error midway leaves the
    // earlier blocks written.
    int64_t N = std::min<int64_t>(Left, sizeof Buffer);
    Source.ReadBuffer(Buffer, N);
    WriteBuffer(Buffer, N);
    Left -= N;
  }
  return Count;
}

void TCustomMemoryStream::SetPointer(const char* Ptr, int64_t Size) {
  FMemory = Ptr;
  FSize = Size;
}

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize || FPosition < 0) return 0;
  int64_t N = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = SeekTarget(FPosition, Offset, Origin, [this] { return FSize; });
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream& Stream) {
  if (FSize > 0) Stream.WriteBuffer(FMemory, FSize);
}

TMemoryStream::TMemoryStream(const std::string& Bytes) {
  Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  FPosition = 0;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  int64_t End = FPosition + Count;
  // Writing beyond the end fills the gap with zeros: size 4, position 10 and 3 bytes give size 13,
  // with bytes 4 to 9 zero.
  if (End > FSize) SetSize(End);
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  return Count;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  if (static_cast<uint64_t>(NewSize) > FData.capacity()) {
    // Grow geometrically so that a stream written byte by byte stays linear.
    FData.reserve(std::max<size_t>(static_cast<size_t>(NewSize), FData.capacity() * 2));
  }
  FData.resize(static_cast<size_t>(NewSize));
  // Resizing may move the vector's storage, so the base's pointer has to be set again.
  SetPointer(FData.data(), NewSize);
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  // Swapping with an empty vector gives up the capacity, which clear() would keep.
  std::vector<char>().swap(FData);
  SetPointer(nullptr, 0);
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Clear();
  Stream.SetPosition(0);
  int64_t N = Stream.Size();
  SetSize(N);
  if (N > 0) Stream.ReadBuffer(FData.data(), N);
  FPosition = 0;
}

}  // namespace qvx
