// The NEAR join as it is defined: every hit a of A (outer, in order) against
// every hit b of B (inner, in order), a, b listed for each pair strictly
// closer than NearestLength. The tests and benchmarks check QVXKTNearJoin
// (qvx/engine/internal/NearJoin.h) against it; the library never runs it. Its work
// is the product of the two list lengths.
#pragma once

#include <cstdint>
#include <vector>

namespace qvx {

// The same list as QVXKTNearJoin, and the same EListError when it would be
// longer than QVXKT_MAX_POSITIONS.
std::vector<int64_t> QVXKTNearJoinReference(const std::vector<int64_t>& A, const std::vector<int64_t>& B,
                                            int32_t NearestLength);

}  // namespace qvx
