#include "LineQuery.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include <qvx/language/CountedTerms.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FileStream.h>

namespace qvx {

TQVXKTFileContent::TQVXKTFileContent(const std::string& Path, const char* Bytes, int64_t ByteCount) {
  if (Bytes != nullptr) {
    FStream = std::make_unique<TReadOnlyMemoryStream>(Bytes, ByteCount);
    return;
  }
  // Opened as a file stream, for its words when the file cannot be opened,
  // and read through a descriptor stream, which raises on a read error
  // where the file stream would end early.
  const TFileStream Opened(Path, fmOpenRead | fmShareDenyNone);
  const int Fd = ::fcntl(Opened.Handle(), F_DUPFD_CLOEXEC, 0);
  if (Fd < 0) throw Exception("cannot read \"" + Path + "\": " + std::strerror(errno));
  FStream = std::make_unique<TDescriptorStream>(Fd, true, Path);
  const int64_t Size = FStream->Size();
  if (Size > 0 && Size <= ReadWhole) {
    // A file shorter than it was a moment ago is an error, not fewer lines.
    FBytes.resize(static_cast<size_t>(Size));
    FStream->ReadBuffer(FBytes.data(), Size);
    FStream = std::make_unique<TReadOnlyMemoryStream>(FBytes.data(), static_cast<int64_t>(FBytes.size()));
  }
}

TQVXKTLineQuery::TQVXKTLineQuery(const TSegment& HitCode, const TSegment& LineCode, bool PerLine,
                                 const TQVXKTLineQueryOptions& Options)
    : FPerLine(PerLine), FOptions(Options), FCounted(QVXKTCountedTerms(LineCode)) {
  FHitCode.AddSegment(HitCode);
  FLineCode.AddSegment(LineCode);
}

TQVXKTTextHits TQVXKTLineQuery::Search(TStream& Content) const {
  auto Search = [this](const TSegment& Code) {
    return TQVXKTLineSearch{Code, FOptions.MatchCase, FOptions.WholeWordsOnly, FOptions.NearestLength,
                            FOptions.MaxHits};
  };
  TQVXKTTextHits Found;
  Content.SetPosition(0);
  try {
    TQVXRefineExecuter Executer;
    Search(FHitCode).Configure(Executer);
    Executer.ExecuteCodeByStream(FHitCode, Content);
    Found.Detail = std::move(Executer.Detail);
  } catch (const std::exception& E) {
    throw Exception(std::string("the search failed: ") + (*E.what() != '\0' ? E.what() : "unknown reason"));
  }
  Found.Hits = QVXKTCountedHits(Found.Detail, FCounted);
  if (!FPerLine) return Found;
  std::vector<TQVXKTHitSpan> Spans;
  for (const TQVXKTLineHit& H : QVXKTCountedHits(Found.Detail, {})) Spans.push_back({H.Offset, H.Length});
  Found.Verdicts = QVXKTLineVerdicts(Search(FLineCode), Content, std::move(Spans));
  return Found;
}

}  // namespace qvx
