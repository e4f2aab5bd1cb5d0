// The trigrams a regular expression needs: the tree (TrigramQuery.h) that
// the text of every file holding a match of an RE2 pattern satisfies, so
// that the index lets through each such file and, where the pattern has
// literals, few others.
//
// The pattern is read as RE2 reads it (its default syntax, UTF-8), by a
// small reader of our own: RE2 parses into a tree it keeps to itself, and
// its prefilter hands out only its literals, not how they combine. Each
// part of the pattern gives either the exact set of strings it matches,
// while that set is small, or what every match of it must begin with, end
// with and contain; a sequence joins them (the end of one with the
// beginning of the next makes trigrams of its own), an alternation takes
// either. The strings are folded as the index folds text, so match case
// or not, the tree asks only what the folded text holds.
//
// The tree never rules out a text with a match; it is as selective as the
// literals allow:
//
// - a literal run needs its trigrams; a choice of a few characters (a
//   class such as [mz], a small alternation, an optional part) needs one
//   of the few ways it can be spelled, with the trigrams they share taken
//   out in front;
// - a part repeated with a minimum needs what that many copies in a row
//   need (x+ what one x needs, (ab){2,} ABA and BAB; at most 16 copies are
//   looked at), a part that may be absent (x*, x?, x{0,n}) nothing but
//   what its absence leaves; anchors and word boundaries match the empty
//   string; \Q...\E is its characters;
// - any character (., \w, \D, \W, \S, \p{..}, \C, a negated or large class,
//   one naming a POSIX class) bounds nothing at its place, and a choice of
//   more than 256 ways nothing at all; a pattern the reader does not know
//   in full (an octal escape, a back-reference, an escape it has not seen)
//   or cannot read, as one RE2 would reject, bounds nothing (True), and the
//   regular expression's own compile reports the latter.
//
// Text models: under Simple folding every character RE2 takes as the same
// letter case-insensitively (the orbits of Unicode's simple case folding)
// folds to one string, so the case option changes nothing here. Under
// Ascii folding a case-insensitive letter needs one of its variants' bytes
// ("k" either K or the Kelvin sign's three bytes), and any character
// beyond ASCII that a byte-wise matcher might read otherwise than its
// UTF-8 bytes (one written as an escape or inside a class, or a
// case-insensitive one) bounds nothing.
#pragma once

#include <string>

#include <qvx/index/internal/TrigramQuery.h>

namespace qvx {

// The tree for Pattern, an RE2 pattern matched case-insensitively unless
// MatchCase, for an index folded as Folding says.
TQVXKTTrigramQuery QVXKTRegexTrigramQuery(const std::string& Pattern, bool MatchCase,
                                          TQVXKTIndexFolding Folding = TQVXKTIndexFolding::Simple);

}  // namespace qvx
