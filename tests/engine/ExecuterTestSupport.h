// Helpers shared by the executor's tests: code written as postfix text, and
// a stream that is not a memory stream.
#pragma once

#include <algorithm>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/platform/Stream.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

// Readable hits in failure messages.
inline void PrintTo(const TQVXRefineDetailPositionItem& Hit, std::ostream* Os) {
  *Os << Hit.Position << " '" << Hit.MatchText << "'";
}

}  // namespace qvx

namespace qvx::testing {

// Code written as postfix text, "CAT DOG NEAR": AND, OR, NEAR and NOT are
// opcodes, every other word is a term.
class TPostfix : public TSegment {
public:
  explicit TPostfix(const std::string& Text) {
    std::istringstream In(Text);
    std::string Word;
    while (In >> Word) {
      if (Word == "AND") AddCode(QVX_OP_AND);
      else if (Word == "OR") AddCode(QVX_OP_OR);
      else if (Word == "NEAR") AddCode(QVX_OP_NEAR);
      else if (Word == "NOT") AddCode(QVX_OP_NOT);
      else AddCodes({QVX_OP_TERM, Word});
    }
  }
};

// A seekable stream over a string that the searches must read byte by byte:
// it is no TCustomMemoryStream, so no search can reach its memory directly.
class TByteStream : public TStream {
public:
  explicit TByteStream(std::string Bytes) : FBytes(std::move(Bytes)) {}
  std::string ClassName() const override { return "TByteStream"; }

  int64_t Read(void* Buffer, int64_t Count) override {
    int64_t Size = static_cast<int64_t>(FBytes.size());
    if (Count <= 0 || FPos < 0 || FPos >= Size) return 0;
    int64_t N = std::min(Count, Size - FPos);
    std::memcpy(Buffer, FBytes.data() + FPos, static_cast<size_t>(N));
    FPos += N;
    return N;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    switch (Origin) {
      case TSeekOrigin::soBeginning: FPos = Offset; break;
      case TSeekOrigin::soCurrent: FPos += Offset; break;
      case TSeekOrigin::soEnd: FPos = static_cast<int64_t>(FBytes.size()) + Offset; break;
    }
    return FPos;
  }

protected:
  std::string FBytes;
  int64_t FPos = 0;
};

}  // namespace qvx::testing
