#include <qvx/engine/NearJoin.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>

#include <qvx/platform/Exceptions.h>

namespace qvx {

void QVXKTCheckPositionCount(uint64_t Count) {
  if (Count > QVXKT_MAX_POSITIONS)
    throw EListError("List capacity out of bounds (" + std::to_string(Count) + ")");
}

std::vector<int32_t> QVXKTNearJoinReference(const std::vector<int32_t>& A, const std::vector<int32_t>& B,
                                            int32_t NearestLength) {
  std::vector<int32_t> Result;
  const double Limit = NearestLength;
  for (int32_t a : A) {
    for (int32_t b : B) {
      // In floating point, so that offsets far apart cannot overflow.
      if (std::fabs(static_cast<double>(a) - static_cast<double>(b)) < Limit) {
        QVXKTCheckPositionCount(Result.size() + 2);
        Result.push_back(a);
        Result.push_back(b);
      }
    }
  }
  return Result;
}

namespace {

// The offsets of B in ascending order, each with its index in B; equal
// offsets keep B's order.
struct TSortedOffsets {
  std::vector<int32_t> Values;
  std::vector<int32_t> Indexes;
};

TSortedOffsets SortOffsets(const std::vector<int32_t>& B) {
  TSortedOffsets S;
  S.Indexes.resize(B.size());
  std::iota(S.Indexes.begin(), S.Indexes.end(), 0);
  std::sort(S.Indexes.begin(), S.Indexes.end(), [&](int32_t X, int32_t Y) {
    return B[static_cast<size_t>(X)] != B[static_cast<size_t>(Y)] ? B[static_cast<size_t>(X)] < B[static_cast<size_t>(Y)]
                                                                  : X < Y;
  });
  S.Values.reserve(B.size());
  for (int32_t I : S.Indexes) S.Values.push_back(B[static_cast<size_t>(I)]);
  return S;
}

}  // namespace

std::vector<int32_t> QVXKTNearJoin(const std::vector<int32_t>& A, const std::vector<int32_t>& B,
                                   int32_t NearestLength) {
  std::vector<int32_t> Result;
  // Offsets are integers, so |a - b| < NearestLength means b lies within
  // NearestLength - 1 of a; no distance is below a limit of 0 or less.
  if (A.empty() || B.empty() || NearestLength <= 0) return Result;
  const int64_t Radius = static_cast<int64_t>(NearestLength) - 1;

  // Term hits come in ascending order, so B usually is its own sorted form
  // and a window of it is already in B's order.
  const bool BSorted = std::is_sorted(B.begin(), B.end());
  TSortedOffsets Sorted;
  if (!BSorted) Sorted = SortOffsets(B);
  const std::vector<int32_t>& Keys = BSorted ? B : Sorted.Values;

  // Count first, so that an oversized result fails before it is allocated.
  std::vector<std::pair<size_t, size_t>> Windows(A.size());
  uint64_t Pairs = 0;
  for (size_t I = 0; I < A.size(); ++I) {
    const int64_t a = A[I];
    auto Lo = std::lower_bound(Keys.begin(), Keys.end(), a - Radius,
                               [](int32_t V, int64_t K) { return V < K; });
    auto Hi = std::upper_bound(Lo, Keys.end(), a + Radius, [](int64_t K, int32_t V) { return K < V; });
    Windows[I] = {static_cast<size_t>(Lo - Keys.begin()), static_cast<size_t>(Hi - Keys.begin())};
    Pairs += static_cast<uint64_t>(Hi - Lo);
  }
  QVXKTCheckPositionCount(2 * Pairs);
  Result.reserve(static_cast<size_t>(2 * Pairs));

  std::vector<int32_t> Picked;
  for (size_t I = 0; I < A.size(); ++I) {
    const int32_t a = A[I];
    const auto [Lo, Hi] = Windows[I];
    if (Lo == Hi) continue;
    if (BSorted) {
      for (size_t J = Lo; J < Hi; ++J) {
        Result.push_back(a);
        Result.push_back(B[J]);
      }
    } else if ((Hi - Lo) * 8 >= B.size()) {
      // A wide window: walking B in order costs little more than the pairs.
      const int32_t First = Keys[Lo], Last = Keys[Hi - 1];
      for (int32_t b : B) {
        if (b >= First && b <= Last) {
          Result.push_back(a);
          Result.push_back(b);
        }
      }
    } else {
      Picked.assign(Sorted.Indexes.begin() + static_cast<std::ptrdiff_t>(Lo),
                    Sorted.Indexes.begin() + static_cast<std::ptrdiff_t>(Hi));
      std::sort(Picked.begin(), Picked.end());
      for (int32_t J : Picked) {
        Result.push_back(a);
        Result.push_back(B[static_cast<size_t>(J)]);
      }
    }
  }
  return Result;
}

}  // namespace qvx
