// An arbitrary expression compiled and evaluated on an arbitrary text with
// arbitrary options, through TQVXRefine's string search and its stream
// search, which must agree.
//
// Input: one byte of options (bit 0 match case, bit 1 whole words, bit 2
// the single-byte model Latin-1 instead of UTF-8), two bytes of NEAR
// distance (signed, little-endian), one byte choosing the odd block size a
// trickling stream hands out, then the expression, a NUL, and the text.
//
// Promised: the string search and the stream search over a memory stream,
// over a stream that is no memory stream, and over one that hands out a few
// bytes per read give the same answer, the same detail (offsets and
// lengths) and the same kind of failure (a compile error leaves both; an
// evaluation error answers false and is named by LastSearchError). Under
// the single-byte model with match case off the string search sees the
// text up to its first NUL, upper-cased (a..z only in the C locale), so the
// stream gets that stretch, and a wildcard term's matched text may differ
// from the stream's in the case of a..z only; under UTF-8 both see the
// whole text as it stands. Every hit lies inside the text. Under UTF-8 a
// plain term's hits begin and end at character boundaries, and, without
// whole words, are those the stream search's definition finds one after
// another (tests/support/StreamSearchReference.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Utf8.h>

#include "FuzzSupport.h"
#include "engine/EngineTestSupport.h"
#include "support/StreamSearchReference.h"

using namespace qvx;
using qvx::fuzz::Require;

namespace {

struct TOutcome {
  std::optional<std::string> Thrown;  // the compile error, if one left the search
  bool Answer = false;
  bool Failed = false;  // LastSearchError is set
  TQVXRefineDetail Detail;
};

template <class Search>
TOutcome Run(TQVXRefine& R, Search&& S) {
  TOutcome O;
  try {
    O.Answer = S(O.Detail);
  } catch (const std::exception& E) {
    O.Thrown = E.what();
  }
  O.Failed = !R.LastSearchError().empty();
  return O;
}

std::string Upper(std::string S) {
  for (char& C : S) C = QVXKTUpperChar(C);
  return S;
}

void Compare(const TOutcome& Text, const TOutcome& Stream, bool FoldedCopy, const char* How) {
  const std::string Where = std::string(" (") + How + ")";
  Require(Text.Thrown.has_value() == Stream.Thrown.has_value(), "one search threw, the other did not" + Where);
  if (Text.Thrown) {
    Require(*Text.Thrown == *Stream.Thrown, "different compile errors" + Where);
    return;
  }
  Require(Text.Answer == Stream.Answer, "different answers" + Where);
  Require(Text.Failed == Stream.Failed, "one evaluation failed, the other did not" + Where);
  Require(Text.Detail.size() == Stream.Detail.size(), "different numbers of detail items" + Where);
  for (size_t I = 0; I < Text.Detail.size(); ++I) {
    const TQVXRefineDetailItem &A = Text.Detail[I], &B = Stream.Detail[I];
    Require(A.Term == B.Term, "different terms in the detail" + Where);
    Require(A.Positions.size() == B.Positions.size(), "different numbers of hits for " + A.Term + Where);
    for (size_t J = 0; J < A.Positions.size(); ++J) {
      Require(A.Positions[J].Position == B.Positions[J].Position, "different hit offsets for " + A.Term + Where);
      Require(A.Positions[J].Length == B.Positions[J].Length, "different hit lengths for " + A.Term + Where);
      const std::string& M = B.Positions[J].MatchText;
      Require(A.Positions[J].MatchText == (FoldedCopy ? Upper(M) : M), "different matched texts for " + A.Term + Where);
    }
  }
}

void RequireInside(const TOutcome& O, int64_t Size) {
  for (const TQVXRefineDetailItem& Item : O.Detail)
    for (const TQVXRefineDetailPositionItem& Hit : Item.Positions) {
      const int64_t End = Hit.Position + Hit.Length;
      Require(Hit.Position >= 0 && End <= Size && (Hit.MatchText.empty() || Hit.Position < Size),
              "hit at " + std::to_string(Hit.Position) + " outside a text of " + std::to_string(Size) + " bytes");
    }
}

bool BeginsCharacter(const std::string& Text, int64_t At) {
  return At >= static_cast<int64_t>(Text.size()) || QVXKTUtf8CharStart(Text, static_cast<size_t>(At)) == size_t(At);
}

// The plain terms' hits under UTF-8: on character boundaries, and without
// whole words the ones the definition finds, each from the byte after the
// last.
void RequireCharacterHits(const TOutcome& O, const std::string& Text, bool MatchCase, bool WholeWords) {
  if (O.Thrown || O.Failed) return;
  for (const TQVXRefineDetailItem& Item : O.Detail) {
    // A regex's hits are its library's matches, a single byte (\C) too.
    if (Item.Wildcard() || Item.Regex) continue;
    for (const TQVXRefineDetailPositionItem& Hit : Item.Positions)
      Require(BeginsCharacter(Text, Hit.Position) && BeginsCharacter(Text, Hit.Position + Hit.Length),
              "a hit of " + Item.Term + " splits a character at " + std::to_string(Hit.Position));
    if (WholeWords || Text.size() > 4096) continue;
    qvx::testing::TByteStream Stream(Text);
    size_t J = 0;
    int64_t Length = 0;
    for (int64_t R = QVXKTFindInStreamReference(Stream, Item.Term, MatchCase, true, TQVXKTTextKind::Utf8, &Length);
         R >= 0; ++J) {
      Require(J < Item.Positions.size() && Item.Positions[J].Position == R && Item.Positions[J].Length == Length,
              "the hits of " + Item.Term + " are not those of the definition");
      Stream.SetPosition(R + 1);
      R = QVXKTFindInStreamReference(Stream, Item.Term, MatchCase, true, TQVXKTTextKind::Utf8, &Length);
    }
    Require(J == Item.Positions.size(), "more hits of " + Item.Term + " than the definition finds");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qvx::fuzz::TInput In(Data, Size);
  const uint8_t Options = In.Byte();
  const int32_t Near = In.Int16();
  const int64_t ReadSize = 1 + In.Byte() % 7;
  const std::string Expression = In.Part('\0');
  const std::string Text = In.Rest();
  const bool MatchCase = (Options & 1) != 0;
  const bool SingleByte = (Options & 4) != 0;

  TQVXRefine R(nullptr);
  if (SingleByte) R.SetTextModel("Latin-1");
  R.SetMatchCase(MatchCase);
  R.SetWholeWordsOnly((Options & 2) != 0);
  R.SetNearestLength(Near);
  R.SetTemplate(Expression);

  const TOutcome ByText = Run(R, [&](TQVXRefineDetail& D) { return R.SearchTemplateEx(Text, D); });
  // What the string search sees of the text, but for the case of a..z.
  const bool FoldedCopy = SingleByte && !MatchCase;
  const std::string Seen = FoldedCopy ? Text.substr(0, Text.find('\0')) : Text;
  RequireInside(ByText, static_cast<int64_t>(Seen.size()));
  if (!SingleByte) RequireCharacterHits(ByText, Text, MatchCase, (Options & 2) != 0);

  TMemoryStream Memory(Seen);
  Memory.SetPosition(static_cast<int64_t>(Seen.size()));  // the stream search starts at 0 wherever it is
  Compare(ByText, Run(R, [&](TQVXRefineDetail& D) { return R.SearchTemplateInStream(Memory, D); }), FoldedCopy,
          "memory stream");
  qvx::testing::TByteStream Bytes(Seen);
  Compare(ByText, Run(R, [&](TQVXRefineDetail& D) { return R.SearchTemplateInStream(Bytes, D); }), FoldedCopy,
          "byte stream");
  qvx::testing::TTrickleStream Trickle(Seen, ReadSize);
  Compare(ByText, Run(R, [&](TQVXRefineDetail& D) { return R.SearchTemplateInStream(Trickle, D); }), FoldedCopy,
          ("stream of " + std::to_string(ReadSize) + "-byte reads").c_str());
  return 0;
}
