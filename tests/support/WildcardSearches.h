// The executor's loop of wildcard searches over one text, as the tests and
// the fuzzer run it against the reference: from an offset, then again from
// where each hit left the stream, at least one byte on; every search's
// result, matched text and stream position afterwards, in one text kind.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/internal/WildcardMatcher.h>
#include <qvx/platform/Stream.h>

#include "engine/EngineTestSupport.h"
#include "support/WildcardReference.h"

namespace qvx::testing {

struct TWildcardStep {
  int64_t Result;
  std::string Found;
  int64_t Position;
  bool operator==(const TWildcardStep&) const = default;
};

// The block size of the small-block searches: 16 bytes, so that matches
// straddle block edges all the time.
inline constexpr int32_t WildcardSmallBlockBits = 4;

// Memory: a memory stream; Bytes: a stream read through its Read calls;
// Trickle: one that hands out ReadSize bytes a read; SmallBlocks: Bytes in
// blocks of 16 bytes; Reference: the recursive reference on Bytes.
enum class TWildcardEngine { Memory, Bytes, Trickle, SmallBlocks, Reference };

inline std::vector<TWildcardStep> WildcardSearches(TWildcardEngine Engine, const std::string& Template,
                                                   const std::string& Text, int64_t From, bool WholeWords,
                                                   bool MatchCase, TQVXKTTextKind Kind, int64_t ReadSize = 1) {
  TMemoryStream Memory(Text);
  TByteStream Bytes(Text);
  TTrickleStream Trickle(Text, ReadSize);
  TStream& Stream = Engine == TWildcardEngine::Memory    ? static_cast<TStream&>(Memory)
                    : Engine == TWildcardEngine::Trickle ? static_cast<TStream&>(Trickle)
                                                         : Bytes;
  TQVXWildcardProcessor P;
  P.SetMatchCase(MatchCase);
  P.SetTextKind(Kind);
  Stream.SetPosition(From);
  std::vector<TWildcardStep> Steps;
  for (int Guard = 0; Guard <= static_cast<int>(Text.size()) + 2; ++Guard) {
    std::string Found;
    int64_t R;
    if (Engine == TWildcardEngine::Reference)
      R = QVXKTWildcardReferenceFind(Template, Stream, Found, WholeWords, MatchCase, Kind);
    else if (Engine == TWildcardEngine::SmallBlocks && !Template.empty())
      R = QVXKTWildcardFind(TQVXWildcardProcessor::Tokenize(Template, WholeWords), Stream, Found, WholeWords, MatchCase,
                            Kind, WildcardSmallBlockBits);
    else
      R = P.FindWildcard(Template, Stream, Found, WholeWords);
    Steps.push_back({R, Found, Stream.Position()});
    if (R < 0 || Template.empty()) break;
    Stream.SetPosition(std::max<int64_t>(R + 1, Stream.Position()));
  }
  return Steps;
}

}  // namespace qvx::testing
