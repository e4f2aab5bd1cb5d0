// A program outside the project that links the installed library.
#include <qvx/platform/Stream.h>
#include <qvx/runtime/Segment.h>

int main() {
  qvx::TSegment Segment;
  Segment.AddCodes({qvx::TCodeValue(0), qvx::TCodeValue(std::string("CAT"))});
  return Segment.Count() == 2 ? 0 : 1;
}
