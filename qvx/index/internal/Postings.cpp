#include <qvx/index/internal/Postings.h>

#include <roaring/roaring.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

void TQVXKTPostingsBuilder::Finish(int Threads, const std::function<void(const TQVXKTPosting&)>& Write) {
  std::lock_guard Guard(FLock);
  const size_t Shards = FShards.size();
  // Each shard's lists by partition (positions in its FLists).
  std::vector<std::vector<std::vector<uint32_t>>> ByPartition(Shards);
  for (size_t S = 0; S < Shards; ++S) {
    ByPartition[S].resize(PartitionCount);
    const std::vector<TShard::TList>& Lists = FShards[S]->FLists;
    for (size_t I = 0; I < Lists.size(); ++I)
      ByPartition[S][PartitionOf(Lists[I].Gram)].push_back(static_cast<uint32_t>(I));
  }
  // The threads make the partitions, taken in order; this thread writes
  // each as soon as it and those before it are made.
  std::vector<std::vector<TQVXKTPosting>> Parts(PartitionCount);
  std::vector<uint8_t> Made(PartitionCount, 0);
  std::mutex Lock;
  std::condition_variable Done;
  std::atomic<size_t> Next{0};
  std::atomic<bool> Stop{false};
  auto Make = [&](size_t P) {
    // Gram by gram: every shard's lists of the partition, sorted by gram.
    std::vector<std::pair<uint32_t, std::string*>> Lists;
    for (size_t S = 0; S < Shards; ++S)
      for (const uint32_t I : ByPartition[S][P]) {
        TShard::TList& L = FShards[S]->FLists[I];
        Lists.emplace_back(L.Gram, &L.Bytes);
      }
    std::sort(Lists.begin(), Lists.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<TQVXKTPosting> Out;
    std::vector<uint32_t> Ids;
    for (size_t I = 0; I < Lists.size();) {
      const uint32_t Gram = Lists[I].first;
      // Each shard's ids grow, which CRoaring adds fastest: shard by shard.
      TQVXKTIdSet Bitmap;
      for (; I < Lists.size() && Lists[I].first == Gram; ++I) {
        Ids.clear();
        AppendIds(*Lists[I].second, Ids);
        std::string().swap(*Lists[I].second);  // given back as it is serialized
        roaring_bitmap_add_many(Bitmap.Bitmap(), Ids.size(), Ids.data());
      }
      Out.push_back({Gram, QVXKTPostingBlob(Bitmap.Bitmap())});
    }
    return Out;
  };
  auto Work = [&] {
    for (size_t P; !Stop && (P = Next++) < PartitionCount;) {
      std::vector<TQVXKTPosting> Out = Make(P);
      {
        std::lock_guard G(Lock);
        Parts[P] = std::move(Out);
        Made[P] = 1;
      }
      Done.notify_one();
    }
  };
  std::vector<std::thread> Pool;
  try {
    for (int T = 0; T < std::max(Threads, 1); ++T) Pool.emplace_back(Work);
  } catch (const std::system_error&) {
    // Fewer threads than asked; none at all: this one makes them.
  }
  auto Join = [&] {
    Stop = true;
    for (std::thread& T : Pool) T.join();
  };
  try {
    for (size_t P = 0; P < PartitionCount; ++P) {
      std::vector<TQVXKTPosting> Part;
      if (Pool.empty()) {
        Next = PartitionCount;
        Part = Make(P);
      } else {
        std::unique_lock G(Lock);
        Done.wait(G, [&] { return Made[P] != 0; });
        Part = std::move(Parts[P]);
      }
      for (const TQVXKTPosting& Posting : Part) Write(Posting);
    }
  } catch (...) {
    Join();
    FShards.clear();
    throw;
  }
  Join();
  FShards.clear();
}

std::vector<TQVXKTPosting> TQVXKTPostingsBuilder::Finish(int Threads) {
  std::vector<TQVXKTPosting> All;
  Finish(Threads, [&](const TQVXKTPosting& P) { All.push_back(P); });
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
