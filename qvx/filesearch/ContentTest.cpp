#include <qvx/filesearch/ContentTest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FileStream.h>
#include <qvx/platform/Stream.h>

namespace qvx {

namespace {

std::string OpenError(const std::string& Path, const std::string& Why) {
  return "Cannot open file \"" + Path + "\". " + Why;
}

const char* const kNotRegular = "Not a regular file";

// A read-only buffered stream over a descriptor it owns: the content test's
// way through files too large to hold in memory.
class TDescriptorStream : public TStream {
public:
  explicit TDescriptorStream(int Fd) : FFd(Fd), FBuffer(65536) {}
  ~TDescriptorStream() override { ::close(FFd); }
  std::string ClassName() const override { return "TDescriptorStream"; }

  int64_t Read(void* Buffer, int64_t Count) override {
    char* Out = static_cast<char*>(Buffer);
    int64_t Total = 0;
    while (Total < Count) {
      if (FPosition >= FBufStart && FPosition < FBufStart + FBufLen) {
        int64_t N = std::min(Count - Total, FBufStart + FBufLen - FPosition);
        std::memcpy(Out + Total, FBuffer.data() + (FPosition - FBufStart), static_cast<size_t>(N));
        FPosition += N;
        Total += N;
        continue;
      }
      ssize_t N = ::pread(FFd, FBuffer.data(), FBuffer.size(), FPosition);
      if (N < 0 && errno == EINTR) continue;
      if (N < 0) throw EReadError("Stream read error: " + std::string(std::strerror(errno)));
      FBufStart = FPosition;
      FBufLen = N;
      if (N == 0) break;
    }
    return Total;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    switch (Origin) {
      case TSeekOrigin::soBeginning: FPosition = Offset; break;
      case TSeekOrigin::soCurrent: FPosition += Offset; break;
      case TSeekOrigin::soEnd: {
        struct stat St {};
        FPosition = (::fstat(FFd, &St) == 0 ? St.st_size : 0) + Offset;
        break;
      }
    }
    return FPosition;
  }

private:
  int FFd;
  std::vector<char> FBuffer;
  int64_t FPosition = 0, FBufStart = 0, FBufLen = 0;
};

// Opens Path for reading if it is a regular file: without blocking (a FIFO
// swapped in after the check would otherwise stall the open), and checked
// again on the descriptor itself. -1 and Error otherwise. Unless the
// caller's own look at the entry found a regular file, the path is looked
// at first, so that nothing but a regular file is ever opened (opening a
// device can have effects of its own).
int OpenRegular(const std::string& Path, std::string& Error, int64_t& Size, bool SeenRegular) {
  struct stat Before {};
  if (!SeenRegular && ::stat(Path.c_str(), &Before) == 0 && !S_ISREG(Before.st_mode)) {
    Error = OpenError(Path, kNotRegular);
    return -1;
  }
  int Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Fd < 0) {
    Error = OpenError(Path, std::strerror(errno));
    return -1;
  }
  struct stat St {};
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    Error = OpenError(Path, kNotRegular);
    ::close(Fd);
    return -1;
  }
  // O_NONBLOCK has no effect on reads of a regular file, so it stays set.
  Size = St.st_size;
  return Fd;
}

// Reads the whole file into Buffer (to its end, should it have grown).
bool ReadAll(int Fd, int64_t Size, std::vector<char>& Buffer, int64_t& Length, const std::string& Path,
             std::string& Error) {
  const size_t Wanted = static_cast<size_t>(std::max<int64_t>(Size, 0)) + 1;
  // The old content is not needed: let it go before the larger block is
  // taken, so that the two are never held at once.
  if (Wanted > Buffer.capacity()) std::vector<char>().swap(Buffer);
  Buffer.resize(Wanted);
  Length = 0;
  for (;;) {
    if (static_cast<size_t>(Length) == Buffer.size()) Buffer.resize(Buffer.size() * 2);
    ssize_t N = ::read(Fd, Buffer.data() + Length, Buffer.size() - static_cast<size_t>(Length));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) {
      Error = "Cannot read file \"" + Path + "\". " + std::strerror(errno);
      return false;
    }
    if (N == 0) return true;
    Length += N;
  }
}

}  // namespace

bool QVXKTContentTestReference(TQVXRefine& Refine, const std::string& Expression, const std::string& Path,
                               std::string& Error) {
  Error.clear();
  if (!Refine.ParseTemplate(Expression)) return false;
  struct stat St {};
  if (::stat(Path.c_str(), &St) == 0 && !S_ISREG(St.st_mode)) {
    Error = OpenError(Path, kNotRegular);
    return false;
  }
  try {
    TFileStream Stream(Path, fmOpenRead);
    TQVXRefineDetail Detail;
    return Refine.SearchTemplateInStream(Stream, Detail);
  } catch (const EFOpenError& E) {
    Error = E.what();
    return false;
  }
}

TQVXKTContentTester::TQVXKTContentTester(TQVXRefine& Refine, std::string Expression)
    : FRefine(Refine), FExpression(std::move(Expression)) {}

void TQVXKTContentTester::Refresh() {
  if (!FCompiled || FRefine.MatchCase() != FKeyMatchCase || FRefine.Template() != FKeyTemplate) {
    FKeyMatchCase = FRefine.MatchCase();
    FKeyTemplate = FRefine.Template();
    // The same two compilations the plain test makes, in its order, so that
    // the refine's Code and Messages end up as they would.
    FExpressionCompiles = FRefine.ParseTemplate(FExpression);
    FCode.Clear();
    if (FExpressionCompiles) {
      FRefine.ParseTemplate(FKeyTemplate);
      FCode.AddSegment(*FRefine.Code());
    }
    FCompiled = true;
    ++FGeneration;
  }
  if (FRefine.WholeWordsOnly() != FKeyWholeWords || FRefine.NearestLength() != FKeyNearest) {
    FKeyWholeWords = FRefine.WholeWordsOnly();
    FKeyNearest = FRefine.NearestLength();
    ++FGeneration;
  }
}

uint64_t TQVXKTContentTester::Generation() {
  Refresh();
  return FGeneration;
}

bool TQVXKTContentTester::Test(const std::string& Path, std::string& Error) { return Test(Path, Error, false); }

bool TQVXKTContentTester::Test(const std::string& Path, std::string& Error, bool SeenRegular) {
  Error.clear();
  Refresh();
  if (!FExpressionCompiles) return false;
  int64_t Size = 0;
  int Fd = OpenRegular(Path, Error, Size, SeenRegular);
  if (Fd < 0) return false;
  struct TCloser {
    int Fd;
    ~TCloser() {
      if (Fd >= 0) ::close(Fd);
    }
  } Closer{Fd};
  if (FCode.Count() == 0) return false;

  TQVXRefineExecuter Executer;
  Executer.NearestLength = FKeyNearest;
  Executer.WholeWordsOnly = FKeyWholeWords;
  Executer.MatchCase = FKeyMatchCase;
  if (Size > FMemoryLimit) {
    TDescriptorStream Stream(Fd);
    Closer.Fd = -1;
    // As the refine's own search: an evaluation that fails answers false.
    try {
      return Executer.ExecuteCodeByStream(FCode, Stream);
    } catch (const std::exception&) {
      return false;
    }
  }
  int64_t Length = 0;
  if (!ReadAll(Fd, Size, FBuffer, Length, Path, Error)) return false;
  ::close(Fd);
  Closer.Fd = -1;
  bool Result;
  try {
    TReadOnlyMemoryStream Stream(FBuffer.data(), Length);
    Result = Executer.ExecuteCodeByStream(FCode, Stream);
  } catch (const std::exception&) {
    Result = false;
  }
  // One huge file should not keep its buffer for the rest of the search.
  if (FBuffer.capacity() > (size_t(16) << 20)) std::vector<char>().swap(FBuffer);
  return Result;
}

}  // namespace qvx
