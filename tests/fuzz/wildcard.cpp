// The wildcard matcher and the stream search against the definitions they
// must follow (tests/support/WildcardReference.h, StreamSearchReference.h).
//
// Input: one byte of options (bit 0 whole words, bit 1 match case, bit 2
// across words for the stream search, bit 3 single-byte text rather than
// UTF-8; the upper bits choose the offset the searches start from), then
// the template, a NUL, and the text. The
// template is cut to 12 bytes with at most 4 '*' and the text to 200 bytes,
// since the reference matcher is exponential in the '*'s.
//
// Promised: FindWildcard over a memory stream, over a stream that is no
// memory stream, over one that hands out a few bytes per read, and in
// blocks of 16 bytes gives the reference's result,
// matched text and stream position after every search of the executor's
// loop (from the start offset, then from where each hit left the stream,
// at least one byte on), and in UTF-8 text no match begins or ends inside
// a character. QVXKTFindInStream over memory and block-wise in
// small blocks over a stream that hands out a few bytes per read gives the
// reference's result and stream position, for the same template as a term.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/engine/internal/WildcardMatcher.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Utf8.h>

#include "FuzzSupport.h"
#include "engine/EngineTestSupport.h"
#include "support/StreamSearchReference.h"
#include "support/WildcardReference.h"
#include "support/WildcardSearches.h"

using namespace qvx;
using qvx::fuzz::Require;
using qvx::testing::TByteStream;
using qvx::testing::TTrickleStream;
using qvx::testing::TWildcardEngine;
using qvx::testing::TWildcardStep;
using qvx::testing::WildcardSearches;

namespace {

struct TFound {
  int64_t Result;
  int64_t Position;
  bool operator==(const TFound&) const = default;
};

template <class Search>
TFound Find(TStream& Stream, int64_t From, Search&& S) {
  Stream.SetPosition(From);
  const int64_t R = S(Stream);
  return {R, Stream.Position()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qvx::fuzz::TInput In(Data, Size);
  const uint8_t Options = In.Byte();
  std::string Template = In.Part('\0').substr(0, 12);
  const std::string Text = In.Rest().substr(0, 200);
  int Stars = 0;
  for (char& C : Template)
    if (C == '*' && ++Stars > 4) C = 'A';
  const bool WholeWords = (Options & 1) != 0, MatchCase = (Options & 2) != 0, Across = (Options & 4) != 0;
  const TQVXKTTextKind Kind = (Options & 8) != 0 ? TQVXKTTextKind::SingleByte : TQVXKTTextKind::Utf8;
  const int64_t From = static_cast<int64_t>(Options >> 4) % static_cast<int64_t>(Text.size() + 2);
  const std::string How =
      " (template '" + Template + "', from " + std::to_string(From) + ", options " + std::to_string(Options & 15) + ")";

  using E = TWildcardEngine;
  const std::vector<TWildcardStep> Ref =
      WildcardSearches(E::Reference, Template, Text, From, WholeWords, MatchCase, Kind);
  Require(WildcardSearches(E::Memory, Template, Text, From, WholeWords, MatchCase, Kind) == Ref,
          "the wildcard matcher on a memory stream differs from the reference" + How);
  Require(WildcardSearches(E::Bytes, Template, Text, From, WholeWords, MatchCase, Kind) == Ref,
          "the wildcard matcher on a byte stream differs from the reference" + How);
  Require(WildcardSearches(E::SmallBlocks, Template, Text, From, WholeWords, MatchCase, Kind) == Ref,
          "the wildcard matcher in 16-byte blocks differs from the reference" + How);
  const int64_t Block = 1 + static_cast<int64_t>(Size % 9), ReadSize = 1 + static_cast<int64_t>(Text.size() % 5);
  Require(WildcardSearches(E::Trickle, Template, Text, From, WholeWords, MatchCase, Kind, ReadSize) == Ref,
          "the wildcard matcher on a stream of " + std::to_string(ReadSize) + "-byte reads differs from the reference" +
              How);
  if (Kind == TQVXKTTextKind::Utf8) {
    const auto Boundary = [&](int64_t P) {
      return P >= static_cast<int64_t>(Text.size()) || QVXKTUtf8CharStart(Text, static_cast<size_t>(P)) == size_t(P);
    };
    for (const TWildcardStep& S : Ref)
      if (S.Result >= 0 && !Template.empty())
        Require(Boundary(S.Result) && Boundary(S.Result + static_cast<int64_t>(S.Found.size())),
                "a wildcard match begins or ends inside a character" + How);
  }

  TMemoryStream Memory(Text);
  TTrickleStream Trickle(Text, ReadSize), TrickleRef(Text, ReadSize);
  TByteStream Bytes(Text);
  const TFound Expected =
      Find(Bytes, From, [&](TStream& S) { return QVXKTFindInStreamReference(S, Template, MatchCase, Across); });
  Require(Find(Memory, From, [&](TStream& S) { return QVXKTFindInStream(S, Template, MatchCase, Across); }) == Expected,
          "the stream search in memory differs from the reference" + How);
  Require(Find(Trickle, From,
               [&](TStream& S) { return QVXKTFindInStreamBlockwise(S, Template, MatchCase, Across, Block); }) ==
              Find(TrickleRef, From,
                   [&](TStream& S) { return QVXKTFindInStreamReference(S, Template, MatchCase, Across); }),
          "the block-wise stream search differs from the reference" + How);
  return 0;
}
