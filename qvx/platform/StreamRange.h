// TStreamRange: a read-only view of Length bytes of another stream from
// offset From, positioned at its own start. Reading moves the base stream,
// which must outlive the view; a base shorter than the range ends the view
// early. Writing writes nothing.
#pragma once

#include <cstdint>
#include <string>

#include <qvx/platform/Stream.h>

namespace qvx {

class TStreamRange : public TStream {
public:
  TStreamRange(TStream& Base, int64_t From, int64_t Length) : FBase(Base), FFrom(From), FLength(Length) {}
  std::string ClassName() const override { return "TStreamRange"; }

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FLength; }

private:
  TStream& FBase;
  const int64_t FFrom;
  const int64_t FLength;
  int64_t FPosition = 0;
};

}  // namespace qvx
