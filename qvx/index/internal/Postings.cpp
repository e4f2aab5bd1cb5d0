#include <qvx/index/internal/Postings.h>

#include <roaring/roaring.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include <qvx/index/internal/TrigramQuery.h>

namespace qvx {

namespace {}  // namespace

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

namespace {

uint32_t SlotOf(uint32_t Gram, size_t Mask) { return static_cast<uint32_t>((Gram * 0x9E3779B1u) >> 7) & Mask; }

void AppendVarint(std::string& Out, uint32_t V) {
  while (V >= 0x80) {
    Out += static_cast<char>(V | 0x80);
    V >>= 7;
  }
  Out += static_cast<char>(V);
}

// The ids of Bytes (varint deltas) appended to Out.
void AppendIds(std::string_view Bytes, std::vector<uint32_t>& Out) {
  uint32_t Id = 0;
  for (size_t I = 0; I < Bytes.size();) {
    uint32_t Delta = 0;
    for (int Shift = 0;; Shift += 7) {
      const auto B = static_cast<uint8_t>(Bytes[I++]);
      Delta |= uint32_t(B & 0x7F) << Shift;
      if (B < 0x80) break;
    }
    Id += Delta;
    Out.push_back(Id);
  }
}

}  // namespace

TQVXKTPostingsBuilder::TShard::TList& TQVXKTPostingsBuilder::TShard::ListOf(uint32_t Gram) {
  if (FLists.size() * 2 >= FSlots.size()) {
    std::vector<uint32_t> Slots(std::max<size_t>(FSlots.size() * 2, 1 << 12), 0);
    const size_t Mask = Slots.size() - 1;
    for (size_t I = 0; I < FLists.size(); ++I) {
      size_t At = SlotOf(FLists[I].Gram, Mask);
      while (Slots[At] != 0) At = (At + 1) & Mask;
      Slots[At] = static_cast<uint32_t>(I + 1);
    }
    FSlots = std::move(Slots);
  }
  const size_t Mask = FSlots.size() - 1;
  size_t At = SlotOf(Gram, Mask);
  for (; FSlots[At] != 0; At = (At + 1) & Mask)
    if (TList& L = FLists[FSlots[At] - 1]; L.Gram == Gram) return L;
  FLists.push_back({Gram, 0, std::string()});
  FSlots[At] = static_cast<uint32_t>(FLists.size());
  return FLists.back();
}

void TQVXKTPostingsBuilder::TShard::Add(uint32_t Id, const std::vector<uint32_t>& Grams) {
  FAny = true;
  for (const uint32_t Gram : Grams) {
    TList& L = ListOf(Gram);
    if (!L.Bytes.empty() && Id <= L.Last) throw std::logic_error("a shard's ids must grow");
    AppendVarint(L.Bytes, Id - L.Last);
    L.Last = Id;
  }
}

TQVXKTPostingsBuilder::TQVXKTPostingsBuilder() = default;

TQVXKTPostingsBuilder::~TQVXKTPostingsBuilder() = default;

TQVXKTPostingsBuilder::TShard& TQVXKTPostingsBuilder::NewShard() {
  std::lock_guard Guard(FLock);
  FShards.push_back(std::make_unique<TShard>());
  return *FShards.back();
}

bool TQVXKTPostingsBuilder::Empty() const {
  std::lock_guard Guard(FLock);
  return std::none_of(FShards.begin(), FShards.end(), [](const auto& S) { return S->FAny && !S->FLists.empty(); });
}

std::vector<TQVXKTPosting> TQVXKTPostingsBuilder::Finish(int Threads) {
  std::lock_guard Guard(FLock);
  // Each shard's lists by partition (positions in its FLists), then each
  // partition gathered from every shard, on as many threads.
  const size_t Shards = FShards.size();
  std::vector<std::vector<std::vector<uint32_t>>> ByPartition(Shards);
  std::vector<std::vector<TQVXKTPosting>> Parts(PartitionCount);
  auto Run = [Threads](size_t Count, const std::function<void(size_t)>& Task) {
    std::atomic<size_t> Next{0};
    auto Work = [&] {
      for (size_t I; (I = Next++) < Count;) Task(I);
    };
    std::vector<std::thread> Pool;
    try {
      for (int T = 1; T < Threads && static_cast<size_t>(T) < Count; ++T) Pool.emplace_back(Work);
    } catch (const std::system_error&) {
      // Fewer threads than asked: this one does the rest.
    }
    Work();
    for (std::thread& T : Pool) T.join();
  };
  Run(Shards, [&](size_t S) {
    ByPartition[S].resize(PartitionCount);
    const std::vector<TShard::TList>& Lists = FShards[S]->FLists;
    for (size_t I = 0; I < Lists.size(); ++I)
      ByPartition[S][PartitionOf(Lists[I].Gram)].push_back(static_cast<uint32_t>(I));
  });
  Run(PartitionCount, [&](size_t P) {
    // Gram by gram: every shard's lists of the partition, sorted by gram.
    std::vector<std::pair<uint32_t, std::string*>> Lists;
    for (size_t S = 0; S < Shards; ++S)
      for (const uint32_t I : ByPartition[S][P]) {
        TShard::TList& L = FShards[S]->FLists[I];
        Lists.emplace_back(L.Gram, &L.Bytes);
      }
    std::sort(Lists.begin(), Lists.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<TQVXKTPosting>& Out = Parts[P];
    std::vector<uint32_t> Ids;
    for (size_t I = 0; I < Lists.size();) {
      const uint32_t Gram = Lists[I].first;
      Ids.clear();
      size_t Runs = 0;
      for (; I < Lists.size() && Lists[I].first == Gram; ++I, ++Runs) {
        AppendIds(*Lists[I].second, Ids);
        std::string().swap(*Lists[I].second);  // given back as it is serialized
      }
      // Each shard's ids grow; several shards' need sorting together.
      if (Runs > 1) std::sort(Ids.begin(), Ids.end());
      const TQVXKTIdSet Bitmap(roaring_bitmap_of_ptr(Ids.size(), Ids.data()));
      Out.push_back({Gram, QVXKTPostingBlob(Bitmap.Bitmap())});
    }
  });
  FShards.clear();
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
