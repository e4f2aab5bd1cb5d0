// The index's postings: for each gram (a folded trigram as an integer,
// TrigramQuery.h), the ids of the files holding it, as a roaring bitmap
// (IdSet.h) stored in CRoaring's portable serialization. The store
// (IndexStore.h) keeps them in segments, one per refresh that adds files;
// this file makes a segment's postings (TQVXKTPostingsBuilder), reads a
// stored one back and answers a trigram tree over one segment.
//
// A file the index cannot read as its search does (IndexText.h) is in the
// posting of QVXKTAnyQueryGram, which is no trigram: every query accepts
// its files, so that such a file stays a candidate of every search while
// its identity, and so the refresh's knowing it unchanged, is kept like
// any other file's.
//
// Memory: while a refresh reads files, the builder holds the postings of
// every file read so far, a byte or two per (file, gram) pair, plus some 50
// bytes per distinct gram of each reading thread; at the end each
// partition's lists are given back as its postings are serialized and
// written (Finish), so the serialized form is never held whole. A build of
// the Linux sources (78,600 files, 1.5 GB; 184 MB of index) peaks at 460 MB
// resident on 8 reading threads, 590 MB on 15, all of it included.
#pragma once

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
    struct TList {
      uint32_t Gram;
      uint32_t Last;      // the last id added
      std::string Bytes;  // the ids as varint deltas, the first from 0
    };
    TList& ListOf(uint32_t Gram);

    std::vector<uint32_t> FSlots;  // 1 + a position in FLists, by the gram's hash; 0 empty
    std::vector<TList> FLists;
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
  // Every posting, serialized on Threads threads (at least one, besides
  // the calling one), handed to Write on the calling thread in gram order
  // as they are made, so that writing them and making them overlap; the
  // builder is empty after. An exception of Write's stops the threads and
  // comes out of Finish.
  void Finish(int Threads, const std::function<void(const TQVXKTPosting&)>& Write);
  // Every posting at once, in gram order.
  std::vector<TQVXKTPosting> Finish(int Threads);

private:
  static constexpr int PartitionBits = 12;
  static constexpr uint32_t PartitionCount = (uint32_t(1) << PartitionBits) + 1;  // the last: QVXKTAnyQueryGram
  static uint32_t PartitionOf(uint32_t Gram) { return Gram >> (24 - PartitionBits); }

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
