// The stream search exactly as it is defined, byte by byte.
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
#pragma once

#include <cstdint>
#include <string>

namespace qvx {

class TStream;

int64_t QVXKTFindInStreamReference(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords);

}  // namespace qvx
