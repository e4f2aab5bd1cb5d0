#include "support/NearJoinReference.h"

#include <qvx/engine/internal/NearJoin.h>

namespace qvx {

std::vector<int64_t> QVXKTNearJoinReference(const std::vector<int64_t>& A, const std::vector<int64_t>& B,
                                            int32_t NearestLength) {
  std::vector<int64_t> Result;
  for (int64_t a : A) {
    for (int64_t b : B) {
      // |a - b| in 64 unsigned bits, where the true difference of any two
      // 64-bit values fits.
      const uint64_t Distance = a < b ? static_cast<uint64_t>(b) - static_cast<uint64_t>(a)
                                      : static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
      if (NearestLength > 0 && Distance < static_cast<uint64_t>(NearestLength)) {
        QVXKTCheckPositionCount(Result.size() + 2);
        Result.push_back(a);
        Result.push_back(b);
      }
    }
  }
  return Result;
}

}  // namespace qvx
