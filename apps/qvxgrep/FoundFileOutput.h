// What qvxgrep prints for one file the search found, made in two steps so
// that the reading can run on the content thread that tested the file
// while the walk goes on.
//
// Prepare has the file searched again when the output needs its content
// (its lines, its hits for --json, or with --per-line whether a line holds
// at all), by the library's line query (qvx/lines/LineQuery.h): the bytes
// the content test read, the stream that holds a copy of it, or the file
// read again (TQVXKTFileContent decides), searched for the hits' detail,
// the counted hits, and with --per-line the lines that hold. Matching
// lines and counts without --per-line are not searched there but found as
// Write reads the content (qvx/lines/LineScan.h), holding no hits, where
// the expression's terms allow it. A file with
// no line that holds is not found after all (Found false). With -v the
// lines selected are those the expression does not hold for, judged as
// --per-line judges them, or for one term or an OR of terms scanned as the
// lines between the hits; a file without such a line is not found, which
// for scanned lines Write finds out as it writes them (FoundByLines). What cannot be
// read or searched is a message "PATH: REASON" for standard error; the
// path alone is printed then (with --per-line nothing: the file is not
// known to be found).
//
// Write then gives the output through Emit, whole lines: the matching
// lines (LineFormat.h), one JSON object, or the path (or the --fields
// line). Groups is LineFormat's: whether a context group was printed
// before.
//
// Render makes both steps' output in memory, and Ahead what a content
// thread makes of the file, for a thread other than the one that writes it
// (RenderedFile).
//
// FoundFiles holds what every file shares, compiled once; Prepare, Write,
// Render and Ahead change nothing in it, so several threads may use one at
// once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/filesearch/PassedContent.h>
#include <qvx/lines/LineQuery.h>
#include <qvx/platform/Stream.h>

#include "ReportSettings.h"
#include "LineFormat.h"
#include "Printer.h"
#include "TextSearch.h"

namespace qvxgrep {

struct FoundFile {
  qvx::TQVXKTFileRecord Rec;
  bool Found = true;
  std::vector<std::string> Messages;  // each a failure: "PATH: REASON"

  // The second reading.
  std::unique_ptr<qvx::TQVXKTFileContent> Own;
  qvx::TStream* Content = nullptr;
  qvx::TQVXKTTextHits Text;
  bool Read = false;     // Content and Text hold the second reading
  std::string Encoding;  // what the second reading read the file as
  // Where Content is a copy's decoded text (standard input with a
  // byte-order mark): its map back to the copy's bytes.
  const qvx::TQVXKTFileContent* Decoded = nullptr;
  std::optional<std::vector<EntryHit>> Located;  // --json: the hits as placed, once placed
  // What its output showed, for --stats: the selected lines and their hits
  // (with --json the lines and hits of its object).
  int64_t LinesShown = 0, HitsShown = 0;
  // Set before the lines are scanned: which terms the scan met (Judge).
  std::optional<std::vector<bool>> Present;
};

// A found file's output made in memory: the reading and, unless the output
// would pass OutputInMemory bytes, the output itself, whose context groups
// begin as if none had been printed before (Groups: it holds one). Lines:
// the output is the file's matching lines, which depend on its path and
// content alone (not its path or --fields line, nor its JSON object, which
// come from the record).
// A content thread holds at most this much of one file's output: a file
// whose lines make more is written by the output's own thread, as it reads
// them, so that what threads hold does not grow with what a file matches.
inline constexpr size_t OutputInMemory = size_t(256) << 10;
// The largest found file whose lines are scanned in memory whole (a heap
// block malloc reuses): beyond, it is read in blocks, into a buffer its
// thread reuses.
inline constexpr int64_t ScanWhole = int64_t(64) << 10;
struct RenderedFile {
  std::unique_ptr<FoundFile> File;
  std::optional<std::string> Text;
  bool Groups = false;
  bool Lines = false;
};

struct FoundFileSettings {
  ReportSettings Report;
  LineSettings Line;
  std::string Expression;     // the search's, as given
  std::string HitExpression;  // whose detail gives the hits: Expression, or with --per-line any of its terms
  MatchSettings Match;        // the options (its Expression unused)
  std::string Encoding;       // what files are read as (qvx/platform/TextEncoding.h)
};

class FoundFiles {
public:
  // Compiles both expressions; raises ExpressionError.
  explicit FoundFiles(const FoundFileSettings& Settings);

  // Whether a found file is read again.
  bool Reads() const { return FReads; }
  // Whether writing a file's lines is what decides whether it is found
  // (-v, where the scan that prints them tells whether a line is selected):
  // its output is then made before it is counted (Render).
  bool FoundByLines() const { return FSettings.Report.Invert && FSettings.Report.Lines && FScanCode.Count() > 0; }

  // Content: the copy of what was read once (standard input, a pipe) that
  // the component searched (nullptr: Rec's file, in
  // Bytes where the file search had them at hand, else read again); it and
  // Bytes must outlive the answer.
  std::unique_ptr<FoundFile> Prepare(const qvx::TQVXKTFileRecord& Rec, qvx::TStream* Content,
                                     const char* Bytes = nullptr, int64_t Size = 0) const;
  // Answers whether the output was the matching lines.
  bool Write(FoundFile& F, const LineFormat::EmitFn& Emit, bool& Groups) const;
  // Prepare and Write into memory. The reading (and Content) is let go of
  // once the output is made, and kept when it was too long to hold, to be
  // written from later.
  RenderedFile Render(const qvx::TQVXKTFileRecord& Rec, qvx::TStream* Content, const char* Bytes = nullptr,
                      int64_t Size = 0) const;
  // What a content thread makes of a file it found (Bytes: as the file
  // search gives them, qvx/lines/FoundFileWork.h), with the bytes that
  // holds: with matching lines the output itself, which depends on the
  // file's path and content alone; for every other output (a path,
  // --fields, a JSON object), which comes from the record, what it needs of
  // the reading (Keep), the output to be written from the record when the
  // file is reported found (Text unset). nullptr where the output would not
  // fit OutputInMemory: it is made again where it is written.
  std::shared_ptr<RenderedFile> Ahead(const std::string& Dir, const std::string& Name, const char* Bytes, int64_t Size,
                                      int64_t& Held) const;
  // What a content thread makes of a file the test would read block by
  // block, read once here in the test's place (qvx/filesearch/PassedContent.h):
  // whether the search's expression (Template, which must be the one these
  // settings print the lines of) holds for it, from the terms its line scan
  // met, and for a file it holds for the output Ahead would make. Declines
  // (std::nullopt) wherever that answer is not exact: no line scan, an
  // expression that presence does not decide (NEAR), -v, --per-line, -L,
  // -m where it may stop the scan before the answer is known, an output
  // beyond OutputInMemory, a read that failed, a file that shrank.
  std::optional<qvx::TQVXKTJudged> Judge(const std::string& Dir, const std::string& Name, int Fd, int64_t Size,
                                         const std::string& Template, int64_t& Held) const;
  // Keeps of a prepared file what its output needs, so that it can be
  // written later from its record alone: the hits placed for --json; the
  // reading is let go of, and a file with matching lines then prints its
  // path.
  void Keep(FoundFile& F) const;

  const FoundFileSettings& Settings() const { return FSettings; }

private:
  void ReadAgain(FoundFile& F, const char* Bytes, int64_t Size) const;
  bool SelectsALine(FoundFile& F) const;
  void Locate(FoundFile& F) const;
  bool WriteLines(FoundFile& F, const LineFormat::EmitFn& Emit, bool& Groups) const;
  bool ScanLines(FoundFile& F, const std::string& Path, const LineFormat::EmitFn& Emit, bool& Groups) const;
  void WriteJson(FoundFile& F, const LineFormat::EmitFn& Emit) const;
  std::string EncodingShown(FoundFile& F, bool Json) const;

  FoundFileSettings FSettings;
  bool FReads = false;
  std::optional<qvx::TQVXKTLineQuery> FQuery;
  // Where lines are scanned (qvx/lines/LineScan.h): the expression's code
  // and its counted terms; empty code where the query's detail makes them.
  qvx::TSegment FScanCode;
  std::vector<bool> FCounted;
  bool FJudges = false;                 // Judge may answer for the content test
  std::vector<std::string> FTermNames;  // the expression's terms as written
};

}  // namespace qvxgrep
