#include "support/StreamSearchReference.h"

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Application.h>
#include <qvx/platform/Stream.h>

namespace qvx {

int64_t QVXKTFindInStreamReference(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords) {
  if (Term.empty()) return -1;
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

}  // namespace qvx
