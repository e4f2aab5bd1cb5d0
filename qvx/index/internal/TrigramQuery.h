// The trigram prefilter of a compiled search: which three-byte runs a file
// must contain to have any chance of satisfying the search code (postfix,
// runtime/Segment.h), as a small tree that the index's postings answer
// (Postings.h).
//
// The tree is conservative, never ruling out what the search would find:
//
// - a term of three or more bytes needs each of its trigrams (a literal
//   term's * and ? among its bytes); a wildcard
//   term (language/WildcardTerm.h) those of its literal runs (the bytes
//   between its * and ?); a shorter term, or a wildcard term without a run
//   of three, bounds nothing;
// - AND and NEAR need both sides, OR either; NOT bounds nothing (a file
//   without a term satisfies it), and neither does the empty code;
// - the whole-word option is not looked at (a whole-word hit is a hit).
//
// Text is folded before its trigrams are taken, as the index was made to
// fold it (TQVXKTIndexFolding, recorded in its file): the terms of the code
// and the files' texts alike.
//
// - Ascii, for the single-byte text models: each byte alone, a..z as A..Z
//   and every other byte as itself. The engine's content test there
//   compares its terms (upper-cased, with match case off) with the text's
//   bytes exactly except that a..z in the text may count as A..Z, so two
//   bytes it takes as equal are always equal folded. Bytes from 128 up are
//   not folded: the text's are not upper-cased by the test either, so an
//   upper-cased term's national letter only ever meets itself.
// - Simple, for UTF-8: each character by Unicode's simple case folding
//   (platform/CaseFold.h), invalid bytes as themselves, then each byte as
//   Ascii folds it (which, with no A..Z left, changes nothing but the
//   spelling). Under UTF-8 a hit begins and ends at characters' edges and
//   compares character by character under that folding (or exactly, which
//   implies it), and a strict decoding of the span of a hit reads the same
//   characters as the decoding of the whole text does there, so the folded
//   term is a run of the folded text and its trigrams are among the text's.
//
// Either way a folded index answers for match-case searches and
// case-insensitive ones alike; but the one folding is no bound for the
// other's searches (an Ascii index knows nothing of "Ä" for "ä", a Simple
// one folds within characters a single-byte hit may cut), so an index
// answers only for the text kind its folding is for.
//
// For the index, a trigram is the integer of its three folded bytes, the
// first the highest (QVXKTGramOf): 24 bits, NUL a byte like any other. A
// file's grams are the set of its folded trigrams, each once
// (TQVXKTTrigramDocumentBuilder), which the postings (Postings.h) file under
// the file's id.
//
// QVXKTTrigramQueryHolds is the plain evaluation of a tree over the set of a
// text's trigrams (QVXKTTextTrigrams), the reference the postings'
// evaluation and the builder's grams are checked against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <qvx/platform/TextModel.h>
#include <qvx/runtime/Segment.h>

namespace qvx {

struct TQVXKTTrigramQuery {
  enum class TKind : uint8_t {
    True,      // anything may hold it
    Trigrams,  // every one of Trigrams is needed
    And,       // every child is needed
    Or,        // some child is
  };
  TKind Kind = TKind::True;
  std::vector<std::string> Trigrams;  // folded, three bytes each, distinct, sorted
  std::vector<TQVXKTTrigramQuery> Children;

  bool operator==(const TQVXKTTrigramQuery&) const = default;
};

// The node that needs every one of Trigrams (folded, three bytes each, in
// any order, repeats allowed): sorted and made distinct; True for none.
TQVXKTTrigramQuery QVXKTTrigramsNeeded(std::vector<std::string> Trigrams);

// How an index folds text before it takes trigrams (see above).
enum class TQVXKTIndexFolding : uint8_t { Ascii, Simple };

// The folding whose index answers for searches of text kind Kind.
constexpr TQVXKTIndexFolding QVXKTIndexFoldingFor(TQVXKTTextKind Kind) {
  return Kind == TQVXKTTextKind::Utf8 ? TQVXKTIndexFolding::Simple : TQVXKTIndexFolding::Ascii;
}

// The byte folded: a..z as A..Z.
constexpr uint8_t QVXKTIndexFold(uint8_t B) { return B >= 'a' && B <= 'z' ? static_cast<uint8_t>(B - 32) : B; }

// Text folded as Folding says, byte by byte as the trigrams take it.
std::string QVXKTIndexFoldText(std::string_view Text, TQVXKTIndexFolding Folding);

// The tree for Code, folded as Folding says; True for code that bounds
// nothing. Code that is not well formed raises ECodeError
// (runtime/CodeFold.h).
TQVXKTTrigramQuery QVXKTTrigramQueryOf(const TSegment& Code, TQVXKTIndexFolding Folding = TQVXKTIndexFolding::Simple);

// The gram of a folded trigram (three bytes).
constexpr uint32_t QVXKTGramOf(std::string_view Trigram) {
  return uint32_t(uint8_t(Trigram[0])) << 16 | uint32_t(uint8_t(Trigram[1])) << 8 | uint8_t(Trigram[2]);
}

// Takes a file's grams; one per thread, since it keeps a 2 MiB table of
// the trigrams seen. Its one loop over a file's bytes takes eight at a time
// while they are ASCII (any bytes, for Ascii), folding by a table and
// keeping a gram unless its bit is set, without a branch; only a character
// beyond ASCII under Simple is decoded and folded by
// QVXKTFoldChar.
class TQVXKTTrigramDocumentBuilder {
public:
  TQVXKTTrigramDocumentBuilder();
  // The grams of Bytes folded as Folding says, each once, in the order they
  // first occur (Grams is cleared first).
  void Build(std::string_view Bytes, std::vector<uint32_t>& Grams,
             TQVXKTIndexFolding Folding = TQVXKTIndexFolding::Simple);

private:
  void Take(uint32_t& Window, size_t& Count, uint8_t Byte);

  std::vector<uint64_t> FSeen;   // a bit per trigram, cleared after each file
  std::vector<uint32_t> FGrams;  // the file's grams so far: the first FFound
  size_t FFound = 0;
};

// The distinct trigrams of Text folded as Folding says: plainly, for the
// tests, by QVXKTIndexFoldText.
std::unordered_set<std::string> QVXKTTextTrigrams(std::string_view Text,
                                                  TQVXKTIndexFolding Folding = TQVXKTIndexFolding::Simple);

// Whether a text with the trigram set Trigrams (QVXKTTextTrigrams) satisfies
// Query.
bool QVXKTTrigramQueryHolds(const TQVXKTTrigramQuery& Query, const std::unordered_set<std::string>& Trigrams);

}  // namespace qvx
