// String and stream helpers on which term matching rests: the separator
// test, upper-casing, the stream search for a term, a substring search and
// two path helpers.
//
// The separator test and upper-casing are single-byte; the stream search
// reads its text under a text model (platform/TextModel.h). Stream offsets
// are 0-based and 64-bit, so a stream of any size is searched whole; string
// indexes are 1-based.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <qvx/platform/TextModel.h>

namespace qvx {

class TStream;

// S is empty or holds blanks (code 32) only.
bool QVXKTEmpty(const std::string& S);
// S with one trailing path separator '/' (unless it already ends in one).
std::string QVXKTSlashAdd(const std::string& S);
// C separates words: control characters, blank, most punctuation, 166.
bool QVXKTIsSpace(char C);
// a..z to A..Z, every other character unchanged.
char QVXKTUpperChar(char C);
// Upper-cases S under the process's locale (toupper of its LC_CTYPE, the
// same mapping as LocaleUpperCase); the result ends before S's first NUL.
std::string QVXKTWUpperCase(const std::string& S);
// 1-based index of the first occurrence of SubStr in S at or after the
// 1-based Offset, or 0. Offsets below 1 count as 1.
int32_t QVXKTPosEx(const std::string& SubStr, const std::string& S, int32_t Offset);

// Searches Stream forward from its position for Term: the offset of the
// occurrence's first byte (the stream is left there, and Length, when
// given, receives the bytes the occurrence covers), or -1. An empty term,
// or a stream positioned before its start or at or past its end, gives -1
// and leaves the stream alone.
//
// Under a single-byte model (Kind SingleByte) the search is the original
// one, byte by byte: with MatchCase false the stream's a..z are folded, the
// term is not; with AcrossWords false the scan fails at the first separator
// character; every byte of the term, whatever its value, stands for itself
// (a..z folded as said). A failed search leaves the stream where the scan
// stopped: at the end, or just after the separator that ended it, or, when
// that separator broke off a partial match, at the byte after the partial
// match's start. An occurrence is as long as the term.
//
// Under UTF-8 (the default) the term and the text are read as characters
// (engine/internal/FoldedPattern.h): with MatchCase false both sides fold
// under Unicode simple case folding, with MatchCase true the characters
// compare as they stand; an invalid byte matches only itself; an
// occurrence begins and ends at character boundaries of the whole stream (a
// position inside a character moves on to the character's end), and may be
// longer or shorter than the term. With AcrossWords false the occurrence
// must lie wholly before the first character that is not a word character
// (platform/WordChar.h). A failed search leaves the stream at the end, or
// just after the character that ended the word.
//
// The definition is kept with the tests, in
// tests/support/StreamSearchReference.h (byte by byte for the single-byte
// model: one Read of one byte per byte, the host's message pump
// (Application().ProcessMessages()) before each byte, and a seek back to the
// byte after an abandoned candidate). No stream is searched that way: a
// TCustomMemoryStream is searched in its memory block, any other stream is
// read forward in blocks of at most QVXKTStreamBlockSize bytes, with the
// same result and the same final position (a Read that delivers nothing
// before the stream's size ends the text there, as it ends the byte-by-byte
// scan). The pump runs once at the start of the search and once for every
// 64 KiB scanned, so an event handler may still run inside a long search,
// and may end it by throwing.
int64_t QVXKTFindInStream(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords,
                          TQVXKTTextKind Kind = TQVXKTTextKind::Utf8, int64_t* Length = nullptr);

// QVXKTFindInStream across words in a memory stream, for a reader that
// asks for one term many times over (a line scan: qvx/engine/TermCursor.h):
// the same answers and final positions, the term compiled once, and the
// pump serviced at the first search and then for every 64 KiB of work the
// searches do together, rather than at the start of each. A pattern the
// thread compiled for the same term lately is not compiled again.
namespace scan {
class TPumpMeter;
class TFoldedPattern;
struct TBytePattern;
}  // namespace scan
class TCustomMemoryStream;
class TQVXKTMemoryTermSearch {
public:
  TQVXKTMemoryTermSearch(const std::string& Term, bool MatchCase, TQVXKTTextKind Kind);
  ~TQVXKTMemoryTermSearch();
  int64_t Find(TCustomMemoryStream& Stream, int64_t* Length);

private:
  bool FEmpty;
  int64_t FLength;
  std::unique_ptr<scan::TPumpMeter> FMeter;
  std::shared_ptr<const scan::TFoldedPattern> FFolded;  // the thread's compiled patterns share it
  std::unique_ptr<scan::TBytePattern> FBytes;
};

// The largest block QVXKTFindInStream reads from a stream that is not in
// memory. Files are read through TDescriptorStream, which hands reads of
// 64 KiB and more straight to the descriptor. A block that stays in the L2
// cache between the read and the scan searches fastest: 256 KiB gave 6 GB/s
// from the page cache where 1 MiB gave under 4 (bench/stream_bench.cpp).
inline constexpr int64_t QVXKTStreamBlockSize = int64_t(256) << 10;

// QVXKTFindInStream's search of a stream that is not in memory (whatever
// the stream is), reading blocks of at most MaxBlock bytes: tests pass tiny
// blocks so that terms straddle block edges everywhere.
int64_t QVXKTFindInStreamBlockwise(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords,
                                   int64_t MaxBlock, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8,
                                   int64_t* Length = nullptr);

}  // namespace qvx
