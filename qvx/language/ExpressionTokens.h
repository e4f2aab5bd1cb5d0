// The tokens of a search expression with their places in its text: what the
// scanner (QVXREFINELEX.h) hands the parser, for code that reasons about
// what was typed rather than what it compiles to (a message that says what
// was expected, a warning about a word read another way than before).
//
// QVXKTHyphenatedWords names the words whose reading changed when a hyphen
// between two letters became part of the word: each was once read as the
// words beside its hyphens joined by the operator (read-only was
// read - only, read AND NOT only). An expression kept from before that, such
// as a saved search, may mean something else now, and its reader says so;
// QVXKTQuoteHyphenatedWords writes text that reads alike under both.
//
// QVXKTEscapingPhrases does the same for the phrases whose reading changed
// when a backslash inside a phrase came to escape the next *, ?, quote mark
// or backslash: before, every backslash was itself (and a phrase ended at
// its next mark, so a phrase ending in a backslash reads otherwise now, or
// not at all).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <qvx/platform/TextModel.h>

namespace qvx {

struct TQVXKTExpressionToken {
  int32_t Code = 0;   // as QVXREFINETokens.h: 0 the end, a character, a keyword, word, phrase or error
  size_t Offset = 0;  // its first byte in the text; the end's is the text's length
  size_t Length = 0;  // bytes, quotes included; 0 for the end
  std::string Text;   // a word's or a phrase's text, else empty
};

// Every token of Text under Kind, the last one the end (or the error token
// when the scanner refuses a token, with nothing after it).
std::vector<TQVXKTExpressionToken> QVXKTExpressionTokens(const std::string& Text,
                                                         TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);

// The words of Text (not phrases) that hold a hyphen, in order.
std::vector<std::string> QVXKTHyphenatedWords(const std::string& Text, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);

// Text with each of those words written as a phrase (QVXKTQuoteTerm), which
// reads as the same one term under either reading: for text to be kept, so
// that whoever reads it back finds no word to warn about. A word no phrase
// can hold (longer than a phrase may be) stays as it is.
std::string QVXKTQuoteHyphenatedWords(const std::string& Text, TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);

// A phrase of Text, as written, in which a backslash escapes something,
// and what it meant before escapes: its text with every backslash its own,
// written (QVXKTQuoteTerm) as it must be now to mean that; empty where no
// phrase can (a term too long) or where the phrase escapes its own mark,
// which ended it before.
struct TQVXKTEscapingPhrase {
  std::string Written;
  std::string Before;
};

// The phrases of Text, in order, in which a backslash stands before one of
// the characters it escapes.
std::vector<TQVXKTEscapingPhrase> QVXKTEscapingPhrases(const std::string& Text,
                                                       TQVXKTTextKind Kind = TQVXKTTextKind::Utf8);

}  // namespace qvx
