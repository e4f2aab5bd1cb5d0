#include "FoundFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include <qvx/language/CountedTerms.h>
#include <qvx/language/WrittenTerms.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/DirectoryEnumeration.h>
#include <qvx/platform/FileStream.h>
#include <qvx/platform/FileTime.h>

#include "HitLocation.h"
#include "Printer.h"

namespace qvxgrep {

namespace {

// A file up to this size is read whole and searched in memory; a larger
// one through its stream.
constexpr int64_t ReadWhole = int64_t(64) << 20;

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
  FReads = !FSettings.Expression.empty() && !R.WithoutMatch && (R.PerLine || (!R.Quiet && (R.Lines || R.Json)));
  if (!FReads) return;
  Compile(FSettings.HitExpression, FSettings.Match, FHitCode);
  Compile(FSettings.Expression, FSettings.Match, FLineCode);
  // The terms of the expression and of the any-term one are the same, in the same order.
  FCounted = qvx::QVXKTCountedTerms(FLineCode);
  FTermNames = qvx::QVXKTWrittenTerms(FSettings.Expression);
}

std::unique_ptr<FoundFile> FoundFiles::Prepare(const qvx::TQVXKTFileRecord& Rec, qvx::TStream* Content) const {
  auto F = std::make_unique<FoundFile>();
  F->Rec = Rec;
  F->Content = Content;
  if (!FReads) return F;
  try {
    ReadAgain(*F);
    F->Read = true;
  } catch (const std::exception& E) {
    F->Messages.push_back(Rec.Dir + Rec.FileName + ": " + E.what());
    // Without its lines judged, a file is not known to be found.
    if (FSettings.Report.PerLine) F->Found = false;
    return F;
  }
  // A candidate none of whose lines holds was not found.
  if (F->Lines && F->Lines->Holding() == 0) F->Found = false;
  return F;
}

void FoundFiles::ReadAgain(FoundFile& F) const {
  if (F.Content == nullptr) {
    // Opened as a file stream, for its words when the file cannot be
    // opened, and read through a descriptor stream, which raises on a read
    // error where the file stream would end early: a second reading cut
    // short would print fewer lines without a word.
    const std::string Path = F.Rec.Dir + F.Rec.FileName;
    const qvx::TFileStream Opened(Path, qvx::fmOpenRead | qvx::fmShareDenyNone);
    const int Fd = ::fcntl(Opened.Handle(), F_DUPFD_CLOEXEC, 0);
    if (Fd < 0) throw SearchError("cannot read \"" + Path + "\": " + std::strerror(errno));
    F.Own = std::make_unique<qvx::TDescriptorStream>(Fd, true, Path);
    F.Content = F.Own.get();
    const int64_t Size = F.Own->Size();
    if (Size > 0 && Size <= ReadWhole) {
      // Searched in memory, where the engine scans the block itself.
      // A file shorter than it was a moment ago is an error, not fewer lines.
      F.Bytes.resize(static_cast<size_t>(Size));
      F.Own->ReadBuffer(F.Bytes.data(), Size);
      F.Own = std::make_unique<qvx::TReadOnlyMemoryStream>(F.Bytes.data(), static_cast<int64_t>(F.Bytes.size()));
      F.Content = F.Own.get();
    }
  }
  const MatchSettings& M = FSettings.Match;
  auto Search = [&M](const qvx::TSegment& Code) {
    return qvx::TQVXKTLineSearch{Code, M.MatchCase, M.WholeWords, M.Near, M.MaxHits};
  };
  F.Content->SetPosition(0);
  try {
    qvx::TQVXRefineExecuter Executer;
    Search(FHitCode).Configure(Executer);
    Executer.ExecuteCodeByStream(FHitCode, *F.Content);
    F.Detail = std::move(Executer.Detail);
  } catch (const std::exception& E) {
    throw SearchError(std::string("the search failed: ") + (*E.what() != '\0' ? E.what() : "unknown reason"));
  }
  F.Hits = CountedHits(F.Detail, FCounted);
  if (!FSettings.Report.PerLine) return;
  std::vector<qvx::TQVXKTHitSpan> Spans;
  for (const Hit& H : CountedHits(F.Detail, {})) Spans.push_back({H.Offset, H.Length});
  F.Lines = qvx::QVXKTLineVerdicts(Search(FLineCode), *F.Content, std::move(Spans));
}

bool FoundFiles::Write(FoundFile& F, const LineWriter::EmitFn& Emit, bool& Groups) const {
  const ReportSettings& R = FSettings.Report;
  if (R.Lines && F.Read && WriteLines(F, Emit, Groups)) return true;
  if (R.Json) {
    WriteJson(F, Emit);
    return false;
  }
  std::string Line = FormatEntry(F.Rec, R.Fields, false);
  if (R.Null) Line.back() = '\0';
  Emit(Line);
  return false;
}

RenderedFile FoundFiles::Render(const qvx::TQVXKTFileRecord& Rec, qvx::TStream* Content) const {
  RenderedFile R;
  R.File = Prepare(Rec, Content);
  bool Overflow = false;
  if (R.File->Found) {
    R.Text.emplace();
    const LineWriter::EmitFn Emit = [&R, &Overflow](std::string_view Text) {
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
    R.File->Bytes = std::string();
    R.File->Content = nullptr;
  }
  return R;
}

// The matching lines; false when the path is to be printed instead (no
// counted hit, and no lines chosen by --per-line).
bool FoundFiles::WriteLines(FoundFile& F, const LineWriter::EmitFn& Emit, bool& Groups) const {
  const std::string Path = F.Rec.Dir + F.Rec.FileName;
  try {
    if (F.Hits.empty() && !FSettings.Line.Count && !F.Lines) return false;
    LineWriter(FSettings.Line, Emit).Write(*F.Content, Path, F.Hits, Groups, F.Lines ? &*F.Lines : nullptr);
    return true;
  } catch (const std::exception& E) {
    F.Messages.push_back(Path + ": " + E.what());
    return false;
  }
}

// One JSON object: the entry, exact times, and its hits where the
// expression searched its content, each named by its term as written,
// with --per-line those of the lines that hold.
void FoundFiles::WriteJson(FoundFile& F, const LineWriter::EmitFn& Emit) const {
  qvx::TQVXKTFileRecord Rec = F.Rec;
  TakeExactTimes(Rec);
  std::vector<EntryHit> Located;
  if (F.Read) {
    try {
      std::vector<EntryHit> All = LocateHits(*F.Content, F.Hits, F.Detail);
      for (size_t I = 0; I < All.size(); ++I) {
        if (F.Lines && !F.Lines->Holds(All[I].Line)) continue;
        if (FTermNames.size() == F.Detail.size()) All[I].Term = FTermNames[F.Hits[I].Term];
        Located.push_back(std::move(All[I]));
      }
    } catch (const std::exception& E) {
      F.Messages.push_back(Rec.Dir + Rec.FileName + ": " + E.what());
    }
  }
  std::string Line = FormatEntry(Rec, FSettings.Report.Fields, true, Located);
  if (FSettings.Report.Null) Line.back() = '\0';
  Emit(Line);
}

}  // namespace qvxgrep
