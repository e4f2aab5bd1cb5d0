/*
 * Keeps its own position, which Read advances and Seek replaces. Read loops over three cases: copy
 * from the buffered window, read a large remainder straight into the caller's memory, or refill
 * the window and go round again. Both descriptor paths use ReadAt, which throws on failure.
 */
#include <qvx/platform/DescriptorStream.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <qvx/platform/Exceptions.h>

namespace qvx {

namespace {
constexpr int64_t kBufferSize = 65536;
// The small reads' buffer is the thread's own from one stream to the next
// (ReusedBuffer.h): a search reads file after file through a stream each.
struct TSmallReads {};
}  // namespace

TDescriptorStream::TDescriptorStream(int Fd, bool OwnsDescriptor, std::string Name)
    : FFd(Fd), FOwns(OwnsDescriptor), FName(std::move(Name)) {}

TDescriptorStream::~TDescriptorStream() {
  if (FOwns && FFd >= 0) ::close(FFd);
}

int64_t TDescriptorStream::ReadAt(void* Buffer, int64_t Count, int64_t Offset) {
  for (;;) {
    const ssize_t N = ::pread(FFd, Buffer, static_cast<size_t>(Count), Offset);
    if (N >= 0) return N;
    // A signal arrived before any byte was read, so the same offset can be tried again.
    if (errno == EINTR) continue;
    const std::string What = FName.empty() ? std::string("Stream read error") : "Cannot read file \"" + FName + "\"";
    throw EReadError(What + ": " + std::strerror(errno));
  }
}

int64_t TDescriptorStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  char* Out = static_cast<char*>(Buffer);
  int64_t Total = 0;
  while (Total < Count) {
    // With 0..65535 buffered and the position at 100, a read of 70000 takes 65436 bytes here; the
    // remaining 4564 are too few for the direct path and refill the window at 65536.
    if (FPosition >= FBufStart && FPosition < FBufStart + FBufLen) {
      const int64_t N = std::min(Count - Total, FBufStart + FBufLen - FPosition);
      std::memcpy(Out + Total, FBuffer.Data() + (FPosition - FBufStart), static_cast<size_t>(N));
      FPosition += N;
      Total += N;
      continue;
    }
    if (Count - Total >= kBufferSize) {
      const int64_t N = ReadAt(Out + Total, Count - Total, FPosition);
      if (N == 0) break;
      FPosition += N;
      Total += N;
      continue;
    }
    if (FBuffer.Data() == nullptr) FBuffer = TReusedBuffer(&TReusedBuffer::Slot<TSmallReads>, kBufferSize, kBufferSize);
    const int64_t N = ReadAt(FBuffer.Data(), kBufferSize, FPosition);
    FBufStart = FPosition;
    // At the end of the file this leaves an empty window, so a later Read asks the descriptor
    // again.
    FBufLen = N;
    if (N == 0) break;
  }
  return Total;
}

int64_t TDescriptorStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = SeekTarget(FPosition, Offset, Origin, [this] { return Size(); });
  return FPosition;
}

int64_t TDescriptorStream::Size() {
  struct stat St {};
  // A failing fstat reports size 0 instead of raising.
  return ::fstat(FFd, &St) == 0 ? static_cast<int64_t>(St.st_size) : 0;
}

}  // namespace qvx
