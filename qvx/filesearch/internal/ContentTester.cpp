#include <qvx/filesearch/internal/ContentTester.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/ContentPrefilter.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/DirectoryEnumeration.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FileStream.h>
#include <qvx/platform/HugePages.h>
#include <qvx/platform/InputCopy.h>
#include <qvx/platform/LongPath.h>
#include <qvx/platform/Stream.h>

namespace qvx {

namespace {

using K = TQVXKTFileErrorKind;

const char* const kNotRegular = "Not a regular file";
const char* const kShrank = "The file shrank while it was read";

static_assert(QVXKTBinaryBlock == QVXKTEncodingHead, "the binary test's block is the head an encoding is chosen on");

// A buffer larger than this is let go before the next file, so that one
// huge file does not keep its memory for the rest of the search.
constexpr int64_t kKeptBuffer = int64_t(16) << 20;
// The most a buffer is made larger than its first file needs.
constexpr int64_t kPresized = int64_t(1) << 20;

struct TCloser {
  int Fd;
  ~TCloser() {
    if (Fd >= 0) ::close(Fd);
  }
};

// Opens the file at Place for reading if it is a regular file: without
// blocking (a FIFO swapped in after the walk's look would otherwise stall
// the open), relative to its directory where the walk has that open. A
// place the walk did not see as a regular file is looked at by path first
// (unless its listing gave it as one) and checked again on the
// descriptor, so that nothing but a regular file is opened or read; the
// walk's own look stands for both otherwise. A file known by its listed
// type alone that is gone by now is not there to test, as one gone before
// the walk's look: -1 without an error. -1 and Error when it cannot be
// opened; Size receives the size to read.
int OpenRegular(const TQVXKTFilePlace& Place, TQVXKTFileError& Error, int64_t& Size) {
  const std::string& Path = Place.Path;
  const bool Listed = Place.Entry != nullptr && Place.Entry->TypeOnly;
  struct stat Before {};
  if (!Place.SeenRegular && !Listed && StatLongPath(Path, Before) == 0 && !S_ISREG(Before.st_mode)) {
    Error = QVXKTFileError(K::NotRegularFile, Path, kNotRegular);
    return -1;
  }
  const int Flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const bool Relative = Place.DirFd >= 0 && Place.Name != nullptr;
  const int Fd = Relative ? ::openat(Place.DirFd, Place.Name, Flags) : OpenLongPath(Path, Flags);
  if (Fd < 0) {
    if (!(Listed && errno == ENOENT)) Error = QVXKTFileError(K::CannotOpen, Path, errno);
    return -1;
  }
  if (Place.SeenRegular) {
    Size = Place.SeenSize;
    return Fd;
  }
  struct stat St {};
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    Error = QVXKTFileError(K::NotRegularFile, Path, kNotRegular);
    ::close(Fd);
    return -1;
  }
  // O_NONBLOCK has no effect on reads of a regular file, so it stays set.
  Size = St.st_size;
  return Fd;
}

// Reads up to Count bytes at Buffer; the number read (fewer only at the end
// of the file), or -1 with errno.
int64_t ReadUpTo(int Fd, char* Buffer, int64_t Count) {
  int64_t Got = 0;
  while (Got < Count) {
    const ssize_t N = ::read(Fd, Buffer + Got, static_cast<size_t>(std::min<int64_t>(Count - Got, 1 << 30)));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return -1;
    if (N == 0) break;
    Got += N;
  }
  return Got;
}

// The two compilations the plain test makes, in its order, on Compiler
// (whose MatchCase is Key's): the search's expression, which only decides
// whether files can pass, then Key's Template, whose code is searched.
void CompileKey(TQVXRefine& Compiler, const std::string& Expression, TQVXKTContentKey& Key) {
  Key.ExpressionCompiles = Compiler.ParseTemplate(Expression);
  Key.Code.Clear();
  if (!Key.ExpressionCompiles) return;
  Compiler.ParseTemplate(Key.Template);
  Key.Code.AddSegment(*Compiler.Code());
}

}  // namespace

// ---------------------------------------------------------------------------
// TQVXKTFileContentTest

TQVXKTFileContentTest::TQVXKTFileContentTest() = default;
TQVXKTFileContentTest::~TQVXKTFileContentTest() = default;

bool TQVXKTFileContentTest::Test(const TQVXKTContentKey& Key, const TQVXKTFilePlace& Place, TQVXKTFileError& Error) {
  Error.Clear();
  FPassedBytes = nullptr;
  FPassedSize = 0;
  FJudged = false;
  FJudgedMade.reset();
  // Kept for PassedBytes until now.
  if (static_cast<int64_t>(FBuffer.Bytes()) > kKeptBuffer) FBuffer.Release();
  if (!Key.ExpressionCompiles) return false;
  // An entry known by its type alone has no identity to compare.
  if (Key.Candidates && Place.Entry != nullptr && !Place.Entry->TypeOnly &&
      !Key.Candidates->MayHold(Place.Path, *Place.Entry))
    return false;
  int64_t Size = 0;
  const int Fd = OpenRegular(Place, Error, Size);
  if (Fd < 0) return false;
  return Evaluate(Key, Fd, Size, Place.Path, Error);
}

bool TQVXKTFileContentTest::Evaluate(const TQVXKTContentKey& Key, int Fd, int64_t Size, const std::string& Path,
                                     TQVXKTFileError& Error) {
  TCloser Closer{Fd};
  FDecoded.reset();
  if (Key.Code.Count() == 0) return false;

  TQVXRefineExecuter Executer;
  // A file passes or fails: no detail, and a term stops at the hit that
  // decides it.
  Executer.DecideOnly = true;
  Executer.NearestLength = Key.NearestLength;
  Executer.MaxHits = Key.MaxHits;
  Executer.WholeWordsOnly = Key.WholeWordsOnly;
  Executer.WholeLinesOnly = Key.WholeLinesOnly;
  Executer.MatchCase = Key.MatchCase;
  Executer.TextKind = Key.TextKind;
  // Only the answer is wanted here; the exceptions the executor raises
  // (a list beyond what positions can index, memory) are reasons, while
  // anything else (a worker's search being given up) goes to the caller.
  auto Run = [&](TStream& Stream) {
    try {
      return Executer.ExecuteCodeByStream(Key.Code, Stream);
    } catch (const EReadError& E) {
      Error = QVXKTFileError(K::CannotRead, Path, E.what());
    } catch (const std::exception& E) {
      Error = QVXKTFileError(K::CannotSearch, Path, E.what());
    }
    return false;
  };

  // "none" never looks at the bytes for an encoding; anything else decides
  // from the file's head.
  const bool MayDecode = Key.Encoding != QVXKTRawEncoding;
  // The choice depends on the head alone (the first QVXKTEncodingHead bytes,
  // which are also the binary test's block), so it is made once.
  std::optional<TQVXKTEncodingChoice> Chosen;
  auto Choose = [&Key, MayDecode, &Chosen](const char* Head, int64_t Length) -> const TQVXKTEncodingChoice& {
    if (!Chosen)
      Chosen =
          MayDecode ? QVXKTChooseEncoding(Head, static_cast<size_t>(Length), Key.Encoding) : TQVXKTEncodingChoice{};
    return *Chosen;
  };

  bool Whole = Size <= FMemoryLimit;
  if (!Whole && (FSkipBinary || MayDecode)) {
    // The first block on its own, the stream then reading from the start.
    std::unique_ptr<char[]> Block(new char[QVXKTBinaryBlock]);
    int64_t Got = 0;
    while (Got < static_cast<int64_t>(QVXKTBinaryBlock)) {
      const ssize_t N = ::pread(Fd, Block.get() + Got, QVXKTBinaryBlock - static_cast<size_t>(Got), Got);
      if (N < 0 && errno == EINTR) continue;
      if (N < 0) {
        Error = QVXKTFileError(K::CannotRead, Path, errno);
        return false;
      }
      if (N == 0) break;
      Got += N;
    }
    // A file to decode is read whole below, however large.
    const TQVXKTEncodingChoice& Choice = Choose(Block.get(), Got);
    const bool Decoded = Choice.Kind != TQVXKTEncodingKind::Raw;
    if (FSkipBinary && !QVXKTZeroBytesAreText(Choice) && QVXKTLooksBinary(Block.get(), static_cast<size_t>(Got)))
      return false;
    Whole = Decoded;
  }
  if (!Whole && FJudge != nullptr) {
    // Judged where it would be read block by block: the judge's one
    // reading is the test's, and its work is made from it.
    const size_t Slash = Path.rfind('/');
    const std::string Dir = Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
    const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    std::optional<TQVXKTJudged> Judged;
    try {
      Judged = FJudge->Judge(Dir, Name, Fd, Size, Key.Template);
    } catch (const std::exception&) {
      Judged.reset();  // as if it had declined; a search given up raises no std::exception
    }
    if (Judged) {
      FJudged = true;
      if (Judged->Passes) FJudgedMade = std::move(Judged->Made);
      return Judged->Passes;
    }
  }
  if (!Whole) {
    // The block-wise search takes this thread's buffer where it is large
    // enough for a block, and gives it back after.
    FBuffer.Release();
    TDescriptorStream Stream(Fd, true, Path);
    Closer.Fd = -1;
    const bool Passed = Run(Stream);
    // Read block by block, a file that shrank meanwhile was searched only
    // in part: no answer, as for one read whole.
    if (!Error.Failed() && Stream.Size() < Size) {
      Error = QVXKTFileError(K::CannotRead, Path, kShrank);
      return false;
    }
    return Passed;
  }

  // A size of 0 is also what pseudo-files report whatever they hold, so
  // those are read to their end.
  const int64_t Want = Size > 0 ? Size : 65536;
  if (Want > static_cast<int64_t>(FBuffer.Bytes())) {
    FBuffer.Release();
    // As large as the memory limit (up to kPresized) at once, the pages
    // faulted in only as files reach them: a buffer grown file by file
    // would be faulted in afresh at every step; or the one this thread's
    // block-wise search holds, where it is large enough. Page-aligned: the
    // kernel copies into an aligned buffer several times faster than into
    // one that malloc's header has moved off the page.
    const int64_t Capacity = std::max(Want, std::min(FMemoryLimit, kPresized));
    auto Slot = &TReusedBuffer::Slot<TReusedBuffer::TFileBytes>;
    const bool Held = static_cast<int64_t>(Slot().Bytes) >= Want;
    FBuffer = TReusedBuffer(Slot, static_cast<size_t>(Held ? Want : Capacity), static_cast<size_t>(kKeptBuffer));
    if (!Held) QVXKTAdviseHugePages(FBuffer.Data(), static_cast<size_t>(Want));
  }
  // Read whole in one go; under SkipBinary the first block comes first, so
  // that a binary file is read no further.
  const int64_t First = FSkipBinary ? std::min<int64_t>(Want, QVXKTBinaryBlock) : Want;
  int64_t Length = ReadUpTo(Fd, FBuffer.Data(), First);
  if (Length >= 0 && FSkipBinary) {
    // Text where zero bytes are usual is judged once decoded, below.
    if (!QVXKTZeroBytesAreText(Choose(FBuffer.Data(), Length)) &&
        QVXKTLooksBinary(FBuffer.Data(), static_cast<size_t>(Length)))
      return false;
    if (Length == First && Want > First) {
      const int64_t Rest = ReadUpTo(Fd, FBuffer.Data() + First, Want - First);
      Length = Rest < 0 ? -1 : First + Rest;
    }
  }
  if (Length < 0) {
    Error = QVXKTFileError(K::CannotRead, Path, errno);
    return false;
  }
  if (Size == 0 && Length == Want) {
    // A pseudo-file with more to give. A stream over it would end at the
    // size it reports, 0, so the whole of it is copied, as standard input
    // is, and searched in the copy.
    std::unique_ptr<TStream> Copy;
    if (::lseek(Fd, 0, SEEK_SET) != 0) {
      Error = QVXKTFileError(K::CannotRead, Path, errno);
      return false;
    }
    try {
      Copy = QVXKTCopyInput(Fd, "\"" + Path + "\"", QVXKTTemporaryFolder());
    } catch (const EInOutError& E) {
      Error = QVXKTFileError(K::CannotRead, Path, E.what());
      return false;
    }
    return Run(*Copy);
  }
  if (Length < Size) {
    // Short of what the walk saw: a file that shrank is not the file the
    // walk reported; one whose size never meant its length (a pseudo-file)
    // is searched as read.
    struct stat St {};
    if (::fstat(Fd, &St) == 0 && St.st_size < Size) {
      Error = QVXKTFileError(K::CannotRead, Path, kShrank);
      return false;
    }
  }
  ::close(Fd);
  Closer.Fd = -1;
  const TQVXKTEncodingChoice Choice = Choose(FBuffer.Data(), Length);
  const char* Text = FBuffer.Data();
  int64_t TextSize = Length;
  if (Choice.Kind != TQVXKTEncodingKind::Raw) {
    try {
      FDecoded = std::make_unique<TQVXKTDecodedText>(FBuffer.Data(), static_cast<size_t>(Length), Choice);
    } catch (const std::exception& E) {
      // A converter the system will not open (or memory for the text):
      // this file has no answer, and says why.
      Error = QVXKTFileError(K::CannotRead, Path, std::string("cannot decode it as ") + Choice.Name + ": " + E.what());
      return false;
    }
    Text = FDecoded->Data();
    TextSize = FDecoded->Size();
    if (FSkipBinary && QVXKTLooksBinary(Text, static_cast<size_t>(std::min<int64_t>(TextSize, QVXKTBinaryBlock))))
      return false;
  }
  TReadOnlyMemoryStream Stream(Text, TextSize);
  const bool Result = Run(Stream);
  if (Result && !Error.Failed()) {
    FPassedBytes = FBuffer.Data();
    FPassedSize = Length;
  }
  return Result;
}

// ---------------------------------------------------------------------------
// TQVXKTContentTester

TQVXKTContentTester::TQVXKTContentTester(TQVXRefine& Refine, std::string Expression)
    : FRefine(Refine), FExpression(std::move(Expression)) {}

void TQVXKTContentTester::Refresh() {
  const bool Recompile = !FCompiled || FRefine.MatchCase() != FKey->MatchCase || FRefine.Template() != FKey->Template ||
                         FRefine.TextKind() != FKey->TextKind;
  if (!Recompile && FRefine.WholeWordsOnly() == FKey->WholeWordsOnly &&
      FRefine.WholeLinesOnly() == FKey->WholeLinesOnly && FEncoding == FKey->Encoding &&
      FRefine.NearestLength() == FKey->NearestLength && FRefine.MaxHits() == FKey->MaxHits)
    return;
  auto Key = std::make_shared<TQVXKTContentKey>();
  if (Recompile) {
    Key->MatchCase = FRefine.MatchCase();
    Key->TextKind = FRefine.TextKind();
    Key->Template = FRefine.Template();
    // On the refine itself, so that its Code and Messages end up as the
    // plain test leaves them.
    CompileKey(FRefine, FExpression, *Key);
    FCompiled = true;
    if (FPrefilter != nullptr && Key->ExpressionCompiles) Key->Candidates = FPrefilter->Begin(*Key);
  } else {
    Key->MatchCase = FKey->MatchCase;
    Key->TextKind = FKey->TextKind;
    Key->Template = FKey->Template;
    Key->ExpressionCompiles = FKey->ExpressionCompiles;
    Key->Code.AddSegment(FKey->Code);
    Key->Candidates = FKey->Candidates;
  }
  Key->WholeWordsOnly = FRefine.WholeWordsOnly();
  Key->WholeLinesOnly = FRefine.WholeLinesOnly();
  Key->NearestLength = FRefine.NearestLength();
  Key->MaxHits = FRefine.MaxHits();
  Key->Encoding = FEncoding;
  FKey = std::move(Key);
  ++FGeneration;
}

std::shared_ptr<const TQVXKTContentKey> TQVXKTContentTester::PredictKey() const {
  try {
    TQVXRefine Compiler(nullptr);
    Compiler.SetMatchCase(FRefine.MatchCase());
    Compiler.SetTextModel(FRefine.TextModel());
    auto Key = std::make_shared<TQVXKTContentKey>();
    Key->MatchCase = FRefine.MatchCase();
    Key->TextKind = FRefine.TextKind();
    Key->Template = FRefine.Template();
    Key->WholeWordsOnly = FRefine.WholeWordsOnly();
    Key->WholeLinesOnly = FRefine.WholeLinesOnly();
    Key->NearestLength = FRefine.NearestLength();
    Key->MaxHits = FRefine.MaxHits();
    Key->Encoding = FEncoding;
    CompileKey(Compiler, FExpression, *Key);
    if (FPrefilter != nullptr && Key->ExpressionCompiles) Key->Candidates = FPrefilter->Begin(*Key);
    return Key;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void TQVXKTContentTester::DropPrefilter() {
  FPrefilter = nullptr;
  if (!FKey || !FKey->Candidates) return;
  auto Key = std::make_shared<TQVXKTContentKey>();
  Key->Template = FKey->Template;
  Key->TextKind = FKey->TextKind;
  Key->MatchCase = FKey->MatchCase;
  Key->WholeWordsOnly = FKey->WholeWordsOnly;
  Key->WholeLinesOnly = FKey->WholeLinesOnly;
  Key->NearestLength = FKey->NearestLength;
  Key->MaxHits = FKey->MaxHits;
  Key->ExpressionCompiles = FKey->ExpressionCompiles;
  Key->Encoding = FKey->Encoding;
  Key->Code.AddSegment(FKey->Code);
  FKey = std::move(Key);
  ++FGeneration;
}

uint64_t TQVXKTContentTester::Generation() {
  Refresh();
  return FGeneration;
}

bool TQVXKTContentTester::Test(const std::string& Path, TQVXKTFileError& Error) {
  return Test(TQVXKTFilePlace{Path}, Error);
}

bool TQVXKTContentTester::Test(const TQVXKTFilePlace& Place, TQVXKTFileError& Error) {
  Error.Clear();
  Refresh();
  return FFile.Test(*FKey, Place, Error);
}

}  // namespace qvx
