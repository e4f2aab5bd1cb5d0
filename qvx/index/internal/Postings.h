// The index's postings: for each gram (a folded trigram as an integer,
// TrigramQuery.h), the ids of the files holding it, as a roaring bitmap
// (IdSet.h) stored in CRoaring's portable serialization. The store
// (IndexStore.h) keeps them in segments, one per refresh that adds files,
// and within a segment in buckets: the postings of the up to 256 grams that
// share their first two bytes (QVXKTBucketOf) in one row, so that a build
// writes some tens of thousands of rows rather than one per gram (the
// Linux sources: 1.6 million). This file makes a segment's postings
// (TQVXKTPostingsBuilder), lays out and reads back a bucket, reads a stored
// posting back and answers a trigram tree over one segment.
//
// A bucket's bytes: one byte N - 1 (it holds N grams, 1 to 256), the last
// byte of each of its grams (strictly increasing), the size of each
// posting (a varint, none zero), then the postings themselves, in that
// order and nothing after them.
//
// A file the index cannot read as its search does (IndexText.h) is in the
// posting of QVXKTAnyQueryGram, which is no trigram: every query accepts
// its files, so that such a file stays a candidate of every search while
// its identity, and so the refresh's knowing it unchanged, is kept like
// any other file's.
//
// Memory: while a refresh reads files, the builder holds the postings of
// every file read so far, a byte or two per (file, gram) pair, plus some
// 60 to 100 bytes per distinct gram of each reading thread (its slot in
// the thread's table and the first block of its list); the serialized form
// is handed out bucket by bucket as it is made (Finish), never held whole,
// and the lists go when it is done. A build of the Linux sources (78,600
// files, 1.5 GB; 189 MB of index) peaks at 340 MB resident on 4 reading
// threads, 420 MB on 8 and 560 MB on 15, all of it included.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <qvx/index/internal/IdSet.h>

namespace qvx {

struct TQVXKTTrigramQuery;

// Not a trigram (those are 24-bit): the posting every query accepts.
inline constexpr uint32_t QVXKTAnyQueryGram = uint32_t(1) << 24;

// One gram's posting, serialized.
struct TQVXKTPosting {
  uint32_t Gram = 0;
  std::string Ids;
};

// The bucket a gram's posting is kept in.
constexpr uint32_t QVXKTBucketOf(uint32_t Gram) { return Gram >> 8; }

// One bucket, laid out (the header).
struct TQVXKTPostingBucket {
  uint32_t Number = 0;  // QVXKTBucketOf its grams
  std::string Blob;
};

// A posting inside a bucket's bytes.
struct TQVXKTPostingView {
  uint32_t Gram = 0;
  std::string_view Ids;
};

// The bucket of Postings (one to 256, all of one bucket, in gram order).
TQVXKTPostingBucket QVXKTLayBucket(const std::vector<TQVXKTPosting>& Postings);
// The postings a stored bucket Number holds, in gram order (pointing into
// Blob); false when Blob is not laid out as a bucket is (then Out is
// cleared). Each posting's own bytes are checked only when it is read
// (QVXKTReadPostingBlob).
bool QVXKTReadBucket(std::string_view Blob, uint32_t Number, std::vector<TQVXKTPostingView>& Out);

// Where each posting of a stored bucket lies in it, from its first bytes
// alone (Head: at least QVXKTBucketHeadSize of them, or all of a shorter
// bucket), so that a query reads the postings it needs and not the
// bucket's others; false when the bucket, BlobSize bytes in all, is not
// laid out as one.
struct TQVXKTPostingPlace {
  uint32_t Gram = 0;
  size_t Offset = 0;
  size_t Size = 0;
};
constexpr size_t QVXKTBucketHeadSize = 1 + 256 + 256 * 5;
bool QVXKTReadBucketPlaces(std::string_view Head, size_t BlobSize, uint32_t Number,
                           std::vector<TQVXKTPostingPlace>& Out);

// Appends to Out the stored form of the bitmap of Ids (Count of them,
// increasing) that QVXKTPostingBlob would write, when they are a few of
// one 65536 that do not run on (one array container); false, and nothing
// appended, for any other.
bool QVXKTAppendSmallPostingBlob(const uint32_t* Ids, size_t Count, std::string& Out);
// Bitmap in the stored form (run containers where they are smaller).
std::string QVXKTPostingBlob(roaring_bitmap_s* Bitmap);
// The bitmap a stored posting holds, or nullptr when Blob is not one
// (damaged: wrong sizes, or bytes beyond it).
roaring_bitmap_s* QVXKTReadPostingBlob(std::string_view Blob);

// The postings of one segment as they are built. Each thread that reads
// files takes a shard of its own (NewShard) and adds its files there, with
// no lock at all: a shard keeps each gram's ids as varint deltas, which ids
// that only grow (each thread takes its files in the order of their ids)
// keep to a byte or two each. Finish gathers every shard's lists of a gram
// into one bitmap, partition by partition on as many threads.
class TQVXKTPostingsBuilder {
public:
  class TShard {
  public:
    // Files Id under each of Grams (distinct, any order; QVXKTAnyQueryGram
    // allowed). Id must be larger than every id added to this shard before.
    void Add(uint32_t Id, const std::vector<uint32_t>& Grams);

  private:
    friend class TQVXKTPostingsBuilder;
    static constexpr uint32_t NoGram = ~uint32_t(0);
    // A gram's ids as varint deltas (the first from 0), in a chain of
    // blocks from the shard's slabs: the k-th block holds BlockBytes(k)
    // bytes, then the address of the next one.
    struct TList {
      uint32_t Gram = NoGram;  // NoGram: the slot is empty
      uint32_t Last = 0;       // the last id added
      uint8_t* Head = nullptr;
      uint8_t* Tail = nullptr;  // where the next byte goes
      uint32_t Left = 0;        // bytes left in the block of Tail
      uint32_t Level = 0;       // that block's k
    };
    static constexpr uint32_t BlockBytes(uint32_t Level) { return (uint32_t(16) << std::min<uint32_t>(Level, 5)) - 8; }
    static constexpr size_t SlabBytes = size_t(1) << 20;
    // Twice the slots (the first 4096).
    void Grow();
    TList& ListOf(uint32_t Gram);
    void Put(TList& L, uint8_t Byte);
    uint8_t* Take(size_t Bytes);

    // The lists themselves, by the gram's hash (open addressing): the one
    // place a lookup goes to, which Add asks the memory for well ahead.
    std::vector<TList> FLists;
    size_t FCount = 0;
    // The blocks: slabs given back only with the shard, so that neither
    // the reading threads nor the finish call malloc for a list.
    std::vector<std::unique_ptr<uint8_t[]>> FSlabs;
    uint8_t* FFree = nullptr;
    size_t FFreeBytes = 0;
    bool FAny = false;
  };

  TQVXKTPostingsBuilder();
  ~TQVXKTPostingsBuilder();
  TQVXKTPostingsBuilder(const TQVXKTPostingsBuilder&) = delete;
  TQVXKTPostingsBuilder& operator=(const TQVXKTPostingsBuilder&) = delete;

  // A new shard, the builder's, for one thread at a time (any thread may
  // ask for one).
  TShard& NewShard();
  // Whether any id was added.
  bool Empty() const;
  // Every posting, serialized and laid out in buckets on Threads threads
  // (at least one, besides the calling one), each bucket handed to Write on
  // the calling thread in the buckets' order as they are made, so that
  // writing them and making them overlap; the builder is empty after. An
  // exception of Write's stops the threads and comes out of Finish.
  void Finish(int Threads, const std::function<void(const TQVXKTPostingBucket&)>& Write);
  // Every bucket at once, in order.
  std::vector<TQVXKTPostingBucket> Finish(int Threads);

private:
  static constexpr int PartitionBits = 12;
  static constexpr uint32_t PartitionCount = (uint32_t(1) << PartitionBits) + 1;  // the last: QVXKTAnyQueryGram
  static uint32_t PartitionOf(uint32_t Gram) { return Gram >> (24 - PartitionBits); }
  // A partition's buckets are its own: each is laid out where it is made.
  static_assert(24 - PartitionBits >= 8);

  // The ids of L appended to Out.
  static void AppendIds(const TShard::TList& L, std::vector<uint32_t>& Out);

  mutable std::mutex FLock;
  std::vector<std::unique_ptr<TShard>> FShards;
};

// The ids of one segment whose files satisfy Query: Posting(Gram) is the
// segment's posting of Gram (nullptr: no file of it holds Gram), All every
// id of the segment (what a True node, which QVXKTTrigramQueryOf makes only
// as a whole tree, lets through). The posting of QVXKTAnyQueryGram is not
// added here: that is the caller's.
TQVXKTIdSet QVXKTEvaluatePostings(const TQVXKTTrigramQuery& Query,
                                  const std::function<const roaring_bitmap_s*(uint32_t Gram)>& Posting,
                                  const roaring_bitmap_s* All);

}  // namespace qvx
