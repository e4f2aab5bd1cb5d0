// The stream search exactly as it is defined: byte by byte under a
// single-byte model, character by character under UTF-8.
//
// Nothing in the library runs it: QVXKTFindInStream (Qvxstrsupp.h) searches
// a memory block or reads blocks of a stream, and the tests check both paths
// against this one. It reads one byte per Read call, pumps the host's messages
// before each byte, and after a partial match that fails seeks back to the
// byte after the abandoned candidate start, so it is quadratic in the worst
// case and relies on the stream's own buffering for speed.
//
// Beyond the definition it refuses to loop forever: a Read that delivers
// nothing before the stream's size ends the scan, and so does a candidate
// start that has reached the end (which only a stream ignoring its seeks
// can bring about).
//
// Under UTF-8 it reads the three bytes before the stream's position and the
// rest of the stream into a string, moves a position inside a character to
// the character's end, cuts the text at the first character that is not a
// word character (AcrossWords false) and tries every character start in
// turn with TFoldedPatternReference.
#pragma once

#include <cstdint>
#include <string>

#include <qvx/platform/TextModel.h>

namespace qvx {

class TStream;

int64_t QVXKTFindInStreamReference(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords,
                                   TQVXKTTextKind Kind = TQVXKTTextKind::Utf8, int64_t* Length = nullptr);

}  // namespace qvx
