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
// every file it has read, about the size they take in the file (CRoaring
// keeps 2 bytes per id of a sparse gram, 1 bit per id of a dense one), plus
// about 100 bytes per distinct gram (a map entry and a bitmap's header). The
// Linux sources (78,600 files, 1.5 GB) make about 1.6 million grams and
// about 260 MB of postings. Serialized, a partition's blobs replace its
// bitmaps as they are made, so the peak is not twice that.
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

// The postings of one segment as they are built: Add may be called from any
// number of threads at once; the grams are spread over partitions by their
// value, each with a lock of its own, so that threads seldom meet.
class TQVXKTPostingsBuilder {
public:
  TQVXKTPostingsBuilder();
  ~TQVXKTPostingsBuilder();
  TQVXKTPostingsBuilder(const TQVXKTPostingsBuilder&) = delete;
  TQVXKTPostingsBuilder& operator=(const TQVXKTPostingsBuilder&) = delete;

  // Files Id under each of Grams (distinct, any order; QVXKTAnyQueryGram
  // allowed).
  void Add(uint32_t Id, const std::vector<uint32_t>& Grams);
  // Whether any id was added.
  bool Empty() const;
  // Every posting, serialized on Threads threads (at least one), in gram
  // order; the builder is empty after.
  std::vector<TQVXKTPosting> Finish(int Threads);

private:
  struct TPartition;
  static constexpr int PartitionBits = 10;
  static constexpr uint32_t PartitionCount = (uint32_t(1) << PartitionBits) + 1;  // the last: QVXKTAnyQueryGram
  static uint32_t PartitionOf(uint32_t Gram) { return Gram >> (24 - PartitionBits); }

  std::unique_ptr<TPartition[]> FPartitions;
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
