#include "support/StreamSearchReference.h"

#include <algorithm>

#include "support/FoldedPatternReference.h"
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Application.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Utf8.h>
#include <qvx/platform/WordChar.h>

namespace qvx {

namespace {

int64_t Utf8Reference(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords, int64_t& Length) {
  const int64_t Start = Stream.Position();
  if (Start < 0) return -1;
  const int64_t Size = Stream.Size();
  if (Start >= Size) return -1;
  Application().ProcessMessages();
  int64_t Back = std::min<int64_t>(Start, 3);
  if (Back > 0) {
    const int64_t At = Stream.Seek(-Back, TSeekOrigin::soCurrent);
    if (At != Start - Back) {
      Stream.Seek(Start - At, TSeekOrigin::soCurrent);
      Back = 0;
    }
  }
  // The text is read a byte at a time, as far as the answer needs: a hit
  // counts once the bytes after it that could still change it are in (a
  // match takes MaxLength, and a character read from a cut end four more),
  // and so does the separator that ends the word; or once the stream ends.
  const testing::TFoldedPatternReference P(Term, !MatchCase);
  const int64_t Margin = P.MaxLength() + 4;
  const int64_t Base = Start - Back;
  std::string Text;
  bool Ended = false;
  int64_t R = -1, StopAt = -1;
  for (size_t Want = 256;; Want *= 2) {
    while (!Ended && Text.size() < Want) {
      char C = 0;
      if (Base + static_cast<int64_t>(Text.size()) >= Size || Stream.Read(&C, 1) != 1) {
        Ended = true;
        break;
      }
      Text += C;
    }
    const int64_t Limit = static_cast<int64_t>(Text.size());
    const uint8_t* Bytes = reinterpret_cast<const uint8_t*>(Text.data());
    int64_t From = std::min(Back, Limit);
    if (From < Limit) {
      const size_t Own = QVXKTUtf8CharStart(Text, static_cast<size_t>(From));
      if (static_cast<int64_t>(Own) < From) From = static_cast<int64_t>(Own) + QVXKTDecodeUtf8(Text, Own).Length;
    }
    int64_t To = Limit;
    bool Bounded = false;  // To is a separator that more text cannot move
    StopAt = Base + Limit;
    if (!AcrossWords) {
      for (int64_t Q = From; Q < Limit;) {
        const TQVXKTUtf8Char C = QVXKTDecodeUtf8(Text, static_cast<size_t>(Q));
        if (!QVXKTIsWordChar(C.Code)) {
          Bounded = Ended || Q + 4 <= Limit;
          To = Q;
          StopAt = Base + Q + C.Length;
          break;
        }
        Q += C.Length;
      }
    }
    R = From < To ? P.Find(Bytes, From, To, Length) : -1;
    if (Ended || Bounded || (R >= 0 && R + Margin <= Limit)) break;
  }
  Stream.SetPosition(R >= 0 ? Base + R : StopAt);
  return R >= 0 ? Base + R : -1;
}

int64_t SingleByteReference(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords) {
  if (Stream.Position() < 0) return -1;
  int64_t Start = Stream.Position();
  const int64_t Size = Stream.Size();
  size_t K = 0;  // term characters matched at Start so far
  while (Stream.Position() < Size && Start < Size) {
    Application().ProcessMessages();
    char C = 0;
    if (Stream.Read(&C, 1) != 1) break;
    if (!MatchCase) C = QVXKTUpperChar(C);
    if (C == Term[K]) {
      ++K;
    } else {
      ++Start;
      if (K > 0) {
        Stream.SetPosition(Start);
        K = 0;
      }
    }
    if (!AcrossWords && QVXKTIsSpace(C)) return -1;
    if (K == Term.size()) {
      Stream.SetPosition(Start);
      return Start;
    }
  }
  return -1;
}

}  // namespace

int64_t QVXKTFindInStreamReference(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords,
                                   TQVXKTTextKind Kind, int64_t* Length) {
  if (Term.empty()) return -1;
  if (Kind == TQVXKTTextKind::Utf8) {
    int64_t N = 0;
    const int64_t R = Utf8Reference(Stream, Term, MatchCase, AcrossWords, N);
    if (R >= 0 && Length != nullptr) *Length = N;
    return R;
  }
  const int64_t R = SingleByteReference(Stream, Term, MatchCase, AcrossWords);
  if (R >= 0 && Length != nullptr) *Length = static_cast<int64_t>(Term.size());
  return R;
}

}  // namespace qvx
