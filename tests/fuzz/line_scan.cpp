// An arbitrary expression's matching lines over an arbitrary text, found
// two ways that must agree: the line scan, fed the text in blocks of an
// arbitrary size, holding no hits, and the reference, the detail's counted
// hits handed to the line reading. Where no NEAR stands in the expression,
// the answer decided from which terms the scan saw occur is the executor's.
//
// Input: one byte of options (bit 0 match case, bit 1 whole words, bit 2
// count, bit 3 only matching, bit 4 breaks, bit 5 a bound of 5 bytes on a
// shown line, bit 6 lines of more than 3 bytes searched in a temporary
// file), one byte of context (lines before in bits 0-1, after in bits
// 2-3), one byte of block size, then the expression, a NUL, and the text.
#include <cstdint>
#include <string>
#include <vector>

#include <qvx/engine/LineVerdicts.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/language/CountedTerms.h>
#include <qvx/language/PresenceAnswer.h>
#include <qvx/lines/LineQuery.h>
#include <qvx/lines/LineScan.h>
#include <qvx/lines/MatchingLines.h>
#include <qvx/platform/Stream.h>

#include "FuzzSupport.h"
#include "support/LineRecorder.h"

using namespace qvx;
using qvx::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qvx::fuzz::TInput In(Data, Size);
  const uint8_t Options = In.Byte();
  const uint8_t Context = In.Byte();
  const size_t Block = 1 + In.Byte();
  const std::string Expression = In.Part('\0');
  const std::string Text = In.Rest();
  const bool MatchCase = (Options & 1) != 0, WholeWords = (Options & 2) != 0;

  TQVXRefine R(nullptr);
  R.SetMatchCase(MatchCase);
  R.SetWholeWordsOnly(WholeWords);
  if (!R.ParseTemplate(Expression) || R.Code()->Count() == 0) return 0;
  const TSegment& Code = *R.Code();
  if (!TQVXKTLineScan::Serves(Code)) return 0;

  TQVXKTLineSettings Settings;
  Settings.Count = (Options & 4) != 0;
  Settings.OnlyMatching = (Options & 8) != 0;
  Settings.Breaks = (Options & 16) != 0;
  if ((Options & 32) != 0) Settings.MaxShown = 5;
  Settings.Before = Context & 3;
  Settings.After = (Context >> 2) & 3;

  TQVXKTLineQueryOptions QueryOptions;
  QueryOptions.MatchCase = MatchCase;
  QueryOptions.WholeWordsOnly = WholeWords;
  const TQVXKTLineQuery Query(Code, Code, false, QueryOptions);
  TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  TQVXKTTextHits Found;
  try {
    Found = Query.Search(Stream);
  } catch (const std::exception&) {
    return 0;  // over the hit limit: the reference has no answer
  }
  TRecorder Want;
  QVXKTMatchingLines(Text.data(), static_cast<int64_t>(Text.size()), Found.Hits, Settings, Want);

  TQVXKTLineScanOptions ScanOptions;
  ScanOptions.Terms = {MatchCase, WholeWords, TQVXKTTextKind::Utf8};
  ScanOptions.Presence = true;
  if ((Options & 64) != 0) ScanOptions.LongLine = 3;
  TRecorder Got;
  TQVXKTLineScan Scan(Code, QVXKTCountedTerms(Code), ScanOptions, Settings, Got);
  for (size_t At = 0; At < Text.size(); At += Block)
    Scan.Feed(Text.data() + At, static_cast<int64_t>(std::min(Block, Text.size() - At)));
  Scan.Finish();
  Require(Got.Out == Want.Out,
          "the scan's lines differ from the reference's:\n" + Got.Out + "--- reference:\n" + Want.Out);

  for (size_t I = 0; I < Found.Detail.size(); ++I)
    Require(Scan.Present()[I] == !Found.Detail[I].Positions.empty(), "a term's presence differs from its detail");
  if (QVXKTPresenceDecides(Code)) {
    TQVXRefineExecuter Executer;
    TQVXKTLineSearch{Code, MatchCase, WholeWords}.Configure(Executer);
    Require(QVXKTPresenceAnswer(Code, Scan.Present()) == Executer.ExecuteCodeByStream(Code, Stream),
            "the answer from presence differs from the executor's");
  }
  return 0;
}
