#include <qvx/index/internal/Postings.h>

#include <roaring/roaring.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <qvx/index/internal/TrigramQuery.h>

namespace qvx {

namespace {

roaring_bitmap_t* NewBitmap() {
  roaring_bitmap_t* B = roaring_bitmap_create();
  if (B == nullptr) throw std::bad_alloc();
  return B;
}

}  // namespace

std::string QVXKTPostingBlob(roaring_bitmap_s* Bitmap) {
  roaring_bitmap_run_optimize(Bitmap);
  std::string Out(roaring_bitmap_portable_size_in_bytes(Bitmap), '\0');
  Out.resize(roaring_bitmap_portable_serialize(Bitmap, Out.data()));
  return Out;
}

roaring_bitmap_s* QVXKTReadPostingBlob(std::string_view Blob) {
  if (Blob.empty()) return nullptr;
  roaring_bitmap_t* B = roaring_bitmap_portable_deserialize_safe(Blob.data(), Blob.size());
  // The reading stops where the bitmap's own sizes say it ends: a blob cut
  // short fails, one with bytes beyond its end is no blob the store wrote.
  if (B != nullptr && roaring_bitmap_portable_size_in_bytes(B) != Blob.size()) {
    roaring_bitmap_free(B);
    return nullptr;
  }
  return B;
}

// ---------------------------------------------------------------------------
// TQVXKTPostingsBuilder

struct alignas(64) TQVXKTPostingsBuilder::TPartition {
  std::mutex Lock;
  std::unordered_map<uint32_t, roaring_bitmap_t*> Grams;

  ~TPartition() {
    for (auto& [Gram, Bitmap] : Grams)
      if (Bitmap != nullptr) roaring_bitmap_free(Bitmap);
  }
};

TQVXKTPostingsBuilder::TQVXKTPostingsBuilder() : FPartitions(new TPartition[PartitionCount]) {}

TQVXKTPostingsBuilder::~TQVXKTPostingsBuilder() = default;

void TQVXKTPostingsBuilder::Add(uint32_t Id, const std::vector<uint32_t>& Grams) {
  // Grouped by partition, so that each partition's lock is taken once per
  // file, not once per gram.
  thread_local std::vector<uint32_t> Sorted;
  Sorted.assign(Grams.begin(), Grams.end());
  std::sort(Sorted.begin(), Sorted.end());
  for (size_t I = 0; I < Sorted.size();) {
    const uint32_t P = PartitionOf(Sorted[I]);
    size_t End = I;
    while (End < Sorted.size() && PartitionOf(Sorted[End]) == P) ++End;
    TPartition& Part = FPartitions[P];
    std::lock_guard Guard(Part.Lock);
    for (; I < End; ++I) {
      roaring_bitmap_t*& B = Part.Grams[Sorted[I]];
      if (B == nullptr) B = NewBitmap();
      roaring_bitmap_add(B, Id);
    }
  }
}

bool TQVXKTPostingsBuilder::Empty() const {
  for (uint32_t P = 0; P < PartitionCount; ++P)
    if (!FPartitions[P].Grams.empty()) return false;
  return true;
}

std::vector<TQVXKTPosting> TQVXKTPostingsBuilder::Finish(int Threads) {
  std::vector<std::vector<TQVXKTPosting>> Parts(PartitionCount);
  std::atomic<uint32_t> Next{0};
  auto Work = [&] {
    for (uint32_t P; (P = Next++) < PartitionCount;) {
      TPartition& Part = FPartitions[P];
      std::vector<TQVXKTPosting>& Out = Parts[P];
      Out.reserve(Part.Grams.size());
      for (auto& [Gram, Bitmap] : Part.Grams) {
        if (Bitmap == nullptr) continue;  // its making failed
        Out.push_back({Gram, QVXKTPostingBlob(Bitmap)});
        roaring_bitmap_free(Bitmap);
        Bitmap = nullptr;
      }
      Part.Grams = {};
      std::sort(Out.begin(), Out.end(), [](const TQVXKTPosting& A, const TQVXKTPosting& B) { return A.Gram < B.Gram; });
    }
  };
  std::vector<std::thread> Pool;
  try {
    for (int T = 1; T < Threads; ++T) Pool.emplace_back(Work);
  } catch (const std::system_error&) {
    // Fewer threads than asked: this one does the rest.
  }
  Work();
  for (std::thread& T : Pool) T.join();
  size_t Count = 0;
  for (const auto& Part : Parts) Count += Part.size();
  std::vector<TQVXKTPosting> All;
  All.reserve(Count);
  for (auto& Part : Parts) {
    std::move(Part.begin(), Part.end(), std::back_inserter(All));
    std::vector<TQVXKTPosting>().swap(Part);
  }
  return All;
}

// ---------------------------------------------------------------------------
// Evaluation

namespace {

using TKind = TQVXKTTrigramQuery::TKind;

TQVXKTIdSet Copy(const roaring_bitmap_t* B) { return TQVXKTIdSet(roaring_bitmap_copy(B)); }

// Each step's set owned at once, so that a posting that fails to read (an
// exception of Posting's) leaks nothing.
TQVXKTIdSet Evaluate(const TQVXKTTrigramQuery& Q, const std::function<const roaring_bitmap_s*(uint32_t)>& Posting,
                     const roaring_bitmap_t* All) {
  switch (Q.Kind) {
    case TKind::True: return Copy(All);
    case TKind::Trigrams: {
      std::vector<const roaring_bitmap_t*> Lists;
      for (const std::string& T : Q.Trigrams) {
        const roaring_bitmap_t* P = Posting(QVXKTGramOf(T));
        if (P == nullptr) return TQVXKTIdSet();
        Lists.push_back(P);
      }
      if (Lists.empty()) return Copy(All);
      // The smallest first: each intersection is at most as large as it.
      std::sort(Lists.begin(), Lists.end(), [](const roaring_bitmap_t* A, const roaring_bitmap_t* B) {
        return roaring_bitmap_get_cardinality(A) < roaring_bitmap_get_cardinality(B);
      });
      TQVXKTIdSet R = Copy(Lists[0]);
      for (size_t I = 1; I < Lists.size() && R.Count() > 0; ++I) roaring_bitmap_and_inplace(R.Bitmap(), Lists[I]);
      return R;
    }
    case TKind::And: {
      if (Q.Children.empty()) return Copy(All);
      TQVXKTIdSet R = Evaluate(Q.Children[0], Posting, All);
      for (size_t I = 1; I < Q.Children.size() && R.Count() > 0; ++I)
        roaring_bitmap_and_inplace(R.Bitmap(), Evaluate(Q.Children[I], Posting, All).Bitmap());
      return R;
    }
    case TKind::Or: {
      TQVXKTIdSet R;
      for (const TQVXKTTrigramQuery& C : Q.Children)
        roaring_bitmap_or_inplace(R.Bitmap(), Evaluate(C, Posting, All).Bitmap());
      return R;
    }
  }
  return Copy(All);
}

}  // namespace

TQVXKTIdSet QVXKTEvaluatePostings(const TQVXKTTrigramQuery& Query,
                                  const std::function<const roaring_bitmap_s*(uint32_t Gram)>& Posting,
                                  const roaring_bitmap_s* All) {
  return Evaluate(Query, Posting, All);
}

}  // namespace qvx
