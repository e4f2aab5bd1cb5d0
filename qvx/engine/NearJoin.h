// The NEAR join of two position lists, used by TQVXRefineExecuter.
//
// NEAR pairs every hit a of its right operand A (outer, in order) with every
// hit b of its left operand B (inner, in order) lying strictly closer than
// the proximity distance, and lists a, b for each such pair. The nested loop
// that defines this order is kept with the tests, as QVXKTNearJoinReference
// (tests/support/NearJoinReference.h); QVXKTNearJoin gives the same list
// with work in proportion to the hits and the pairs found, which matters
// once both terms are common words in a long text.
#pragma once

#include <cstdint>
#include <vector>

namespace qvx {

// The longest position list: its 1-based indexes are signed 32-bit.
constexpr uint64_t QVXKT_MAX_POSITIONS = INT32_MAX;

// Raises EListError when a position list of Count offsets would not fit.
void QVXKTCheckPositionCount(uint64_t Count);

// a, b for every a of A and b of B with |a - b| < NearestLength, a-major, in
// the order of both lists. The distance is taken exactly in 64 bits, for any
// two offsets. Raises EListError (before allocating) when the
// result would be longer than QVXKT_MAX_POSITIONS.
std::vector<int64_t> QVXKTNearJoin(const std::vector<int64_t>& A, const std::vector<int64_t>& B, int32_t NearestLength);

}  // namespace qvx
