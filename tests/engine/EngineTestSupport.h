// Helpers shared by the engine's tests: code written as postfix text,
// random texts, a stream that is not a memory stream, and streams that
// misbehave.
#pragma once

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/platform/Stream.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

// Readable hits in failure messages.
inline void PrintTo(const TQVXRefineDetailPositionItem& Hit, std::ostream* Os) {
  *Os << Hit.Position << "+" << Hit.Length << " '" << Hit.MatchText << "'";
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
      if (Word == "AND")
        AddCode(QVX_OP_AND);
      else if (Word == "OR")
        AddCode(QVX_OP_OR);
      else if (Word == "NEAR")
        AddCode(QVX_OP_NEAR);
      else if (Word == "NOT")
        AddCode(QVX_OP_NOT);
      else
        AddCodes({QVX_OP_TERM, Word});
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
    FPos = SeekTarget(FPos, Offset, Origin, [this] { return static_cast<int64_t>(FBytes.size()); });
    return FPos;
  }

protected:
  std::string FBytes;
  int64_t FPos = 0;
};

// A stream that drops every absolute seek back to its start.
class TSeekIgnoringStream : public TByteStream {
public:
  using TByteStream::TByteStream;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    if (Origin == TSeekOrigin::soBeginning) Offset = 0;
    return TByteStream::Seek(Offset, Origin);
  }
};

// A stream that claims Missing more bytes than it delivers.
class TShortStream : public TByteStream {
public:
  TShortStream(std::string Bytes, int64_t Missing) : TByteStream(std::move(Bytes)), FMissing(Missing) {}
  int64_t Size() override { return static_cast<int64_t>(FBytes.size()) + FMissing; }

private:
  int64_t FMissing;
};

// A stream that delivers at most Most bytes per Read, as a pipe may.
class TTrickleStream : public TByteStream {
public:
  TTrickleStream(std::string Bytes, int64_t Most) : TByteStream(std::move(Bytes)), FMost(Most) {}
  int64_t Read(void* Buffer, int64_t Count) override { return TByteStream::Read(Buffer, std::min(Count, FMost)); }

private:
  int64_t FMost;
};

// A stream whose size leaves out its last Hidden bytes, which it still
// delivers: a file that grows while it is searched.
class TGrowingStream : public TByteStream {
public:
  TGrowingStream(std::string Bytes, int64_t Hidden) : TByteStream(std::move(Bytes)), FHidden(Hidden) {}
  int64_t Size() override { return std::max<int64_t>(0, static_cast<int64_t>(FBytes.size()) - FHidden); }

private:
  int64_t FHidden;
};

// Length characters drawn from Alphabet.
inline std::string RandomText(std::mt19937& Rng, const std::string& Alphabet, size_t Length) {
  std::string S(Length, ' ');
  for (char& C : S) C = Alphabet[Rng() % Alphabet.size()];
  return S;
}

}  // namespace qvx::testing
