// What a file's bytes are written in, and the UTF-8 text they decode to.
//
// The text model (TextModel.h) says how UTF-8 text is read as characters;
// this says how a file's own bytes become that text. An encoding setting is
// one of:
//
// - "" (the default): a file that begins with a byte-order mark of UTF-8,
//   UTF-16 LE or UTF-16 BE is decoded (the mark is no part of the text);
//   any other file is searched as the bytes it holds, as UTF-8.
// - "none": every file as the bytes it holds; no mark is looked at.
// - "auto": per file, a byte-order mark as above, else UTF-8 where its head
//   (the first QVXKTEncodingHead bytes) is valid UTF-8 (ASCII is), else
//   what the detector (uchardet) guesses from the head, else Latin-1. The
//   choice is made on the head alone, so that it costs the same on any
//   file and a caller that reads only the head makes the same choice; a
//   detector can be wrong, above all on a short head.
// - a label as the C library's iconv knows it ("latin1", "windows-1252",
//   "koi8-r", "shift_jis", "gb18030", "utf-16le", "utf-8", ...): every
//   file in that encoding, except that a byte-order mark of UTF-8 or
//   UTF-16 still wins. A mark is a much stronger word than a setting made
//   for a whole tree, and a file that carries one is seldom anything else.
//
// Decoding never fails: a sequence that is no character of the encoding
// (an unpaired surrogate, an odd byte at the end of UTF-16, a byte a
// multi-byte set cannot start with) becomes U+FFFD and the rest is decoded.
// Text that needs no decoding (UTF-8 without a mark) is not copied, and its
// invalid bytes stay as they are, for the engine to match byte for byte.
//
// Offsets: a decoded text keeps a checkpoint every few kilobytes of source
// (the decoded and the source offset at a character's start), never one a
// character; SourceOffset decodes again from the checkpoint before an
// offset to find the source byte where that character begins, so that a
// hit is reported where an editor finds it in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qvx {

inline constexpr const char* QVXKTRawEncoding = "none";
inline constexpr const char* QVXKTAutoEncoding = "auto";
// How much of a file the choice of "auto" looks at.
inline constexpr size_t QVXKTEncodingHead = 65536;

// Raises EConvertError naming Setting unless it is "", "none", "auto" or a
// label iconv can decode from.
void QVXKTCheckEncoding(const std::string& Setting);

enum class TQVXKTEncodingKind : uint8_t {
  Raw,      // the bytes as they are
  Utf8Bom,  // the bytes after a UTF-8 mark
  Utf16LE,
  Utf16BE,
  Latin1,
  Iconv,  // through iconv from Label
};

struct TQVXKTEncodingChoice {
  TQVXKTEncodingKind Kind = TQVXKTEncodingKind::Raw;
  // What the text was read as, for showing: "UTF-8", "UTF-16LE",
  // "UTF-8-BOM"... and the label itself for one given or guessed; empty
  // for "none".
  std::string Name;
  std::string Label;  // Iconv: the label iconv opens
  size_t Skip = 0;    // the byte-order mark's length
  bool operator==(const TQVXKTEncodingChoice&) const = default;
};

// The choice for a file whose first bytes are Head (all of it, for a file
// shorter than QVXKTEncodingHead) under Setting (checked before).
TQVXKTEncodingChoice QVXKTChooseEncoding(const char* Head, size_t Size, const std::string& Setting);

// Whether zero bytes are a usual part of text in Choice's encoding (UTF-16,
// UTF-32), so that they say nothing of a file being binary before it is
// decoded; in any other a zero byte decodes to U+0000 and says it at once.
bool QVXKTZeroBytesAreText(const TQVXKTEncodingChoice& Choice);

// Size bytes at Bytes decoded as Choice says; Bytes must outlive this.
class TQVXKTDecodedText {
public:
  TQVXKTDecodedText(const char* Bytes, size_t Size, TQVXKTEncodingChoice Choice);
  ~TQVXKTDecodedText();
  TQVXKTDecodedText(const TQVXKTDecodedText&) = delete;
  TQVXKTDecodedText& operator=(const TQVXKTDecodedText&) = delete;

  // The UTF-8 text (the source itself where nothing needed decoding).
  const char* Data() const { return FText; }
  int64_t Size() const { return FSize; }
  const TQVXKTEncodingChoice& Choice() const { return FChoice; }
  // Whether offsets in the text differ from those in the source.
  bool Mapped() const { return FChoice.Kind != TQVXKTEncodingKind::Raw; }

  // The source offset of the character that covers text offset Offset (of
  // the source's end for Size()).
  int64_t SourceOffset(int64_t Offset) const;

private:
  void DecodeUtf16(bool BigEndian);
  void DecodeLatin1();
  void DecodeIconv();
  int64_t SourceOffsetFrom(size_t Mark, int64_t Offset) const;

  const char* FSource;
  size_t FSourceSize;
  TQVXKTEncodingChoice FChoice;
  // The decoded text, never zero-filled: of a large file only the pages
  // written are ever touched.
  std::unique_ptr<char[]> FDecoded;
  size_t FCapacity = 0;
  void Reserve(size_t Bytes, size_t Keep);
  const char* FText = nullptr;
  int64_t FSize = 0;
  // SourceOffset's converter, opened at its first call: a text is mapped
  // on one thread at a time.
  mutable void* FMapper = nullptr;
  // (text offset, source offset) at characters' starts, ascending.
  std::vector<std::pair<int64_t, int64_t>> FMarks;
  bool FStateful = false;            // the encoding has shift states: offsets are worked out from the start
  mutable int64_t FCursorText = -1;  // with shift states: where the last way back stopped
  mutable size_t FCursorAt = 0;
};

}  // namespace qvx
