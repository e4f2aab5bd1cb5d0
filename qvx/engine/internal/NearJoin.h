// The NEAR join of two position lists, and the positions it names, which
// are what TQVXRefineExecuter keeps of a NEAR.
//
// NEAR pairs every hit a of its right operand A (outer, in order) with every
// hit b of its left operand B (inner, in order) lying strictly closer than
// the proximity distance, and lists a, b for each such pair. The nested loop
// that defines this order is kept with the tests, as QVXKTNearJoinReference
// (tests/support/NearJoinReference.h); QVXKTNearJoin gives the same list
// with work in proportion to the hits and the pairs found, which matters
// once both terms are common words in a long text.
//
// The executor's lists are sets of offsets (only which offsets a value
// holds decides anything later), so it keeps of a NEAR only QVXKTNearSet,
// the offsets its pairs name, each once: at most the offsets of its
// operands, found in one pass over both, where the pairs grow with the
// product of the operands and a NEAR of NEARs with the product of all of
// them.
//
// The routines service the host's message pump (scan::TPumpMeter) at their
// start and then once for every 64 Ki list entries they read, sort or write,
// so that a join of long lists can be given up as promptly as a long scan.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace qvx {

// The longest position list: its 1-based indexes are signed 32-bit.
constexpr uint64_t QVXKT_MAX_POSITIONS = INT32_MAX;

// Raises EListError when a position list of Count offsets would not fit.
void QVXKTCheckPositionCount(uint64_t Count);

// a, b for every a of A and b of B with |a - b| < NearestLength, a-major, in
// the order of both lists. The distance is taken exactly in 64 bits, for any
// two offsets. Raises EListError (before allocating) when the
// result would be longer than QVXKT_MAX_POSITIONS. Admit, when given, is
// told the result's length once it is known and before it is allocated; it
// may raise to refuse it.
std::vector<int64_t> QVXKTNearJoin(const std::vector<int64_t>& A, const std::vector<int64_t>& B, int32_t NearestLength,
                                   const std::function<void(uint64_t Entries)>& Admit = {});

// Whether QVXKTNearJoin(A, B, NearestLength) would be non-empty: some a of A
// and b of B lie closer than NearestLength. Holds no more than a sorted copy
// of B (none when B is sorted already).
bool QVXKTNearAny(const std::vector<int64_t>& A, const std::vector<int64_t>& B, int32_t NearestLength);

// The offsets QVXKTNearJoin(A, B, NearestLength) lists, ascending and each
// once: those of A with an offset of B closer than NearestLength, together
// with those of B with one of A that close. Linear in the two lists when
// they are ascending; others are sorted first. Admit, when given, is told
// the result's length before it is allocated and may raise to refuse it.
std::vector<int64_t> QVXKTNearSet(const std::vector<int64_t>& A, const std::vector<int64_t>& B, int32_t NearestLength,
                                  const std::function<void(uint64_t Entries)>& Admit = {});

}  // namespace qvx
