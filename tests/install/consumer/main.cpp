// A program outside the project that links the installed library through
// the umbrella header, which compiles only when every header it includes
// is installed.
#include <qvx/qvx.h>

int main() {
  qvx::TSegment Segment;
  Segment.AddCodes({qvx::TCodeValue(0), qvx::TCodeValue(std::string("CAT"))});
  return Segment.Count() == 2 ? 0 : 1;
}
