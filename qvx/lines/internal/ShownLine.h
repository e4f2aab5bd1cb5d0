// How much of a long line is shown, for both readers of lines
// (MatchingLines.h, LineScan.h): of a line's bytes, the MaxShown from a
// given offset, and in UTF-8 text no character cut at either end, where a
// character the bound would split is left out and an invalid byte is a
// character of its own. Reach is how many bytes past each end of what is
// shown the caller kept to tell the two apart (0 in single-byte text).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include <qvx/platform/Utf8.h>

namespace qvx::lines {

// The bytes a UTF-8 character may hold past its first.
inline constexpr int64_t Utf8Reach = 3;

// The offset in Bytes of the first character that begins at or after At:
// At itself unless At lies inside a valid sequence that begins before it.
inline size_t CharStartFrom(std::string_view Bytes, size_t At) {
  const size_t Start = QVXKTUtf8CharStart(Bytes, At);
  return Start == At ? At : Start + static_cast<size_t>(QVXKTDecodeUtf8(Bytes, Start).Length);
}

// Of All (a line's bytes from the offset At), what is shown of the
// MaxShown bytes from the offset From.
inline std::string_view ShownPart(std::string_view All, int64_t At, int64_t From, int64_t MaxShown, int64_t Reach) {
  const size_t Begin = std::min(All.size(), static_cast<size_t>(From - At));
  const size_t End = std::min(All.size(), Begin + static_cast<size_t>(MaxShown));
  if (Reach == 0) return All.substr(Begin, End - Begin);
  const size_t First = std::min(End, CharStartFrom(All, Begin));
  const size_t Last = std::max(First, End < All.size() ? QVXKTUtf8CharStart(All, End) : End);
  return All.substr(First, Last - First);
}

}  // namespace qvx::lines
