/*
 * Copies the parsed options into one settings value and derives from them the field list, whether
 * lines are shown, line numbers and separators.
 */
#include "ReportSettings.h"

namespace qvxgrep {

ReportSettings ReportFor(const GrepOptions& O) {
  ReportSettings R;
  // Order and repeats are kept as given; a name EntryFieldNamed does not know adds nothing.
  for (const std::string& Name : O.Fields)
    if (auto F = EntryFieldNamed(Name)) R.Fields.push_back(*F);
  if (O.Json && R.Fields.empty()) R.Fields = AllEntryFields();
  R.Json = O.Json;
  R.Progress = O.Progress;
  R.Quiet = O.Quiet;
  R.Null = O.Null;
  R.LineBuffered = O.LineBuffered;
  R.Lines = !O.FilesWithMatches && !O.FilesWithoutMatch && !O.Quiet && O.Fields.empty() && !O.Json;
  R.PerLine = O.PerLine;
  R.WithoutMatch = O.FilesWithoutMatch;
  R.Invert = O.Invert;
  R.Stats = O.Stats;
  R.Line.Invert = O.Invert;
  R.Line.MaxCount = O.MaxCount;
  R.Line.ByteOffset = O.ByteOffset;
  R.Line.Column = O.Column;
  R.Line.Stats = O.Stats;
  // --column implies line numbers, as rg has it.
  R.Line.LineNumbers = O.LineNumbers || O.Column;
  R.Line.Count = O.Count;
  R.Line.OnlyMatching = O.OnlyMatching;
  R.Line.Before = O.Before;
  R.Line.After = O.After;
  // Set by the option being given, not by its value, so a context of 0 counts too.
  R.Line.Separators = O.WasGiven("after-context") || O.WasGiven("before-context") || O.WasGiven("context");
  R.Line.Null = O.Null;
  R.WithFileName = O.WithFileName;
  R.Color = O.Color;
  return R;
}

}  // namespace qvxgrep
