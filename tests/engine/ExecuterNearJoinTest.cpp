// The fast NEAR join against the nested loop that defines it.
#include <qvx/engine/internal/NearJoin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include <qvx/platform/Exceptions.h>

#include "support/NearJoinReference.h"

using namespace qvx;

namespace {

using TList = std::vector<int64_t>;

TEST(ExecuterNearJoin, PairsInOuterThenInnerOrder) {
  struct {
    TList A, B;
    int32_t Near;
    TList Expected;
  } Cases[] = {
      {{16}, {4}, 13, {16, 4}},
      {{16}, {4}, 12, {}},
      // Duplicates and an unsorted inner list keep their order and count.
      {{1, 2}, {5, 3, 5}, 10, {1, 5, 1, 3, 1, 5, 2, 5, 2, 3, 2, 5}},
      {{9, 0, 9}, {10, 1, 8}, 2, {9, 10, 9, 8, 0, 1, 9, 10, 9, 8}},
      {{5}, {5}, 1, {5, 5}},
      {{5}, {5}, 0, {}},
      {{5}, {5}, INT32_MIN, {}},
      // Distances that overflow 32 bits compare as what they are.
      {{INT32_MAX}, {INT32_MIN}, INT32_MAX, {}},
      {{INT32_MIN}, {-1}, INT32_MAX, {}},
      {{INT32_MIN}, {-2}, INT32_MAX, {INT32_MIN, -2}},
      {{INT32_MAX, INT32_MIN}, {1, 0}, INT32_MAX, {INT32_MAX, 1}},
      // Offsets beyond 32 bits, and distances that overflow 64 bits.
      {{int64_t(5) << 32},
       {(int64_t(5) << 32) + 49, (int64_t(5) << 32) + 50},
       50,
       {int64_t(5) << 32, (int64_t(5) << 32) + 49}},
      {{INT64_MAX}, {INT64_MIN}, INT32_MAX, {}},
      {{INT64_MIN}, {INT64_MIN + 1, INT64_MAX}, 2, {INT64_MIN, INT64_MIN + 1}},
      {{INT64_MAX}, {INT64_MAX - 1, INT64_MIN}, 2, {INT64_MAX, INT64_MAX - 1}},
      {{}, {1}, 50, {}},
      {{1}, {}, 50, {}},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(QVXKTNearJoinReference(C.A, C.B, C.Near), C.Expected);
    EXPECT_EQ(QVXKTNearJoin(C.A, C.B, C.Near), C.Expected);
  }
}

// The offsets Pairs names, ascending and each once: what QVXKTNearSet
// gives for the lists of those pairs.
TList NamedOffsets(TList Pairs) {
  std::sort(Pairs.begin(), Pairs.end());
  Pairs.erase(std::unique(Pairs.begin(), Pairs.end()), Pairs.end());
  return Pairs;
}

// Lists as the executor meets them: ascending term hits, concatenations of
// such lists (AND, OR) and NEAR results (unsorted, with duplicates), small
// or spread over the whole offset range.
TList Generate(std::mt19937& Rng, size_t MaxSize) {
  size_t N = std::uniform_int_distribution<size_t>(0, MaxSize)(Rng);
  TList L(N);
  switch (Rng() % 5) {
    case 0: {  // strictly ascending, like a term's hits
      int64_t V = std::uniform_int_distribution<int64_t>(0, 20)(Rng);
      if (Rng() % 4 == 0) V += int64_t(3) << 31;  // beyond the 32-bit range
      for (auto& X : L) X = V += std::uniform_int_distribution<int64_t>(1, 12)(Rng);
      break;
    }
    case 1:  // ascending with duplicates
      for (auto& X : L) X = std::uniform_int_distribution<int32_t>(0, 40)(Rng);
      std::sort(L.begin(), L.end());
      break;
    case 2:  // two ascending runs, as AND or OR leaves them
      for (auto& X : L) X = std::uniform_int_distribution<int32_t>(0, 200)(Rng);
      std::sort(L.begin(), L.begin() + static_cast<std::ptrdiff_t>(N / 2));
      std::sort(L.begin() + static_cast<std::ptrdiff_t>(N / 2), L.end());
      break;
    case 3:  // unsorted, many duplicates
      for (auto& X : L) X = std::uniform_int_distribution<int32_t>(0, 30)(Rng);
      break;
    default:  // anywhere, extremes included
      for (auto& X : L) {
        switch (Rng() % 4) {
          case 0: X = (Rng() % 2 ? INT64_MIN : INT32_MIN) + static_cast<int64_t>(Rng() % 3); break;
          case 1: X = (Rng() % 2 ? INT64_MAX : INT32_MAX) - static_cast<int64_t>(Rng() % 3); break;
          default: X = static_cast<int64_t>((uint64_t(Rng()) << 32) | Rng()) >> (Rng() % 40); break;
        }
      }
  }
  return L;
}

int32_t GenerateNear(std::mt19937& Rng) {
  static const int32_t Fixed[] = {INT32_MIN, -7, 0, 1, 2, 3, 5, 13, 50, 1000, INT32_MAX - 1, INT32_MAX};
  if (Rng() % 3 == 0) return static_cast<int32_t>(Rng());
  return Fixed[Rng() % std::size(Fixed)];
}

TEST(ExecuterNearJoin, MatchesTheNestedLoop) {
  for (uint32_t Seed : {1u, 2u, 3u, 20240607u}) {
    std::mt19937 Rng(Seed);
    for (int I = 0; I < 3000; ++I) {
      size_t MaxSize = I % 50 == 0 ? 400 : 40;
      TList A = Generate(Rng, MaxSize), B = Generate(Rng, MaxSize);
      int32_t Near = GenerateNear(Rng);
      const TList Expected = QVXKTNearJoinReference(A, B, Near);
      ASSERT_EQ(QVXKTNearJoin(A, B, Near), Expected) << "seed " << Seed << " case " << I << " near " << Near;
      ASSERT_EQ(QVXKTNearAny(A, B, Near), !Expected.empty()) << "seed " << Seed << " case " << I << " near " << Near;
      ASSERT_EQ(QVXKTNearSet(A, B, Near), NamedOffsets(Expected))
          << "seed " << Seed << " case " << I << " near " << Near;
    }
  }
}

// Unsorted inner lists longer than one sorting run are sorted in runs that
// are then merged; the pairs must come out as the nested loop lists them,
// equal offsets in their inner order included.
TEST(ExecuterNearJoin, LongUnsortedListsMatchTheNestedLoop) {
  std::mt19937 Rng(77);
  for (size_t Size : {size_t(1) << 18, (size_t(1) << 18) + 1, size_t(800003)}) {
    TList B(Size);
    for (auto& X : B) X = std::uniform_int_distribution<int64_t>(0, 200000)(Rng);
    TList A = {0, 17, 100000, 100000, 199999, 200000, 12345};
    for (int32_t Near : {1, 3}) {
      const TList Expected = QVXKTNearJoinReference(A, B, Near);
      ASSERT_EQ(QVXKTNearJoin(A, B, Near), Expected) << Size << " near " << Near;
      ASSERT_EQ(QVXKTNearAny(A, B, Near), !Expected.empty());
      ASSERT_EQ(QVXKTNearSet(A, B, Near), NamedOffsets(Expected)) << Size << " near " << Near;
      ASSERT_EQ(QVXKTNearSet(B, A, Near), NamedOffsets(Expected)) << Size << " near " << Near;
    }
  }
}

TEST(ExecuterNearJoin, RefusesResultsLongerThanAListCanBe) {
  EXPECT_NO_THROW(QVXKTCheckPositionCount(QVXKT_MAX_POSITIONS));
  EXPECT_THROW(QVXKTCheckPositionCount(QVXKT_MAX_POSITIONS + 1), EListError);
  // 2.5e9 pairs, counted without being built.
  TList Zeros(50000, 0), Spread(50000);
  for (size_t I = 0; I < Spread.size(); ++I) Spread[I] = static_cast<int64_t>((I * 7919) % 50000);
  EXPECT_THROW(QVXKTNearJoin(Zeros, Zeros, 1), EListError);
  EXPECT_THROW(QVXKTNearJoin(Spread, Spread, 100000), EListError);
}

// The offsets of 2,500 million pairs are the lists' own: no more than
// there are, and told to Admit before they are made.
TEST(ExecuterNearJoin, TheOffsetsOfTooManyPairsAreTheListsOwn) {
  TList Zeros(50000, 0), Spread(50000);
  for (size_t I = 0; I < Spread.size(); ++I) Spread[I] = static_cast<int64_t>((I * 7919) % 50000);
  TList All(50000);
  for (size_t I = 0; I < All.size(); ++I) All[I] = static_cast<int64_t>(I);
  EXPECT_EQ(QVXKTNearSet(Zeros, Zeros, 1), TList{0});
  uint64_t Admitted = 0;
  EXPECT_EQ(QVXKTNearSet(Spread, Spread, 100000, [&](uint64_t N) { Admitted = N; }), All);
  EXPECT_EQ(Admitted, All.size());
  EXPECT_THROW(QVXKTNearSet(All, All, 2, [](uint64_t) { throw EListError("refused"); }), EListError);
}

}  // namespace
