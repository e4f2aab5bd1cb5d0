#include "FoundFileOutput.h"

#include <algorithm>
#include <exception>

#include <qvx/language/WrittenTerms.h>
#include <qvx/language/CountedTerms.h>
#include <qvx/language/PresenceAnswer.h>
#include <qvx/lines/LineHits.h>
#include <qvx/lines/LineScan.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/DirectoryEnumeration.h>
#include <qvx/platform/FileTime.h>
#include <qvx/platform/TextModel.h>

#include "Printer.h"

namespace qvxgrep {

namespace {

// A file time (UTC) as a local TDateTime to the millisecond; 0 outside the calendar.
qvx::TDateTime ExactLocalTime(qvx::TFileTime Utc) {
  qvx::TSystemTime St;
  qvx::TDateTime Value = 0;
  if (!qvx::FileTimeToSystemTime(qvx::FileTimeToLocalFileTime(Utc), St) ||
      !qvx::TryEncodeDate(St.Year, St.Month, St.Day, Value))
    return 0;
  qvx::TDateTime Time = 0;
  if (!qvx::TryEncodeTime(St.Hour, St.Minute, St.Second, St.Milliseconds, Time)) return 0;
  return Value + Time;
}

// The record holds its times to two seconds; --json shows them to the
// millisecond, read again from the entry (its target, as the walk reads
// it). A time the record holds no date for stays without one, and an entry
// gone meanwhile keeps the record's times.
void TakeExactTimes(qvx::TQVXKTFileRecord& Rec) {
  if (Rec.CreateDate == 0 && Rec.LastAccessDate == 0 && Rec.LastModifiedDate == 0) return;
  qvx::TSearchRec Entry;
  if (!qvx::ReadEntryInfo(Rec.Dir, Rec.FileName, Entry)) return;
  if (Rec.CreateDate != 0) Rec.CreateDate = ExactLocalTime(Entry.CreationTime);
  if (Rec.LastAccessDate != 0) Rec.LastAccessDate = ExactLocalTime(Entry.LastAccessTime);
  if (Rec.LastModifiedDate != 0) Rec.LastModifiedDate = ExactLocalTime(Entry.LastWriteTime);
}

// Expression compiled with Match's options into Code.
void Compile(const std::string& Expression, const MatchSettings& Match, qvx::TSegment& Code) {
  MatchSettings S = Match;
  S.Expression = Expression;
  TextSearcher Searcher(S);
  Searcher.Compile();
  Code.AddSegment(Searcher.Code());
}

}  // namespace

FoundFiles::FoundFiles(const FoundFileSettings& Settings) : FSettings(Settings) {
  const ReportSettings& R = FSettings.Report;
  // -v judges each line as --per-line does, and a file is found only by a
  // line it selects, so the file is read whatever is printed.
  const bool PerLine = R.PerLine || R.Invert;
  FReads = !FSettings.Expression.empty() && !R.WithoutMatch && (PerLine || (!R.Quiet && (R.Lines || R.Json)));
  if (!FReads) return;
  qvx::TSegment HitCode, LineCode;
  Compile(FSettings.HitExpression, FSettings.Match, HitCode);
  Compile(FSettings.Expression, FSettings.Match, LineCode);
  // The terms of the expression and of the any-term one are the same, in the same order.
  const MatchSettings& M = FSettings.Match;
  FQuery.emplace(HitCode, LineCode, PerLine,
                 qvx::TQVXKTLineQueryOptions{M.MatchCase, M.WholeWords, M.Near, M.MaxHits, qvx::TQVXKTTextKind::Utf8,
                                             M.WholeLines});
  // Lines and counts are found as the file is read, with no list of hits,
  // wherever no hit can run across a line feed; --json's hits and
  // --per-line's verdicts need the whole detail. A line of one term or an
  // OR of terms holds where it holds a hit, so -v of such an expression
  // is scanned too, the selected lines being those between the hits'.
  const bool Scans = qvx::TQVXKTLineScan::Serves(LineCode) && !R.Json;
  if (R.Invert ? Scans && !R.PerLine && qvx::QVXKTAnyTermDecides(LineCode) : R.Lines && !R.PerLine && Scans) {
    FScanCode.AddSegment(LineCode);
    FCounted = qvx::QVXKTCountedTerms(LineCode);
    // The scan of the lines can answer for the test where the terms it
    // meets decide the file, and it meets them all: not where -m may end it
    // before the answer is known.
    FJudges = !PerLine && !R.WithoutMatch && qvx::QVXKTPresenceDecides(LineCode) &&
              (FSettings.Line.MaxCount < 0 || qvx::QVXKTAnyTermDecides(LineCode));
  }
  FTermNames = qvx::QVXKTWrittenTerms(FSettings.Expression);
}

std::unique_ptr<FoundFile> FoundFiles::Prepare(const qvx::TQVXKTFileRecord& Rec, qvx::TStream* Content,
                                               const char* Bytes, int64_t Size) const {
  auto F = std::make_unique<FoundFile>();
  F->Rec = Rec;
  F->Content = Content;
  if (!FReads) return F;
  try {
    ReadAgain(*F, Bytes, Size);
    F->Read = true;
  } catch (const std::exception& E) {
    F->Messages.push_back(Rec.Dir + Rec.FileName + ": " + E.what());
    // Without its lines judged, a file is not known to be found.
    if (FSettings.Report.PerLine || FSettings.Report.Invert) F->Found = false;
    return F;
  }
  // A candidate none of whose lines holds (with -v, all of whose lines
  // hold) was not found.
  if (const auto& V = F->Text.Verdicts; V && V->Holding() == (FSettings.Report.Invert ? V->Lines : 0)) F->Found = false;
  // -v without lines to print: one selected line is the answer. With lines
  // the scan that prints them decides (ScanLines).
  if (FSettings.Report.Invert && FScanCode.Count() > 0 && !FSettings.Report.Lines) {
    try {
      F->Found = SelectsALine(*F);
    } catch (const std::exception& E) {
      F->Messages.push_back(Rec.Dir + Rec.FileName + ": " + E.what());
      F->Found = false;
    }
  }
  return F;
}

namespace {

// A sink for a scan that only counts.
class CountOnly : public qvx::TQVXKTLineSink {
public:
  bool Matched(const qvx::TQVXKTLine&) override { return true; }
  bool Context(const qvx::TQVXKTLine&, bool) override { return true; }
  bool Break() override { return true; }
  void End(int64_t) override {}
};

}  // namespace

bool FoundFiles::SelectsALine(FoundFile& F) const {
  qvx::TQVXKTLineSettings Settings;
  Settings.Count = true;
  Settings.Invert = true;
  Settings.MaxCount = 1;
  CountOnly Sink;
  const MatchSettings& M = FSettings.Match;
  qvx::TQVXKTLineScanOptions Options;
  Options.Terms = {M.MatchCase, M.WholeWords, qvx::TQVXKTTextKind::Utf8};
  Options.Numbers = false;
  Options.AllHits = false;
  qvx::TQVXKTLineScan Scan(FScanCode, FCounted, Options, Settings, Sink);
  return qvx::QVXKTScanLines(*F.Content, Scan) > 0;
}

void FoundFiles::ReadAgain(FoundFile& F, const char* Bytes, int64_t Size) const {
  const bool Scans = FScanCode.Count() > 0;
  if (F.Content == nullptr) {
    // A scan reads a large file in blocks rather than whole.
    F.Own = std::make_unique<qvx::TQVXKTFileContent>(F.Rec.Dir + F.Rec.FileName, Bytes, Size,
                                                     Scans ? ScanWhole : qvx::TQVXKTFileContent::ReadWhole,
                                                     FSettings.Encoding);
    F.Content = &F.Own->Stream();
    F.Encoding = F.Own->Encoding();
  }
  if (!Scans) F.Text = FQuery->Search(*F.Content);
}

bool FoundFiles::Write(FoundFile& F, const LineFormat::EmitFn& Emit, bool& Groups) const {
  const ReportSettings& R = FSettings.Report;
  if (R.Lines && F.Read && WriteLines(F, Emit, Groups)) return true;
  if (R.Json) {
    WriteJson(F, Emit);
    return false;
  }
  qvx::TQVXKTFileRecord Rec = F.Rec;
  Rec.Encoding = EncodingShown(F, false);
  std::string Line = FormatEntry(Rec, R.Fields, false);
  if (R.Null) Line.back() = '\0';
  Emit(Line);
  return false;
}

RenderedFile FoundFiles::Render(const qvx::TQVXKTFileRecord& Rec, qvx::TStream* Content, const char* Bytes,
                                int64_t Size) const {
  RenderedFile R;
  R.File = Prepare(Rec, Content, Bytes, Size);
  bool Overflow = false;
  if (R.File->Found) {
    R.Text.emplace();
    const LineFormat::EmitFn Emit = [&R, &Overflow](std::string_view Text) {
      if (R.Text->size() + Text.size() > OutputInMemory) return !(Overflow = true);
      R.Text->append(Text);
      return true;
    };
    const size_t Prepared = R.File->Messages.size();
    R.Lines = Write(*R.File, Emit, R.Groups);
    if (Overflow) {
      R.Text.reset();
      R.Groups = false;
      R.Lines = false;
      R.File->Messages.resize(Prepared);
    }
  }
  if (!Overflow) {
    R.File->Own.reset();
    R.File->Content = nullptr;
  }
  return R;
}

std::shared_ptr<RenderedFile> FoundFiles::Ahead(const std::string& Dir, const std::string& Name, const char* Bytes,
                                                int64_t Size, int64_t& Held) const {
  qvx::TQVXKTFileRecord Rec;
  Rec.Dir = Dir;
  Rec.FileName = Name;
  auto Made = std::make_shared<RenderedFile>();
  if (FSettings.Report.Lines) {
    *Made = Render(Rec, nullptr, Bytes, Size);
    if (Made->File->Found && !Made->Text) return nullptr;
    // The path in place of lines comes from the record.
    if (!Made->Lines) {
      Made->Text.reset();
      Made->Groups = false;
      Keep(*Made->File);
    }
  } else {
    Made->File = Prepare(Rec, nullptr, Bytes, Size);
    Keep(*Made->File);
  }
  Held = Made->Text ? static_cast<int64_t>(Made->Text->size()) : 0;
  if (Made->File->Located)
    for (const EntryHit& H : *Made->File->Located)
      Held += static_cast<int64_t>(sizeof H + H.Text.size() + H.LineText.size());
  return Made;
}

std::optional<qvx::TQVXKTJudged> FoundFiles::Judge(const std::string& Dir, const std::string& Name, int Fd,
                                                   int64_t Size, const std::string& Template, int64_t& Held) const {
  if (!FJudges || Template != FSettings.Expression) return std::nullopt;
  qvx::TDescriptorStream Stream(Fd, false, Dir + Name);
  qvx::TQVXKTFileRecord Rec;
  Rec.Dir = Dir;
  Rec.FileName = Name;
  auto Made = std::make_shared<RenderedFile>();
  Made->File = Prepare(Rec, &Stream);
  FoundFile& F = *Made->File;
  if (!F.Read || !F.Messages.empty()) return std::nullopt;
  F.Present.emplace();
  bool Overflow = false;
  Made->Text.emplace();
  const LineFormat::EmitFn Emit = [&Made, &Overflow](std::string_view Text) {
    if (Made->Text->size() + Text.size() > OutputInMemory) return !(Overflow = true);
    Made->Text->append(Text);
    return true;
  };
  Made->Lines = Write(F, Emit, Made->Groups);
  // What the test would answer otherwise: a read that failed or a file
  // that shrank is its to report.
  if (Overflow || !F.Messages.empty() || Stream.Size() < Size) return std::nullopt;
  const bool Passes = qvx::QVXKTPresenceAnswer(FScanCode, *F.Present);
  F.Content = nullptr;
  F.Present.reset();
  if (!Passes) return qvx::TQVXKTJudged{false, nullptr};
  // As Ahead makes it: the path in place of lines comes from the record.
  if (!Made->Lines) {
    Made->Text.reset();
    Made->Groups = false;
    Keep(F);
  }
  Held = Made->Text ? static_cast<int64_t>(Made->Text->size()) : 0;
  return qvx::TQVXKTJudged{true, std::move(Made)};
}

// The matching lines; false when the path is to be printed instead (no
// counted hit, and no lines chosen by --per-line).
bool FoundFiles::WriteLines(FoundFile& F, const LineFormat::EmitFn& Emit, bool& Groups) const {
  const std::string Path = F.Rec.Dir + F.Rec.FileName;
  try {
    if (FScanCode.Count() > 0) return ScanLines(F, Path, Emit, Groups);
    const qvx::TQVXKTTextHits& T = F.Text;
    if (T.Hits.empty() && !FSettings.Line.Count && !T.Verdicts) return false;
    const qvx::TQVXKTFileContent* Map = F.Own ? F.Own.get() : F.Decoded;
    F.LinesShown = qvxgrep::WriteLines(*F.Content, Path, F.Text.Hits, FSettings.Line, Emit, Groups,
                                       T.Verdicts ? &*T.Verdicts : nullptr, Map, &F.HitsShown);
    return true;
  } catch (const std::exception& E) {
    F.Messages.push_back(Path + ": " + E.what());
    // With -v, a file whose lines could not all be read is not known to be found.
    if (FSettings.Report.Invert) {
      F.Found = false;
      return true;
    }
    return false;
  }
}

// The matching lines as the scan finds them. A file none of whose lines
// holds a counted hit (one found by NOT alone) prints its path instead,
// unless lines are only counted; nothing has been written for it then.
bool FoundFiles::ScanLines(FoundFile& F, const std::string& Path, const LineFormat::EmitFn& Emit, bool& Groups) const {
  const qvx::TQVXKTLineSettings Settings = SearchSettings(FSettings.Line);
  LineFormat Format(FSettings.Line, Emit, Path, Groups);
  const MatchSettings& M = FSettings.Match;
  qvx::TQVXKTLineScanOptions Options;
  Options.Terms = {M.MatchCase, M.WholeWords, qvx::TQVXKTTextKind::Utf8, M.WholeLines};
  Options.Numbers = FSettings.Line.LineNumbers;
  Options.AllHits = FSettings.Line.Color || FSettings.Line.OnlyMatching || FSettings.Line.Stats;
  Options.Presence = F.Present.has_value();
  if (const qvx::TQVXKTFileContent* Map = F.Own ? F.Own.get() : F.Decoded; Map != nullptr && FSettings.Line.ByteOffset)
    Format.MapOffsets([Map](int64_t Offset) { return Map->SourceOffset(Offset); });
  qvx::TQVXKTLineScan Scan(FScanCode, FCounted, Options, Settings, Format);
  F.LinesShown = qvx::QVXKTScanLines(*F.Content, Scan);
  F.HitsShown = Format.Hits();
  if (F.Present) *F.Present = Scan.Present();
  // With -v the scan is what tells whether the file has a line to select.
  if (FSettings.Report.Invert) {
    if (Scan.Matching() == 0) F.Found = false;
    return true;
  }
  return Scan.Matching() > 0 || FSettings.Line.Count;
}

// The hits of a file read again, placed (nothing for one not read).
void FoundFiles::Locate(FoundFile& F) const {
  F.Located.emplace();
  if (!F.Read) return;
  try {
    const qvx::TQVXKTTextHits& T = F.Text;
    int64_t Lines = 0, LastLine = -1;
    for (qvx::TQVXKTLocatedHit& H : qvx::QVXKTLocateHits(*F.Content, T.Hits, true)) {
      if (T.Verdicts && T.Verdicts->Holds(H.Hit.Line) == FSettings.Report.Invert) continue;
      // -m: the hits of the first N lines selected.
      if (const int64_t Max = FSettings.Line.MaxCount; Max >= 0 && H.Hit.Line != LastLine && ++Lines > Max) break;
      if (H.Hit.Line != LastLine) ++F.LinesShown;
      ++F.HitsShown;
      LastLine = H.Hit.Line;
      const size_t Term = H.Hit.Term;
      // An offset in the file's own bytes, where an editor finds it; the text is the decoded one.
      const qvx::TQVXKTFileContent* Map = F.Own ? F.Own.get() : F.Decoded;
      const int64_t Offset = Map != nullptr ? Map->SourceOffset(H.Hit.Offset) : H.Hit.Offset;
      F.Located->push_back({FTermNames.size() == T.Detail.size() ? FTermNames[Term] : T.Detail[Term].Term, Offset,
                            H.Hit.Line, H.Hit.Column, std::move(H.Text), std::move(H.Line), H.LineColumn});
    }
  } catch (const std::exception& E) {
    F.Messages.push_back(F.Rec.Dir + F.Rec.FileName + ": " + E.what());
  }
}

void FoundFiles::Keep(FoundFile& F) const {
  if (FSettings.Report.Json && !F.Located && F.Content != nullptr) Locate(F);
  F.Read = false;
  F.Own.reset();
  F.Content = nullptr;
}

// One JSON object: the entry, exact times, and its hits where the
// expression searched its content, each named by its term as written,
// with --per-line those of the lines that hold.
void FoundFiles::WriteJson(FoundFile& F, const LineFormat::EmitFn& Emit) const {
  qvx::TQVXKTFileRecord Rec = F.Rec;
  Rec.Encoding = EncodingShown(F, true);
  TakeExactTimes(Rec);
  if (!F.Located) Locate(F);
  std::string Line = FormatEntry(Rec, FSettings.Report.Fields, true, *F.Located);
  if (FSettings.Report.Null) Line.back() = '\0';
  Emit(Line);
}

// What the file was read as, for its "encoding" field: always where the
// field is asked for, the file's head looked at where it was not read
// again; in JSON's default fields, only where it is news (an --encoding
// given, or a byte-order mark), so that other objects keep their shape.
std::string FoundFiles::EncodingShown(FoundFile& F, bool Json) const {
  const std::vector<EntryField>& Fields = FSettings.Report.Fields;
  if (std::find(Fields.begin(), Fields.end(), EntryField::Encoding) == Fields.end()) return {};
  if (F.Encoding.empty() && F.Content == nullptr && !F.Rec.FileName.empty())
    F.Encoding = qvx::TQVXKTFileContent::EncodingOf(F.Rec.Dir + F.Rec.FileName, FSettings.Encoding);
  if (Json && FSettings.Encoding.empty() && F.Encoding == qvx::QVXKTUtf8TextModel) return {};
  return F.Encoding;
}

}  // namespace qvxgrep
