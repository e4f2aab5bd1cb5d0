#include <qvx/index/internal/Postings.h>

#include <roaring/roaring.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include <qvx/index/internal/TrigramQuery.h>

namespace qvx {

namespace {

void AppendVarint(std::string& Out, uint32_t V) {
  while (V >= 0x80) {
    Out += static_cast<char>(V | 0x80);
    V >>= 7;
  }
  Out += static_cast<char>(V);
}

// The bucket Number of N postings, the I-th of the gram ending in Lows[I]
// and Sizes[I] bytes long, which lie one after another in Data.
TQVXKTPostingBucket LayBucket(uint32_t Number, const uint8_t* Lows, const uint32_t* Sizes, size_t N,
                              std::string_view Data) {
  TQVXKTPostingBucket B;
  B.Number = Number;
  B.Blob.reserve(1 + N * 4 + Data.size());
  B.Blob += static_cast<char>(N - 1);
  B.Blob.append(reinterpret_cast<const char*>(Lows), N);
  for (size_t I = 0; I < N; ++I) AppendVarint(B.Blob, Sizes[I]);
  B.Blob += Data;
  return B;
}

}  // namespace

TQVXKTPostingBucket QVXKTLayBucket(const std::vector<TQVXKTPosting>& Postings) {
  if (Postings.empty() || Postings.size() > 256) throw std::logic_error("a bucket holds 1 to 256 postings");
  std::vector<uint8_t> Lows;
  std::vector<uint32_t> Sizes;
  std::string Data;
  for (size_t I = 0; I < Postings.size(); ++I) {
    if (QVXKTBucketOf(Postings[I].Gram) != QVXKTBucketOf(Postings[0].Gram) ||
        (I > 0 && Postings[I].Gram <= Postings[I - 1].Gram) || Postings[I].Ids.empty())
      throw std::logic_error("a bucket's postings are of its grams, in order, none empty");
    Lows.push_back(static_cast<uint8_t>(Postings[I].Gram & 0xFF));
    Sizes.push_back(static_cast<uint32_t>(Postings[I].Ids.size()));
    Data += Postings[I].Ids;
  }
  return LayBucket(QVXKTBucketOf(Postings[0].Gram), Lows.data(), Sizes.data(), Postings.size(), Data);
}

bool QVXKTReadBucketPlaces(std::string_view Head, size_t BlobSize, uint32_t Number,
                           std::vector<TQVXKTPostingPlace>& Out) {
  Out.clear();
  if (Head.empty() || Head.size() > BlobSize) return false;
  const auto* B = reinterpret_cast<const uint8_t*>(Head.data());
  const size_t N = size_t(B[0]) + 1;
  size_t At = 1 + N;
  if (At > Head.size()) return false;
  // The sizes, each at most as long as the whole: their sum cannot wrap
  // around.
  size_t Sizes[256];
  for (size_t I = 0; I < N; ++I) {
    uint64_t V = 0;
    for (int Shift = 0;; Shift += 7) {
      if (At >= Head.size() || Shift > 28) return false;
      const uint8_t Byte = B[At++];
      V |= uint64_t(Byte & 0x7F) << Shift;
      if (Byte < 0x80) break;
    }
    if (V == 0 || V > BlobSize) return false;
    Sizes[I] = static_cast<size_t>(V);
  }
  size_t Total = 0;
  for (size_t I = 0; I < N; ++I) {
    if (I > 0 && B[1 + I] <= B[I]) return false;
    Total += Sizes[I];
  }
  if (Total != BlobSize - At) return false;
  Out.reserve(N);
  for (size_t I = 0; I < N; ++I) {
    Out.push_back({Number << 8 | B[1 + I], At, Sizes[I]});
    At += Sizes[I];
  }
  return true;
}

bool QVXKTReadBucket(std::string_view Blob, uint32_t Number, std::vector<TQVXKTPostingView>& Out) {
  Out.clear();
  std::vector<TQVXKTPostingPlace> Places;
  if (!QVXKTReadBucketPlaces(Blob.substr(0, QVXKTBucketHeadSize), Blob.size(), Number, Places)) return false;
  Out.reserve(Places.size());
  for (const TQVXKTPostingPlace& P : Places) Out.push_back({P.Gram, Blob.substr(P.Offset, P.Size)});
  return true;
}

bool QVXKTAppendSmallPostingBlob(const uint32_t* Ids, size_t Count, std::string& Out) {
  // One array container: ids of one 65536, few enough, with more runs than
  // half their count (so that a run container, 2 + 4 bytes a run against
  // 2 + 2 an id, is larger).
  if (Count == 0 || Count > 64 || Ids[0] >> 16 != Ids[Count - 1] >> 16) return false;
  size_t Runs = 1;
  for (size_t I = 1; I < Count; ++I) Runs += Ids[I] != Ids[I - 1] + 1;
  if (Runs * 2 <= Count) return false;
  // The portable form, little-endian: the cookie of a bitmap without run
  // containers, one container, its key and count less one, its offset,
  // then its values.
  auto Put16 = [&](uint32_t V) {
    Out += static_cast<char>(V & 0xFF);
    Out += static_cast<char>(V >> 8 & 0xFF);
  };
  auto Put32 = [&](uint32_t V) {
    Put16(V & 0xFFFF);
    Put16(V >> 16);
  };
  Put32(12346);
  Put32(1);
  Put16(Ids[0] >> 16);
  Put16(static_cast<uint32_t>(Count - 1));
  Put32(16);
  for (size_t I = 0; I < Count; ++I) Put16(Ids[I] & 0xFFFF);
  return true;
}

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

// Ids (distinct: each shard's, of files of their own) in increasing order.
// The shards take their files in turn, so that their runs interleave all
// along: a sort of many ids costs more than setting each one's bit over
// their range and reading the bits back.
void InOrder(std::vector<uint32_t>& Ids, std::vector<uint64_t>& Bits) {
  const auto [Low, High] = std::minmax_element(Ids.begin(), Ids.end());
  const uint32_t From = *Low;
  const size_t Words = (*High - From) / 64 + 1;
  if (Ids.size() < 64 || Ids.size() * 8 < Words) {
    std::sort(Ids.begin(), Ids.end());
    return;
  }
  Bits.assign(Words, 0);
  for (const uint32_t Id : Ids) Bits[(Id - From) >> 6] |= uint64_t(1) << ((Id - From) & 63);
  size_t N = 0;
  for (size_t W = 0; W < Words; ++W)
    for (uint64_t Word = Bits[W]; Word != 0; Word &= Word - 1)
      Ids[N++] = From + static_cast<uint32_t>(W * 64 + static_cast<size_t>(__builtin_ctzll(Word)));
}

}  // namespace

void TQVXKTPostingsBuilder::TShard::Grow() {
  std::vector<TList> Lists(std::max<size_t>(FLists.size() * 2, 1 << 12));
  const size_t Mask = Lists.size() - 1;
  for (TList& L : FLists) {
    if (L.Gram == NoGram) continue;
    size_t At = SlotOf(L.Gram, Mask);
    while (Lists[At].Gram != NoGram) At = (At + 1) & Mask;
    Lists[At] = L;
  }
  FLists = std::move(Lists);
}

TQVXKTPostingsBuilder::TShard::TList& TQVXKTPostingsBuilder::TShard::ListOf(uint32_t Gram) {
  for (;;) {
    const size_t Mask = FLists.size() - 1;
    size_t At = SlotOf(Gram, Mask);
    for (; FLists[At].Gram != NoGram; At = (At + 1) & Mask)
      if (FLists[At].Gram == Gram) return FLists[At];
    // Filled to three quarters at most: the table is most of a shard's
    // memory besides the ids themselves.
    if ((FCount + 1) * 4 > FLists.size() * 3) {
      Grow();
      continue;
    }
    FLists[At].Gram = Gram;
    ++FCount;
    return FLists[At];
  }
}

uint8_t* TQVXKTPostingsBuilder::TShard::Take(size_t Bytes) {
  if (Bytes > FFreeBytes) {
    FSlabs.push_back(std::unique_ptr<uint8_t[]>(new uint8_t[SlabBytes]));
    FFree = FSlabs.back().get();
    FFreeBytes = SlabBytes;
  }
  uint8_t* At = FFree;
  FFree += Bytes;
  FFreeBytes -= Bytes;
  return At;
}

inline void TQVXKTPostingsBuilder::TShard::Put(TList& L, uint8_t Byte) {
  if (L.Left == 0) {
    const uint32_t Level = L.Head == nullptr ? 0 : L.Level + 1;
    uint8_t* Block = Take(BlockBytes(Level) + sizeof(uint8_t*));
    if (L.Head == nullptr)
      L.Head = Block;
    else
      std::memcpy(L.Tail, &Block, sizeof Block);  // the full block's last bytes
    L.Tail = Block;
    L.Left = BlockBytes(Level);
    L.Level = Level;
  }
  *L.Tail++ = Byte;
  --L.Left;
}

void TQVXKTPostingsBuilder::TShard::Add(uint32_t Id, const std::vector<uint32_t>& Grams) {
  FAny = true;
  if (FLists.empty()) Grow();
  // The memory is asked for the slot of a gram well ahead: the lookups are
  // what a shard's time goes to.
  constexpr size_t Ahead = 16;
  for (size_t K = 0; K < Grams.size(); ++K) {
    if (K + Ahead < Grams.size()) __builtin_prefetch(&FLists[SlotOf(Grams[K + Ahead], FLists.size() - 1)]);
    TList& L = ListOf(Grams[K]);
    if (L.Head != nullptr && Id <= L.Last) throw std::logic_error("a shard's ids must grow");
    for (uint32_t V = Id - L.Last;; V >>= 7) {
      if (V < 0x80) {
        Put(L, static_cast<uint8_t>(V));
        break;
      }
      Put(L, static_cast<uint8_t>(V | 0x80));
    }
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
  return std::none_of(FShards.begin(), FShards.end(), [](const auto& S) { return S->FAny && S->FCount > 0; });
}

void TQVXKTPostingsBuilder::AppendIds(const TShard::TList& L, std::vector<uint32_t>& Out) {
  // Block by block; the block of Tail is the last, a varint may run on
  // from one block into the next.
  const auto End = reinterpret_cast<uintptr_t>(L.Tail);
  const uint8_t* Block = L.Head;
  uint32_t Id = 0, Delta = 0;
  int Shift = 0;
  for (uint32_t Level = 0; Block != nullptr; ++Level) {
    const uint8_t* Stop = Block + TShard::BlockBytes(Level);
    const bool Last = End >= reinterpret_cast<uintptr_t>(Block) && End <= reinterpret_cast<uintptr_t>(Stop);
    if (Last) Stop = L.Tail;
    for (const uint8_t* At = Block; At != Stop; ++At) {
      Delta |= uint32_t(*At & 0x7F) << Shift;
      Shift += 7;
      if (*At < 0x80) {
        Id += Delta;
        Out.push_back(Id);
        Delta = 0;
        Shift = 0;
      }
    }
    if (Last) break;
    std::memcpy(&Block, Stop, sizeof Block);
  }
}

void TQVXKTPostingsBuilder::Finish(int Threads, const std::function<void(const TQVXKTPostingBucket&)>& Write) {
  std::lock_guard Guard(FLock);
  const size_t Shards = FShards.size();
  // Each shard's lists by partition (positions in its FLists), shard by
  // shard on as many threads: a pass over every table is no small part of
  // the finish.
  std::vector<std::vector<std::vector<uint32_t>>> ByPartition(Shards);
  {
    std::atomic<size_t> NextShard{0};
    auto Divide = [&] {
      for (size_t S; (S = NextShard++) < Shards;) {
        ByPartition[S].resize(PartitionCount);
        const std::vector<TShard::TList>& Lists = FShards[S]->FLists;
        for (size_t I = 0; I < Lists.size(); ++I)
          if (Lists[I].Gram != TShard::NoGram)
            ByPartition[S][PartitionOf(Lists[I].Gram)].push_back(static_cast<uint32_t>(I));
      }
    };
    std::vector<std::thread> Dividers;
    try {
      for (int T = 1; T < std::min<int>(std::max(Threads, 1), static_cast<int>(Shards)); ++T)
        Dividers.emplace_back(Divide);
    } catch (const std::system_error&) {
      // Fewer threads: the rest is this one's.
    }
    Divide();
    for (std::thread& T : Dividers) T.join();
  }
  // The threads make the partitions, taken in order; this thread writes
  // each as soon as it and those before it are made.
  std::vector<std::vector<TQVXKTPostingBucket>> Parts(PartitionCount);
  std::vector<uint8_t> Made(PartitionCount, 0);
  std::mutex Lock;
  std::condition_variable Done;
  std::atomic<size_t> Next{0};
  std::atomic<bool> Stop{false};
  auto Make = [&](size_t P) {
    // Gram by gram: every shard's lists of the partition, sorted by gram.
    std::vector<std::pair<uint32_t, const TShard::TList*>> Lists;
    for (size_t S = 0; S < Shards; ++S)
      for (const uint32_t I : ByPartition[S][P]) {
        const TShard::TList& L = FShards[S]->FLists[I];
        Lists.emplace_back(L.Gram, &L);
      }
    std::sort(Lists.begin(), Lists.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<TQVXKTPostingBucket> Out;
    // The bucket being made: its grams' last bytes, their postings' sizes
    // and the postings themselves, one after another.
    uint32_t Number = 0;
    std::vector<uint8_t> Lows;
    std::vector<uint32_t> Sizes;
    std::string Data;
    auto EndBucket = [&] {
      if (!Lows.empty()) Out.push_back(LayBucket(Number, Lows.data(), Sizes.data(), Lows.size(), Data));
      Lows.clear();
      Sizes.clear();
      Data.clear();
    };
    std::vector<uint32_t> Ids;
    std::vector<uint64_t> Bits;
    for (size_t I = 0; I < Lists.size();) {
      const uint32_t Gram = Lists[I].first;
      // Every shard's ids at once, in order: CRoaring adds growing ids at
      // a container's end, where ids of one shard after another's would be
      // inserted in the middle of its arrays.
      Ids.clear();
      bool Sorted = true;
      for (; I < Lists.size() && Lists[I].first == Gram; ++I) {
        // Each list lies wherever its shard put it: its first block is
        // asked for while the lists before it are read.
        if (I + 8 < Lists.size()) __builtin_prefetch(Lists[I + 8].second->Head);
        if (I + 16 < Lists.size()) __builtin_prefetch(Lists[I + 16].second);
        const size_t From = Ids.size();
        AppendIds(*Lists[I].second, Ids);
        if (From > 0 && Ids.size() > From && Ids[From] < Ids[From - 1]) Sorted = false;
      }
      if (!Sorted) InOrder(Ids, Bits);
      if (QVXKTBucketOf(Gram) != Number) {
        EndBucket();
        Number = QVXKTBucketOf(Gram);
      }
      const size_t Before = Data.size();
      // Most grams are in a few files: their bitmap is written here, the
      // rest by CRoaring.
      if (!QVXKTAppendSmallPostingBlob(Ids.data(), Ids.size(), Data)) {
        TQVXKTIdSet Bitmap;
        roaring_bitmap_add_many(Bitmap.Bitmap(), Ids.size(), Ids.data());
        Data += QVXKTPostingBlob(Bitmap.Bitmap());
      }
      Lows.push_back(static_cast<uint8_t>(Gram & 0xFF));
      Sizes.push_back(static_cast<uint32_t>(Data.size() - Before));
    }
    EndBucket();
    return Out;
  };
  auto Work = [&] {
    for (size_t P; !Stop && (P = Next++) < PartitionCount;) {
      std::vector<TQVXKTPostingBucket> Out = Make(P);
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
      std::vector<TQVXKTPostingBucket> Part;
      if (Pool.empty()) {
        Next = PartitionCount;
        Part = Make(P);
      } else {
        std::unique_lock G(Lock);
        Done.wait(G, [&] { return Made[P] != 0; });
        Part = std::move(Parts[P]);
      }
      for (const TQVXKTPostingBucket& Bucket : Part) Write(Bucket);
    }
  } catch (...) {
    Join();
    FShards.clear();
    throw;
  }
  Join();
  FShards.clear();
}

std::vector<TQVXKTPostingBucket> TQVXKTPostingsBuilder::Finish(int Threads) {
  std::vector<TQVXKTPostingBucket> All;
  Finish(Threads, [&](const TQVXKTPostingBucket& B) { All.push_back(B); });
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
