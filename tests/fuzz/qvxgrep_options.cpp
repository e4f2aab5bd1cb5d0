// qvxgrep's command line: ParseCommandLine over an argv split from the
// input, the date bounds among its options.
//
// Input: the arguments after the program's name, separated by NUL bytes.
//
// Promised: parsing answers options or a message, and raises nothing. A
// message is never empty when it fails (Ok is the empty message), Given
// names each option once, and a date bound taken is the date and time its
// text spells (YYYY-MM-DD, or with THH:MM:SS and optionally .mmm).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <qvx/platform/DateTime.h>

#include "FuzzSupport.h"
#include "Options.h"

using qvx::fuzz::Require;

namespace {

// The number of Width digits at Pos of S; the text was taken, so they are digits.
int Number(const std::string& S, size_t Pos, size_t Width) { return std::stoi(S.substr(Pos, Width)); }

void RequireSpelt(const qvxgrep::DateBound& B) {
  uint16_t Y, Mo, D, H, Mi, S, Ms;
  qvx::DecodeDateTime(B.Value, Y, Mo, D, H, Mi, S, Ms);
  const std::string& T = B.Text;
  Require(T.size() == 10 || T.size() == 19 || T.size() == 23, "a date bound taken from '" + T + "'");
  const bool Time = T.size() > 10, Milli = T.size() > 19;
  Require(Y == Number(T, 0, 4) && Mo == Number(T, 5, 2) && D == Number(T, 8, 2) && H == (Time ? Number(T, 11, 2) : 0) &&
              Mi == (Time ? Number(T, 14, 2) : 0) && S == (Time ? Number(T, 17, 2) : 0) &&
              Ms == (Milli ? Number(T, 20, 3) : 0),
          "the date bound '" + T + "' was taken as another date");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Input(reinterpret_cast<const char*>(Data), Size);
  std::vector<std::string> Args;
  for (size_t Start = 0; Start <= Input.size();) {
    const size_t End = std::min(Input.find('\0', Start), Input.size());
    Args.push_back(Input.substr(Start, End - Start));
    Start = End + 1;
  }
  const qvxgrep::ParseResult R = qvxgrep::ParseCommandLine(Args);
  const qvxgrep::GrepOptions& O = R.Options;
  for (size_t I = 0; I < O.Given.size(); ++I)
    Require(std::count(O.Given.begin(), O.Given.end(), O.Given[I]) == 1, "Given names " + O.Given[I] + " twice");
  if (!R.Ok()) return 0;
  for (const auto& Bound : O.Dates)
    if (Bound) RequireSpelt(*Bound);
  return 0;
}
