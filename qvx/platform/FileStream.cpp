/*
 * Serves reads and writes of an open file through a single buffer that holds either bytes read
 * ahead or bytes waiting to be written, never both at once. Reading first flushes pending writes,
 * and writing first discards what was read ahead. File access is by explicit offset (pread,
 * pwrite), so the logical position lives in the object and a seek makes no system call to move the
 * descriptor.
 */
#include <qvx/platform/FileStream.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/LongPath.h>

namespace qvx {

namespace {
constexpr int64_t kBufferSize = 65536;
}

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName), FBuffer(kBufferSize) {
  int Flags;
  // Tested before the mask below, because fmCreate has both low bits clear and would otherwise
  // open read-only.
  if (Mode == fmCreate) {
    Flags = O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (Mode & 3) {
      case fmOpenWrite: Flags = O_WRONLY; break;
      case fmOpenReadWrite: Flags = O_RDWR; break;
      default: Flags = O_RDONLY; break;
    }
  }
  FHandle = OpenLongPath(FileName, Flags | O_CLOEXEC, 0666);
  if (FHandle < 0) {
    // Taken at once, since building the message could change errno.
    std::string Reason = std::strerror(errno);
    if (Mode == fmCreate) throw EFCreateError("Cannot create file \"" + FileName + "\". " + Reason);
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + Reason);
  }
}

TFileStream::~TFileStream() {
  try {
    FlushWrites();
  } catch (...) {
    // A destructor cannot report; the data that did not reach the file is lost
    // exactly as with an unchecked close.
  }
  if (FHandle >= 0) ::close(FHandle);
}

void TFileStream::FlushWrites() {
  int64_t Done = 0;
  while (Done < FDirtyLen) {
    ssize_t N = ::pwrite(FHandle, FBuffer.data() + Done, static_cast<size_t>(FDirtyLen - Done), FBufStart + Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      // Pending bytes are given up on failure, so neither a later call nor the destructor tries
      // them again.
      FDirtyLen = 0;
      throw EWriteError("Cannot write file \"" + FFileName + "\". " + std::strerror(errno));
    }
    Done += N;
  }
  FDirtyLen = 0;
}

void TFileStream::DropReadBuffer() { FBufLen = 0; }

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  FlushWrites();
  char* Out = static_cast<char*>(Buffer);
  int64_t Total = 0;
  while (Total < Count) {
    // With bytes 0 to 99 buffered, a read of 30 at position 90 copies 10 here, then refills from
    // offset 100.
    if (FPosition >= FBufStart && FPosition < FBufStart + FBufLen) {
      int64_t Avail = FBufStart + FBufLen - FPosition;
      int64_t N = Count - Total < Avail ? Count - Total : Avail;
      std::memcpy(Out + Total, FBuffer.data() + (FPosition - FBufStart), static_cast<size_t>(N));
      FPosition += N;
      Total += N;
      continue;
    }
    if (Count - Total >= kBufferSize) {
      // A large read bypasses the buffer.
      ssize_t N = ::pread(FHandle, Out + Total, static_cast<size_t>(Count - Total), FPosition);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      FPosition += N;
      Total += N;
      continue;
    }
    ssize_t N = ::pread(FHandle, FBuffer.data(), kBufferSize, FPosition);
    if (N < 0 && errno == EINTR) continue;
    FBufStart = FPosition;
    FBufLen = N > 0 ? N : 0;
    // End of file and a read error both end the loop, and the caller gets the count so far.
    if (N <= 0) break;
  }
  return Total;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  DropReadBuffer();
  const char* In = static_cast<const char*>(Buffer);
  // Pending bytes must form one contiguous run, so a write that does not continue it flushes
  // first.
  if (FDirtyLen > 0 && FPosition != FBufStart + FDirtyLen) FlushWrites();
  if (FDirtyLen == 0) FBufStart = FPosition;
  int64_t Total = 0;
  while (Total < Count) {
    int64_t Room = kBufferSize - FDirtyLen;
    int64_t N = Count - Total < Room ? Count - Total : Room;
    std::memcpy(FBuffer.data() + FDirtyLen, In + Total, static_cast<size_t>(N));
    FDirtyLen += N;
    Total += N;
    FPosition += N;
    if (FDirtyLen == kBufferSize) {
      FlushWrites();
      FBufStart = FPosition;
    }
  }
  return Total;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = SeekTarget(FPosition, Offset, Origin, [this] { return Size(); });
  return FPosition;
}

int64_t TFileStream::Size() {
  struct stat St;
  if (::fstat(FHandle, &St) != 0) return 0;
  int64_t OnDisk = St.st_size;
  // Unflushed bytes count too: 100 bytes on disk with 30 pending from offset 90 give 120.
  int64_t Pending = FDirtyLen > 0 ? FBufStart + FDirtyLen : 0;
  return OnDisk > Pending ? OnDisk : Pending;
}

void TFileStream::SetSize(int64_t NewSize) {
  FlushWrites();
  DropReadBuffer();
  if (::ftruncate(FHandle, NewSize) != 0)
    throw EWriteError("Cannot resize file \"" + FFileName + "\". " + std::strerror(errno));
  // Shrinking pulls the position back to the new end; growing leaves it alone.
  if (FPosition > NewSize) FPosition = NewSize;
}

}  // namespace qvx
