// String and stream helpers on which term matching rests: the separator
// test, upper-casing, the stream search for a term, a substring search and
// two path helpers.
//
// Strings are single-byte; stream offsets are 0-based and 64-bit, so a
// stream of any size is searched whole; string indexes are 1-based.
#pragma once

#include <cstdint>
#include <string>

namespace qvx {

class TStream;

// The separator marker: a term of this one character stands for any one
// separator character.
inline const std::string QVXKT_SEPARATOR_MARKER(1, '\x01');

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
// occurrence's first byte (the stream is left there), or -1 (the stream is
// left where the scan stopped: at the end, or just after the separator that
// ended it, or, when that separator broke off a partial match, at the byte
// after the partial match's start). With MatchCase false the stream's a..z
// are folded, the term is not. With AcrossWords false the scan fails at the
// first separator character. The separator-marker term finds the next separator character,
// whatever AcrossWords says. An empty term, or a stream positioned before
// its start or at or past its end, gives -1 and leaves the stream alone.
//
// Any stream but a TCustomMemoryStream is searched byte by byte as the
// definition goes (StreamSearchReference.h): one Read of one byte per byte,
// the host's message pump (Application().ProcessMessages()) before each
// byte, and a seek back to the byte after an abandoned candidate. A
// TCustomMemoryStream is searched in its memory block instead, with the same
// result and the same final position; the pump then runs once at the start
// of the search and once for every 64 KiB scanned, so an event handler may
// still run inside a long search.
int64_t QVXKTFindInStream(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords);

}  // namespace qvx
