// What qvxgrep's file search prints for each entry it finds, decided once
// from the options that shape the output: the matching lines (and how,
// LineFormat.h), the path alone, the --fields line or the JSON object
// (Printer.h).
#pragma once

#include <optional>
#include <vector>

#include "LineFormat.h"
#include "Options.h"
#include "Printer.h"

namespace qvxgrep {

// What the output looks like; from the options that shape it.
struct ReportSettings {
  std::vector<EntryField> Fields;  // without Json, empty: the path
  bool Json = false;
  bool Progress = false;
  bool Quiet = false;                // -q: print nothing, stop at the first entry found
  bool Null = false;                 // -0: each path ends in a NUL instead of a line feed
  bool LineBuffered = false;         // --line-buffered: each line written out as it is made
  bool Lines = false;                // the matching lines: not -l, -L, -q, --fields or --json
  bool PerLine = false;              // the expression decides line by line
  bool WithoutMatch = false;         // -L: the files the expression does not hold for
  bool Invert = false;               // -v: the lines the expression does not hold for, each on its own
  bool Stats = false;                // --stats: the statistics after the output
  LineSettings Line;                 // WithFileName and Color as decided by the two below
  std::optional<bool> WithFileName;  // unset: not when the only PATH is one file or standard input
  ColorChoice Color = ColorChoice::Never;
};
// The fields of --fields, or with --json and no --fields every field.
ReportSettings ReportFor(const GrepOptions& O);

}  // namespace qvxgrep
