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

// Folded bytes (a..z folded once more as A..Z) mapped to the index's
// characters, appended to Out.
void QVXKTAppendIndexCharacters(std::string_view Bytes, std::string& Out);

// The document of a file the index cannot read as its search does
// (IndexText.h): one token (U+0101 three times, which no folded byte maps
// to) that every query of the store also accepts (IndexStore.h), so that
// the file stays a candidate of every search while its identity, and so
// the refresh's knowing it unchanged, is kept like any other file's.
inline constexpr std::string_view QVXKTAnyQueryDocument = "\xC4\x81\xC4\x81\xC4\x81";

// Builds index documents; one per thread, since it keeps a 2 MiB table of
// the trigrams seen.
class TQVXKTTrigramDocumentBuilder {
public:
  TQVXKTTrigramDocumentBuilder();
  // The document of Bytes folded as Folding says, appended to Out.
  void Build(std::string_view Bytes, std::string& Out, TQVXKTIndexFolding Folding = TQVXKTIndexFolding::Simple);

private:
  void Take(uint32_t& Window, size_t& Count, uint8_t Byte);

  std::vector<uint64_t> FSeen;  // a bit per trigram, cleared after each document
  std::vector<uint32_t> FList;
};

// The distinct trigrams of Text folded as Folding says: plainly, for the
// tests, by QVXKTIndexFoldText.
std::unordered_set<std::string> QVXKTTextTrigrams(std::string_view Text,
                                                  TQVXKTIndexFolding Folding = TQVXKTIndexFolding::Simple);

// Whether a text with the trigram set Trigrams (QVXKTTextTrigrams) satisfies
// Query.
bool QVXKTTrigramQueryHolds(const TQVXKTTrigramQuery& Query, const std::unordered_set<std::string>& Trigrams);

}  // namespace qvx
