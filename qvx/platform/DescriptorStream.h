// A read-only stream over an open file descriptor.
//
// Small reads (a byte at a time, as the byte-by-byte searches take them)
// come from a 64 KiB buffer, the thread's own from one stream to the next; a read of at least a buffer's worth goes to the
// descriptor directly, so a block-wise reader costs one pread per block and
// no copy. Reads are positioned (pread), so the descriptor's own offset is
// never moved and the stream may be sought freely. The size is the file's
// size when the stream asks for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/platform/ReusedBuffer.h>
#include <qvx/platform/Stream.h>

namespace qvx {

class TDescriptorStream : public TStream {
public:
  // With OwnsDescriptor the stream closes Fd when destroyed. Name is what a
  // read error names.
  TDescriptorStream(int Fd, bool OwnsDescriptor, std::string Name = {});
  ~TDescriptorStream() override;
  std::string ClassName() const override { return "TDescriptorStream"; }

  // Raises EReadError (naming the file and the system's reason) when the
  // descriptor cannot be read.
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;

  int Handle() const { return FFd; }

private:
  int64_t ReadAt(void* Buffer, int64_t Count, int64_t Offset);

  int FFd;
  bool FOwns;
  std::string FName;
  TReusedBuffer FBuffer;
  int64_t FPosition = 0, FBufStart = 0, FBufLen = 0;
};

}  // namespace qvx
