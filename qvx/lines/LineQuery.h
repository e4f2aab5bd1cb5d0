// The search that finds the lines of a found file: compiled code whose
// detail gives the hits, and with per-line verdicts, the expression each
// line is judged by on its own (qvx/engine/LineVerdicts.h), with the
// executor's options. A file search decides whether a file is found; this
// says where in it, for MatchingLines.h and QVXKTLocateHits.
//
// TQVXKTFileContent gives it a found file's content: the bytes the content
// test read where they are at hand, else the file read again, whole into
// memory up to ReadWhole bytes, where the engine scans the block itself,
// or through a descriptor stream beyond; either raises on a read error
// rather than end early, so that a file cut short gives an error and never
// fewer lines without a word. A file whose reported size means nothing (a
// pseudo-file reports 0, a file may grow) is read to its end, as the
// content test reads it for the answer; one that yields more than
// ReadWhole is copied as standard input is (qvx/platform/InputCopy.h).
//
// It is also where a found file's bytes become UTF-8 text: Encoding (an
// encoding setting, qvx/platform/TextEncoding.h) decides from the file's
// head whether they are searched as they are or decoded, and a file to
// decode is read whole whatever its size. Hits are then offsets in the
// text; SourceOffset takes one back to the file's own bytes, where an
// editor finds it. This is the one way to open a file's content as UTF-8
// text with its offset map.
//
// A query changes nothing once made, so several threads may search with
// one at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qvx/engine/LineVerdicts.h>
#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/lines/LineHits.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/TextEncoding.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

struct TQVXKTLineQueryOptions {
  bool MatchCase = false;
  bool WholeWordsOnly = false;
  int32_t NearestLength = 50;
  int64_t MaxHits = QVXKTDefaultMaxHits;
  TQVXKTTextKind TextKind = TQVXKTTextKind::Utf8;  // how the text is read as characters
  bool WholeLinesOnly = false;                     // every hit a whole line
};

// What a query finds in one text.
struct TQVXKTTextHits {
  TQVXRefineDetail Detail;                     // the hit code's, one item a term
  std::vector<TQVXKTLineHit> Hits;             // the counted ones, sorted
  std::optional<TQVXKTLineVerdicts> Verdicts;  // with per-line verdicts
};

// A found file's content for a query: where the file search had its bytes
// at hand (qvx/filesearch/PassedContent.h), a stream over them, which they
// must outlive; else the file read again (above). This is where it is
// decided whether a found file is read a second time.
class TQVXKTFileContent {
public:
  static constexpr int64_t ReadWhole = int64_t(64) << 20;
  // Raises qvx::Exception ("cannot read "PATH": REASON") when the file
  // must be read and cannot be opened or read. Bound stands for ReadWhole,
  // the most read into memory.
  explicit TQVXKTFileContent(const std::string& Path, const char* Bytes = nullptr, int64_t Size = 0,
                             int64_t Bound = ReadWhole, const std::string& Encoding = {});
  // The text: the file's bytes, or what they decode to.
  TStream& Stream() { return *FStream; }
  // What the text was read as: "UTF-8", "UTF-16LE", a label...; empty for
  // the bytes as they are under "none" (TQVXKTEncodingChoice::Name).
  const std::string& Encoding() const { return FChoice.Name; }
  // What the file at Path would be read as under Encoding, from its head
  // alone; empty when it cannot be read.
  static std::string EncodingOf(const std::string& Path, const std::string& Encoding);
  // The offset in the file of the character at Offset in the text.
  int64_t SourceOffset(int64_t Offset) const { return FDecoded ? FDecoded->SourceOffset(Offset) : Offset; }

private:
  void TakeText(const char* Bytes, int64_t Size, const std::string& Encoding);

  std::string FBytes;  // the file's content, when read whole
  std::unique_ptr<TStream> FStream;
  TQVXKTEncodingChoice FChoice;
  std::unique_ptr<TQVXKTDecodedText> FDecoded;  // where the text is not the bytes themselves
};

class TQVXKTLineQuery {
public:
  // HitCode's detail gives the hits; the counted terms are LineCode's
  // (both must have the same terms in the same order: the expression and
  // the one any of its terms satisfies, say). With PerLine each line is
  // judged by LineCode and every hit of HitCode's detail marks the lines
  // to judge.
  TQVXKTLineQuery(const TSegment& HitCode, const TSegment& LineCode, bool PerLine,
                  const TQVXKTLineQueryOptions& Options);

  // Reads Content from its start. Raises qvx::Exception ("the search
  // failed: REASON") when the search does; what the verdicts raise (a read
  // error) as it is.
  TQVXKTTextHits Search(TStream& Content) const;

  bool PerLine() const { return FPerLine; }

private:
  TSegment FHitCode, FLineCode;
  bool FPerLine;
  TQVXKTLineQueryOptions FOptions;
  std::vector<bool> FCounted;
};

}  // namespace qvx
