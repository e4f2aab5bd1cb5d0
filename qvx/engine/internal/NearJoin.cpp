#include <qvx/engine/internal/NearJoin.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

#include <qvx/engine/internal/QVXStreamScan.h>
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

// A run that std::sort orders in a few milliseconds; shorter lists are
// sorted whole.
constexpr size_t kSortRun = size_t(1) << 18;

// Sorts V into the order of Less, a strict total order (so the order is the
// one std::sort gives), in runs of kSortRun sorted apart and then merged
// pairwise, accounting the work to Meter as it goes: a long list is sorted
// in steps that each take well under a pump interval.
template <class T, class TLess>
void SortPumped(std::vector<T>& V, TLess Less, scan::TPumpMeter& Meter) {
  const size_t N = V.size();
  for (size_t Lo = 0; Lo < N; Lo += kSortRun) {
    const size_t Hi = std::min(N, Lo + kSortRun);
    std::sort(V.begin() + static_cast<std::ptrdiff_t>(Lo), V.begin() + static_cast<std::ptrdiff_t>(Hi), Less);
    Meter.Account(static_cast<int64_t>(Hi - Lo));
  }
  if (N <= kSortRun) return;
  std::vector<T> Merged(N);
  for (size_t Width = kSortRun; Width < N; Width *= 2) {
    for (size_t Lo = 0; Lo < N; Lo += 2 * Width) {
      const size_t Mid = std::min(N, Lo + Width), Hi = std::min(N, Lo + 2 * Width);
      size_t I = Lo, J = Mid, K = Lo, Accounted = 0;
      while (I < Mid && J < Hi) {
        Merged[K++] = Less(V[J], V[I]) ? V[J++] : V[I++];
        if (K - Lo - Accounted == kSortRun) {
          Meter.Account(static_cast<int64_t>(kSortRun));
          Accounted += kSortRun;
        }
      }
      K = static_cast<size_t>(std::copy(V.begin() + static_cast<std::ptrdiff_t>(I),
                                        V.begin() + static_cast<std::ptrdiff_t>(Mid),
                                        Merged.begin() + static_cast<std::ptrdiff_t>(K)) -
                              Merged.begin());
      std::copy(V.begin() + static_cast<std::ptrdiff_t>(J), V.begin() + static_cast<std::ptrdiff_t>(Hi),
                Merged.begin() + static_cast<std::ptrdiff_t>(K));
      Meter.Account(static_cast<int64_t>(Hi - Lo - Accounted));
    }
    V.swap(Merged);
  }
}

// The offsets of B in ascending order, each with its index in B; equal
// offsets keep B's order.
struct TSortedOffsets {
  std::vector<int64_t> Values;
  std::vector<int32_t> Indexes;
};

TSortedOffsets SortOffsets(const std::vector<int64_t>& B, scan::TPumpMeter& Meter) {
  TSortedOffsets S;
  S.Indexes.resize(B.size());
  std::iota(S.Indexes.begin(), S.Indexes.end(), 0);
  SortPumped(
      S.Indexes,
      [&](int32_t X, int32_t Y) {
        return B[static_cast<size_t>(X)] != B[static_cast<size_t>(Y)]
                   ? B[static_cast<size_t>(X)] < B[static_cast<size_t>(Y)]
                   : X < Y;
      },
      Meter);
  S.Values.reserve(B.size());
  for (int32_t I : S.Indexes) S.Values.push_back(B[static_cast<size_t>(I)]);
  return S;
}

}  // namespace

std::vector<int64_t> QVXKTNearJoin(const std::vector<int64_t>& A, const std::vector<int64_t>& B, int32_t NearestLength,
                                   const std::function<void(uint64_t Entries)>& Admit) {
  std::vector<int64_t> Result;
  // Offsets are integers, so |a - b| < NearestLength means b lies within
  // NearestLength - 1 of a; no distance is below a limit of 0 or less.
  if (A.empty() || B.empty() || NearestLength <= 0) return Result;
  const int64_t Radius = static_cast<int64_t>(NearestLength) - 1;
  scan::TPumpMeter Meter;

  // Term hits come in ascending order, so B usually is its own sorted form
  // and a window of it is already in B's order.
  const bool BSorted = std::is_sorted(B.begin(), B.end());
  TSortedOffsets Sorted;
  if (!BSorted) Sorted = SortOffsets(B, Meter);
  const std::vector<int64_t>& Keys = BSorted ? B : Sorted.Values;

  // Count first, so that an oversized result fails before it is allocated.
  // Ascending outer hits move their window only forward, so two cursors
  // find every window in one pass over both lists; otherwise each window is
  // found by binary search.
  std::vector<std::pair<size_t, size_t>> Windows(A.size());
  const bool ASorted = std::is_sorted(A.begin(), A.end());
  uint64_t Pairs = 0;
  size_t Lo = 0, Hi = 0, Moved = 0;
  for (size_t I = 0; I < A.size(); ++I) {
    const int64_t First = SaturatingSub(A[I], Radius), Last = SaturatingAdd(A[I], Radius);
    if ((I & 1023) == 0) {
      // The work since the last look: 1,024 windows, each a binary search
      // or the cursors' moves.
      Meter.Account(ASorted ? static_cast<int64_t>(1024 + Lo + Hi - Moved) : 1024);
      Moved = Lo + Hi;
    }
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
  if (Admit) Admit(2 * Pairs);
  Result.reserve(static_cast<size_t>(2 * Pairs));

  auto Emit = [&](int64_t a, int64_t b) {
    Result.push_back(a);
    Result.push_back(b);
    Meter.Account(2);
  };
  std::vector<int32_t> Picked;
  for (size_t I = 0; I < A.size(); ++I) {
    const int64_t a = A[I];
    const auto [From, To] = Windows[I];
    if (From == To) continue;
    if (BSorted) {
      for (size_t J = From; J < To; ++J) Emit(a, B[J]);
    } else if ((To - From) * 8 >= B.size()) {
      // A wide window: walking B in order costs little more than the pairs.
      const int64_t First = Keys[From], Last = Keys[To - 1];
      for (int64_t b : B) {
        if (b >= First && b <= Last) Emit(a, b);
        Meter.Account(1);
      }
    } else {
      Picked.assign(Sorted.Indexes.begin() + static_cast<std::ptrdiff_t>(From),
                    Sorted.Indexes.begin() + static_cast<std::ptrdiff_t>(To));
      std::sort(Picked.begin(), Picked.end());
      for (int32_t J : Picked) Emit(a, B[static_cast<size_t>(J)]);
    }
  }
  return Result;
}

bool QVXKTNearAny(const std::vector<int64_t>& A, const std::vector<int64_t>& B, int32_t NearestLength) {
  if (A.empty() || B.empty() || NearestLength <= 0) return false;
  const int64_t Radius = static_cast<int64_t>(NearestLength) - 1;
  scan::TPumpMeter Meter;
  std::vector<int64_t> Copy;
  const bool BSorted = std::is_sorted(B.begin(), B.end());
  if (!BSorted) {
    Copy = B;
    SortPumped(Copy, std::less<int64_t>(), Meter);
  }
  const std::vector<int64_t>& Keys = BSorted ? B : Copy;
  for (int64_t a : A) {
    // Some b lies in [a - Radius, a + Radius] exactly when the smallest b
    // not below a - Radius does.
    const auto At = std::lower_bound(Keys.begin(), Keys.end(), SaturatingSub(a, Radius));
    if (At != Keys.end() && *At <= SaturatingAdd(a, Radius)) return true;
    Meter.Account(1);
  }
  return false;
}

namespace {

// V ascending with each offset once: V itself when it is so already, as
// the executor's lists are, else a sorted copy without its repeats.
const std::vector<int64_t>& AscendingSet(const std::vector<int64_t>& V, std::vector<int64_t>& Copy,
                                         scan::TPumpMeter& Meter) {
  if (std::adjacent_find(V.begin(), V.end(), std::greater_equal<int64_t>()) == V.end()) return V;
  Copy = V;
  SortPumped(Copy, std::less<int64_t>(), Meter);
  Copy.erase(std::unique(Copy.begin(), Copy.end()), Copy.end());
  return Copy;
}

// Gives Keep, in ascending order, every offset of the sets A and B that
// lies within Radius of one of the other set. Each set is walked once, with
// one cursor into the other for the lowest offset that may still be near:
// the offsets walked only ascend, so neither cursor moves back.
template <class TKeep>
void WalkNearSet(const std::vector<int64_t>& A, const std::vector<int64_t>& B, int64_t Radius, scan::TPumpMeter& Meter,
                 TKeep Keep) {
  size_t I = 0, J = 0, InA = 0, InB = 0;
  auto Near = [Radius](int64_t V, const std::vector<int64_t>& Other, size_t& At) {
    const int64_t First = SaturatingSub(V, Radius);
    while (At < Other.size() && Other[At] < First) ++At;
    return At < Other.size() && Other[At] <= SaturatingAdd(V, Radius);
  };
  while (I < A.size() || J < B.size()) {
    if (J == B.size() || (I < A.size() && A[I] < B[J])) {
      if (Near(A[I], B, InB)) Keep(A[I]);
      ++I;
    } else if (I == A.size() || B[J] < A[I]) {
      if (Near(B[J], A, InA)) Keep(B[J]);
      ++J;
    } else {
      // In both sets: at distance 0 of itself, which is near for any
      // positive limit.
      Keep(A[I]);
      ++I;
      ++J;
    }
    Meter.Account(1);
  }
}

}  // namespace

std::vector<int64_t> QVXKTNearSet(const std::vector<int64_t>& A, const std::vector<int64_t>& B, int32_t NearestLength,
                                  const std::function<void(uint64_t Entries)>& Admit) {
  std::vector<int64_t> Result;
  if (A.empty() || B.empty() || NearestLength <= 0) return Result;
  const int64_t Radius = static_cast<int64_t>(NearestLength) - 1;
  scan::TPumpMeter Meter;
  std::vector<int64_t> CopyA, CopyB;
  const std::vector<int64_t>& SetA = AscendingSet(A, CopyA, Meter);
  const std::vector<int64_t>& SetB = AscendingSet(B, CopyB, Meter);
  // Counted first, so that the budget refuses the result before it exists.
  uint64_t Count = 0;
  WalkNearSet(SetA, SetB, Radius, Meter, [&](int64_t) { ++Count; });
  if (Admit) Admit(Count);
  Result.reserve(static_cast<size_t>(Count));
  WalkNearSet(SetA, SetB, Radius, Meter, [&](int64_t V) { Result.push_back(V); });
  return Result;
}

}  // namespace qvx
