// The trigram prefilter of a compiled search: which three-byte runs a file
// must contain to have any chance of satisfying the search code (postfix,
// runtime/Segment.h), as a small tree, and that tree as an FTS5 query.
//
// The tree is conservative, never ruling out what the search would find:
//
// - a term of three or more bytes needs each of its trigrams; a wildcard
//   term (language/WildcardTerm.h) those of its literal runs (the bytes
//   between its * and ?); a shorter term, or a wildcard term without a run
//   of three, bounds nothing;
// - AND and NEAR need both sides, OR either; NOT bounds nothing (a file
//   without a term satisfies it), and neither does the empty code;
// - the whole-word option is not looked at (a whole-word hit is a hit).
//
// Bytes are compared folded, a..z as A..Z and every other byte as itself,
// in the text and in the terms alike. The engine's content test compares
// its terms (upper-cased, with match case off) with the text's bytes exactly
// except that a..z in the text may count as A..Z, so two bytes it takes as
// equal are always equal folded: a folded index answers for match-case
// searches and case-insensitive ones alike.
//
// For the index, bytes are mapped one to one onto characters, so that any
// file, valid UTF-8 or not, is indexed whole: byte b (after folding)
// becomes the character U+00bb written in UTF-8, except NUL, which becomes
// U+0100, so that no index text holds a NUL.
//
// A file's index document is the set of its folded trigrams, each once, in
// the order they first occur, each as its three index characters: what the
// index's tokenizer (IndexStore.h) cuts into tokens three characters at a
// time. Indexing the set instead of the text gives the index the same
// tokens for a tenth of the work.
//
// QVXKTTrigramQueryHolds is the plain evaluation of a tree over the set of a
// text's trigrams (QVXKTTextTrigrams), the reference the FTS5 form and the
// documents are checked against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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

// The byte folded: a..z as A..Z.
constexpr uint8_t QVXKTIndexFold(uint8_t B) { return B >= 'a' && B <= 'z' ? static_cast<uint8_t>(B - 32) : B; }

// The tree for Code; True for code that bounds nothing. Code that is not
// well formed raises ECodeError (runtime/CodeFold.h).
TQVXKTTrigramQuery QVXKTTrigramQueryOf(const TSegment& Code);

// Bytes folded and mapped to the index's characters, appended to Out.
void QVXKTAppendIndexCharacters(std::string_view Bytes, std::string& Out);

// Builds index documents; one per thread, since it keeps a 2 MiB table of
// the trigrams seen.
class TQVXKTTrigramDocumentBuilder {
public:
  TQVXKTTrigramDocumentBuilder();
  // The document of Bytes, appended to Out.
  void Build(std::string_view Bytes, std::string& Out);

private:
  std::vector<uint64_t> FSeen;  // a bit per trigram, cleared after each document
  std::vector<uint32_t> FList;
};

// The distinct folded trigrams of Text.
std::unordered_set<std::string> QVXKTTextTrigrams(std::string_view Text);

// Whether a text with the trigram set Trigrams (QVXKTTextTrigrams) satisfies
// Query.
bool QVXKTTrigramQueryHolds(const TQVXKTTrigramQuery& Query, const std::unordered_set<std::string>& Trigrams);

}  // namespace qvx
