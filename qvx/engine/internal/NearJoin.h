// The NEAR join of two position lists, used by TQVXRefineExecuter.
//
// NEAR pairs every hit a of its right operand A (outer, in order) with every
// hit b of its left operand B (inner, in order) lying strictly closer than
// the proximity distance, and lists a, b for each such pair. The nested loop
// that defines this order is kept with the tests, as QVXKTNearJoinReference
// (tests/support/NearJoinReference.h); QVXKTNearJoin gives the same list
// with work in proportion to the hits and the pairs found, which matters
// once both terms are common words in a long text.
//
// Both routines service the host's message pump (scan::TPumpMeter) at their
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

}  // namespace qvx
