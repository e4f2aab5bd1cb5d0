#include <qvx/engine/NearJoin.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

#include <qvx/platform/Exceptions.h>

namespace qvx {

namespace {

// V - R and V + R, held at the ends of the 64-bit range (R >= 0).
int64_t SaturatingSub(int64_t V, int64_t R) { return V < INT64_MIN + R ? INT64_MIN : V - R; }
int64_t SaturatingAdd(int64_t V, int64_t R) { return V > INT64_MAX - R ? INT64_MAX : V + R; }

}  // namespace

void QVXKTCheckPositionCount(uint64_t Count) {
  if (Count > QVXKT_MAX_POSITIONS) throw EListError("List capacity out of bounds (" + std::to_string(Count) + ")");
}

namespace {

// The offsets of B in ascending order, each with its index in B; equal
// offsets keep B's order.
struct TSortedOffsets {
  std::vector<int64_t> Values;
  std::vector<int32_t> Indexes;
};

TSortedOffsets SortOffsets(const std::vector<int64_t>& B) {
  TSortedOffsets S;
  S.Indexes.resize(B.size());
  std::iota(S.Indexes.begin(), S.Indexes.end(), 0);
  std::sort(S.Indexes.begin(), S.Indexes.end(), [&](int32_t X, int32_t Y) {
    return B[static_cast<size_t>(X)] != B[static_cast<size_t>(Y)]
               ? B[static_cast<size_t>(X)] < B[static_cast<size_t>(Y)]
               : X < Y;
  });
  S.Values.reserve(B.size());
  for (int32_t I : S.Indexes) S.Values.push_back(B[static_cast<size_t>(I)]);
  return S;
}

}  // namespace

std::vector<int64_t> QVXKTNearJoin(const std::vector<int64_t>& A, const std::vector<int64_t>& B,
                                   int32_t NearestLength) {
  std::vector<int64_t> Result;
  // Offsets are integers, so |a - b| < NearestLength means b lies within
  // NearestLength - 1 of a; no distance is below a limit of 0 or less.
  if (A.empty() || B.empty() || NearestLength <= 0) return Result;
  const int64_t Radius = static_cast<int64_t>(NearestLength) - 1;

  // Term hits come in ascending order, so B usually is its own sorted form
  // and a window of it is already in B's order.
  const bool BSorted = std::is_sorted(B.begin(), B.end());
  TSortedOffsets Sorted;
  if (!BSorted) Sorted = SortOffsets(B);
  const std::vector<int64_t>& Keys = BSorted ? B : Sorted.Values;

  // Count first, so that an oversized result fails before it is allocated.
  // Ascending outer hits move their window only forward, so two cursors
  // find every window in one pass over both lists; otherwise each window is
  // found by binary search.
  std::vector<std::pair<size_t, size_t>> Windows(A.size());
  const bool ASorted = std::is_sorted(A.begin(), A.end());
  uint64_t Pairs = 0;
  size_t Lo = 0, Hi = 0;
  for (size_t I = 0; I < A.size(); ++I) {
    const int64_t First = SaturatingSub(A[I], Radius), Last = SaturatingAdd(A[I], Radius);
    if (ASorted) {
      while (Lo < Keys.size() && Keys[Lo] < First) ++Lo;
      Hi = std::max(Hi, Lo);
      while (Hi < Keys.size() && Keys[Hi] <= Last) ++Hi;
    } else {
      Lo = static_cast<size_t>(
          std::lower_bound(Keys.begin(), Keys.end(), First, [](int64_t V, int64_t K) { return V < K; }) - Keys.begin());
      Hi = static_cast<size_t>(std::upper_bound(Keys.begin() + static_cast<std::ptrdiff_t>(Lo), Keys.end(), Last,
                                                [](int64_t K, int64_t V) { return K < V; }) -
                               Keys.begin());
    }
    Windows[I] = {Lo, Hi};
    Pairs += Hi - Lo;
  }
  QVXKTCheckPositionCount(2 * Pairs);
  Result.reserve(static_cast<size_t>(2 * Pairs));

  std::vector<int32_t> Picked;
  for (size_t I = 0; I < A.size(); ++I) {
    const int64_t a = A[I];
    const auto [From, To] = Windows[I];
    if (From == To) continue;
    if (BSorted) {
      for (size_t J = From; J < To; ++J) {
        Result.push_back(a);
        Result.push_back(B[J]);
      }
    } else if ((To - From) * 8 >= B.size()) {
      // A wide window: walking B in order costs little more than the pairs.
      const int64_t First = Keys[From], Last = Keys[To - 1];
      for (int64_t b : B) {
        if (b >= First && b <= Last) {
          Result.push_back(a);
          Result.push_back(b);
        }
      }
    } else {
      Picked.assign(Sorted.Indexes.begin() + static_cast<std::ptrdiff_t>(From),
                    Sorted.Indexes.begin() + static_cast<std::ptrdiff_t>(To));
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
