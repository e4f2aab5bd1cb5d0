// Byte streams: the abstract TStream and the in-memory streams.
//
// Positions and sizes are 64-bit here; the search engine works with 32-bit
// offsets on top of them. TCustomMemoryStream is every stream whose bytes lie
// in one block of memory: the search engine recognises it and searches the
// block directly instead of reading byte by byte (see engine/QVXStreamScan.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/platform/Object.h>

namespace qvx {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
  std::string ClassName() const override { return "TStream"; }

  // Reads up to Count bytes into Buffer; answers how many were read (0 at
  // the end).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes Count bytes; answers how many were written.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Moves the position; answers the new position.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize);
  // The stream as one block of memory, where it is one (nullptr else): a
  // search asks this for every term it looks for, where a dynamic_cast
  // would cost more than a short search.
  virtual class TCustomMemoryStream* AsMemory() { return nullptr; }

  // Read or write exactly Count bytes, raising EReadError / EWriteError.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source (all of it from its start when Count is 0).
  int64_t CopyFrom(TStream& Source, int64_t Count);

protected:
  // Where Seek(Offset, Origin) moves a stream at Position; EndOf() gives
  // its size, asked for only when Origin is soEnd.
  template <class TEndOf>
  static int64_t SeekTarget(int64_t Position, int64_t Offset, TSeekOrigin Origin, TEndOf EndOf) {
    switch (Origin) {
      case TSeekOrigin::soBeginning: return Offset;
      case TSeekOrigin::soCurrent: return Position + Offset;
      case TSeekOrigin::soEnd: break;
    }
    return EndOf() + Offset;
  }
};

// A stream over one block of memory that it does not grow.
class TCustomMemoryStream : public TStream {
public:
  std::string ClassName() const override { return "TCustomMemoryStream"; }

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }
  TCustomMemoryStream* AsMemory() override { return this; }

  // The block; valid until the stream is changed or destroyed.
  const char* Memory() const { return FMemory; }

  void SaveToStream(TStream& Stream);

protected:
  void SetPointer(const char* Ptr, int64_t Size);
  const char* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// A growable in-memory stream.
class TMemoryStream : public TCustomMemoryStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(const std::string& Bytes);
  std::string ClassName() const override { return "TMemoryStream"; }

  int64_t Write(const void* Buffer, int64_t Count) override;
  void SetSize(int64_t NewSize) override;
  // Releases the memory; size and position become 0.
  void Clear();
  void LoadFromStream(TStream& Stream);

  // The whole content as a string (handy for tests and for callers).
  std::string DataString() const { return std::string(FMemory ? FMemory : "", static_cast<size_t>(FSize)); }

private:
  std::vector<char> FData;
};

// A read-only stream over memory that the caller keeps alive.
class TReadOnlyMemoryStream : public TCustomMemoryStream {
public:
  TReadOnlyMemoryStream(const char* Data, int64_t Size) { SetPointer(Data, Size); }
  std::string ClassName() const override { return "TReadOnlyMemoryStream"; }
  int64_t Write(const void*, int64_t) override { return 0; }
};

}  // namespace qvx
