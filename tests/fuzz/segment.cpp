// TSegment::Load of arbitrary bytes, the saved form of what it loaded, and
// the executor running the loaded code.
//
// Input: a stored code segment (a list of the binary filer), then the text
// the code runs on (what follows the list; at most 256 bytes of it).
//
// Promised: Load answers true or false and never fails otherwise; a segment
// that loaded saves, and what it saves loads back into a segment that saves
// the very same bytes. Running any loaded code on a text, with or without
// DecideOnly, over a string or a stream, answers or raises one of the
// library's exceptions; it never crashes.
#include <algorithm>
#include <cstdint>
#include <string>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/Stream.h>
#include <qvx/runtime/Segment.h>

#include "FuzzSupport.h"

using namespace qvx;
using qvx::fuzz::Require;

namespace {

std::string Saved(const TSegment& S, bool& Ok) {
  TMemoryStream Out;
  TWriter W(Out);
  Ok = S.Save(W);
  return Out.DataString();
}

void Execute(const TSegment& Code, const std::string& Text, bool DecideOnly, bool ByStream) {
  TQVXRefineExecuter E;
  E.DecideOnly = DecideOnly;
  E.NearestLength = static_cast<int32_t>(Text.size() % 17);
  try {
    if (ByStream) {
      TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
      E.ExecuteCodeByStream(Code, Stream);
    } else {
      E.ExecuteCode(Code, Text);
    }
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TReadOnlyMemoryStream In(reinterpret_cast<const char*>(Data), static_cast<int64_t>(Size));
  TReader R(In);
  TSegment Loaded;
  const bool Complete = Loaded.Load(R);
  const int64_t End = Complete ? In.Position() : static_cast<int64_t>(Size);
  const std::string Text(reinterpret_cast<const char*>(Data) + End,
                         static_cast<size_t>(std::min<int64_t>(256, static_cast<int64_t>(Size) - End)));

  if (Complete) {
    bool SavedOk = false;
    const std::string First = Saved(Loaded, SavedOk);
    Require(SavedOk, "a loaded segment does not save");
    TReadOnlyMemoryStream Back(First.data(), static_cast<int64_t>(First.size()));
    TReader BR(Back);
    TSegment Again;
    Require(Again.Load(BR), "a saved segment does not load");
    Require(Back.Position() == Back.Size(), "loading a saved segment leaves bytes unread");
    Require(Again.Count() == Loaded.Count(), "a saved segment loads back with another count");
    const std::string Second = Saved(Again, SavedOk);
    Require(SavedOk && Second == First, "save, load and save again gives other bytes");
  }

  // Partly loaded code runs too: it is what a caller holds after a failed Load.
  for (bool DecideOnly : {false, true})
    for (bool ByStream : {false, true}) Execute(Loaded, Text, DecideOnly, ByStream);
  return 0;
}
