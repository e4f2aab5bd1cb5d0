// One compiled regular expression (RegexTerm.h says what a regex term
// means) and the search of a text for its matches, line by line in effect:
// no match returned ever holds a line feed.
//
// A matcher is compiled once and kept, per thread, for the search's life
// (QVXKTSharedRegex): a file search asks for one per file and term, and
// compiling costs more than searching a small file. RE2 is thread-safe but
// shares its DFA cache behind a lock, and PCRE2's match data is per
// caller; a matcher per thread keeps workers from waiting on each other.
//
// Where the library's folding and the engine's may differ: both fold by
// Unicode's simple case folding, RE2 and PCRE2 from the tables of their
// own Unicode version, the engine from ours; a character new in one
// version folds only where its tables know it. Under single-byte text RE2
// reads Latin-1 and folds its letters, where the engine's plain terms
// fold a..z only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <qvx/engine/RegexTerm.h>

namespace qvx {

class TQVXKTRegexMatcher {
public:
  // Raises ERegexError where Pattern does not compile.
  TQVXKTRegexMatcher(const std::string& Pattern, const TQVXKTRegexOptions& Options);
  ~TQVXKTRegexMatcher();
  TQVXKTRegexMatcher(const TQVXKTRegexMatcher&) = delete;
  TQVXKTRegexMatcher& operator=(const TQVXKTRegexMatcher&) = delete;

  // The leftmost match in Text at or after From: its offset and length, no
  // line feed in it. False when there is none. ^, $ and \b look at Text on
  // both sides of From. Raises ERegexError where PCRE2 hits its limit.
  bool Find(std::string_view Text, size_t From, size_t& Start, size_t& Length) const;

  // The compile error of Pattern, as QVXKTRegexError gives it.
  static std::string CompileError(const std::string& Pattern, const TQVXKTRegexOptions& Options);

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The matcher of Pattern under Options that this thread compiled last, or a
// new one; raises ERegexError where it does not compile.
std::shared_ptr<const TQVXKTRegexMatcher> QVXKTSharedRegex(const std::string& Pattern,
                                                           const TQVXKTRegexOptions& Options);

}  // namespace qvx
