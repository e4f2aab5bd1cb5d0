// A buffered stream over a file.
//
// Reads and writes go through one buffer of 64 KiB, so that a reader that
// takes one byte at a time (the reference stream search does) costs a
// memory access per byte instead of a system call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/platform/Stream.h>

namespace qvx {

// Open modes, as the framework numbers them.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareDenyNone = 0x0040;  // accepted and ignored on POSIX
constexpr uint16_t fmCreate = 0xFF00;         // create or truncate, read and write

class TFileStream : public TStream {
public:
  // Raises EFOpenError (EFCreateError for fmCreate) with the file name and
  // the system's reason when the file cannot be opened.
  TFileStream(const std::string& FileName, uint16_t Mode);
  ~TFileStream() override;
  std::string ClassName() const override { return "TFileStream"; }

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  void SetSize(int64_t NewSize) override;

  const std::string& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

private:
  void FlushWrites();
  void DropReadBuffer();

  std::string FFileName;
  int FHandle = -1;
  int64_t FPosition = 0;  // logical position seen by the caller
  std::vector<char> FBuffer;
  int64_t FBufStart = 0;  // file offset of FBuffer[0]
  int64_t FBufLen = 0;    // valid bytes in FBuffer (read mode)
  int64_t FDirtyLen = 0;  // pending bytes in FBuffer (write mode)
};

}  // namespace qvx
