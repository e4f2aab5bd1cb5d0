#include "LineQuery.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <qvx/language/CountedTerms.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FileStream.h>
#include <qvx/platform/HugePages.h>
#include <qvx/platform/InputCopy.h>

namespace qvx {

void TQVXKTFileContent::TakeText(const char* Bytes, int64_t Size, const std::string& Encoding) {
  FChoice = QVXKTChooseEncoding(Bytes, static_cast<size_t>(Size), Encoding);
  if (FChoice.Kind != TQVXKTEncodingKind::Raw) {
    FDecoded = std::make_unique<TQVXKTDecodedText>(Bytes, static_cast<size_t>(Size), FChoice);
    Bytes = FDecoded->Data();
    Size = FDecoded->Size();
  }
  FStream = std::make_unique<TReadOnlyMemoryStream>(Bytes, Size);
}

std::string TQVXKTFileContent::EncodingOf(const std::string& Path, const std::string& Encoding) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Fd < 0) return {};
  std::string Head(QVXKTEncodingHead, '\0');
  size_t Got = 0;
  while (Got < Head.size()) {
    const ssize_t N = ::read(Fd, Head.data() + Got, Head.size() - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Got += static_cast<size_t>(N);
  }
  ::close(Fd);
  return QVXKTChooseEncoding(Head.data(), Got, Encoding).Name;
}

TQVXKTFileContent::TQVXKTFileContent(const std::string& Path, const char* Bytes, int64_t ByteCount, int64_t Bound,
                                     const std::string& Encoding) {
  if (Bytes != nullptr) {
    TakeText(Bytes, ByteCount, Encoding);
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
  if (Size > Bound) {
    if (Encoding == QVXKTRawEncoding) return;
    // Text to decode is read whole, however large: the head decides.
    std::string Head(QVXKTEncodingHead, '\0');
    Head.resize(
        static_cast<size_t>(std::max<int64_t>(FStream->Read(Head.data(), static_cast<int64_t>(Head.size())), 0)));
    FStream->SetPosition(0);
    FChoice = QVXKTChooseEncoding(Head.data(), Head.size(), Encoding);
    if (FChoice.Kind == TQVXKTEncodingKind::Raw) return;
    FBytes.reserve(static_cast<size_t>(Size));
    QVXKTAdviseHugePages(FBytes.data(), FBytes.capacity());
    FBytes.resize(static_cast<size_t>(Size));
    FStream->ReadBuffer(FBytes.data(), Size);
    TakeText(FBytes.data(), Size, Encoding);
    return;
  }
  // A file shorter than it was a moment ago is an error, not fewer lines.
  FBytes.resize(static_cast<size_t>(std::max<int64_t>(Size, 0)));
  FStream->ReadBuffer(FBytes.data(), static_cast<int64_t>(FBytes.size()));
  // The size is only what the file reported: a pseudo-file reports 0
  // whatever it holds, and a file may have grown. Its lines are in what it
  // yields, read to its end as the content test read it for the answer.
  constexpr int64_t Chunk = int64_t(1) << 16;
  for (;;) {
    const size_t Had = FBytes.size();
    const int64_t Room = std::min<int64_t>(Chunk, Bound + 1 - static_cast<int64_t>(Had));
    if (Room <= 0) break;
    FBytes.resize(Had + static_cast<size_t>(Room));
    const int64_t Got = FStream->Read(FBytes.data() + Had, Room);
    FBytes.resize(Had + static_cast<size_t>(std::max<int64_t>(Got, 0)));
    if (Got <= 0) break;
  }
  if (static_cast<int64_t>(FBytes.size()) > Bound) {
    // More than is kept in memory, with no size to trust: copied whole
    // (the descriptor's own offset is still at the start, the reads above
    // were positioned), and searched in the copy, which reads to its end.
    FBytes.clear();
    FBytes.shrink_to_fit();
    FStream =
        QVXKTCopyInput(static_cast<TDescriptorStream&>(*FStream).Handle(), "\"" + Path + "\"", QVXKTTemporaryFolder());
    return;
  }
  TakeText(FBytes.data(), static_cast<int64_t>(FBytes.size()), Encoding);
}

TQVXKTLineQuery::TQVXKTLineQuery(const TSegment& HitCode, const TSegment& LineCode, bool PerLine,
                                 const TQVXKTLineQueryOptions& Options)
    : FPerLine(PerLine), FOptions(Options), FCounted(QVXKTCountedTerms(LineCode)) {
  FHitCode.AddSegment(HitCode);
  FLineCode.AddSegment(LineCode);
}

TQVXKTTextHits TQVXKTLineQuery::Search(TStream& Content) const {
  auto Search = [this](const TSegment& Code) {
    return TQVXKTLineSearch{Code,
                            FOptions.MatchCase,
                            FOptions.WholeWordsOnly,
                            FOptions.NearestLength,
                            FOptions.MaxHits,
                            FOptions.TextKind,
                            FOptions.WholeLinesOnly};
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
