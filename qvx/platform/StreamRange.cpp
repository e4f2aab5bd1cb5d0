/*
 * Keeps its own position and moves the base before each read, so other use of the base between
 * reads does no harm.
 */
#include <qvx/platform/StreamRange.h>

#include <algorithm>

namespace qvx {

int64_t TStreamRange::Read(void* Buffer, int64_t Count) {
  const int64_t Want = std::min(Count, FLength - FPosition);
  if (Want <= 0) return 0;
  FBase.SetPosition(FFrom + FPosition);
  const int64_t Got = FBase.Read(Buffer, Want);
  if (Got > 0) FPosition += Got;
  return Got;
}

int64_t TStreamRange::Seek(int64_t Offset, TSeekOrigin Origin) {
  // With length 10, an offset of 5 from the end stops at 10.
  FPosition = std::clamp<int64_t>(SeekTarget(FPosition, Offset, Origin, [this] { return FLength; }), 0, FLength);
  return FPosition;
}

}  // namespace qvx
