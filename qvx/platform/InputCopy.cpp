#include <qvx/platform/InputCopy.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <qvx/platform/Application.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/Exceptions.h>

namespace qvx {

namespace {

[[noreturn]] void Refuse(const std::string& Message, int Errno) {
  throw EInOutError(Message + ": " + std::strerror(Errno));
}

int OpenTemporary(const std::string& Folder, const std::string& What, bool Anonymous) {
  if (Anonymous) {
    const int Fd = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (Fd >= 0) return Fd;
    // Only a file system without O_TMPFILE is worth the named way; a
    // folder that is missing or closed to us fails that way too, and the
    // first reason is the one to give.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      Refuse("cannot make a temporary file in " + Folder + " to hold " + What, errno);
  }
  std::string Template = Folder + "/qvx-input-XXXXXX";
  const int Fd = ::mkostemp(Template.data(), O_CLOEXEC);
  if (Fd < 0) Refuse("cannot make a temporary file in " + Folder + " to hold " + What, errno);
  ::unlink(Template.c_str());
  return Fd;
}

bool WriteAll(int Fd, const char* Data, size_t Size) {
  while (Size > 0) {
    const ssize_t N = ::write(Fd, Data, Size);
    if (N < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (N == 0) {
      errno = ENOSPC;
      return false;
    }
    Data += N;
    Size -= static_cast<size_t>(N);
  }
  return true;
}

}  // namespace

std::string QVXKTTemporaryFolder() {
  const char* Folder = std::getenv("TMPDIR");
  return Folder != nullptr && *Folder != '\0' ? Folder : "/tmp";
}

int64_t QVXKTReadInput(int Fd, char* Buffer, int64_t Size, const std::string& What) {
  // A pipe may be endless or idle (tail -f, yes): the messages are
  // serviced between reads, and at least every 100 ms while nothing comes,
  // so that a search cancelled meanwhile (Ctrl-C) ends the reading through
  // the calling thread's pump hook, which raises.
  pollfd Wait{Fd, POLLIN, 0};
  const int Ready = ::poll(&Wait, 1, 100);
  Application().ProcessMessages();
  if (Ready < 0 && errno != EINTR) Refuse("cannot read " + What, errno);
  if (Ready <= 0) return -1;
  const ssize_t N = ::read(Fd, Buffer, static_cast<size_t>(Size));
  if (N < 0) {
    if (errno == EINTR || errno == EAGAIN) return -1;
    Refuse("cannot read " + What, errno);
  }
  return N;
}

std::unique_ptr<TStream> QVXKTCopyInput(int Fd, const std::string& What, const std::string& Folder, bool Anonymous,
                                        std::string_view Head) {
  const int Copy = OpenTemporary(Folder, What, Anonymous);
  // Owned from here on, so that every way out closes it.
  auto Stream = std::make_unique<TDescriptorStream>(Copy, true, What);
  const auto Copied = [&](const char* Bytes, size_t Size) {
    if (!WriteAll(Copy, Bytes, Size)) Refuse("cannot copy " + What + " to a temporary file in " + Folder, errno);
  };
  Copied(Head.data(), Head.size());
  std::vector<char> Buffer(1 << 20);
  for (;;) {
    const int64_t N = QVXKTReadInput(Fd, Buffer.data(), static_cast<int64_t>(Buffer.size()), What);
    if (N == 0) break;
    if (N > 0) Copied(Buffer.data(), static_cast<size_t>(N));
  }
  return Stream;
}

int QVXKTOpenTemporaryFile(const std::string& What) { return OpenTemporary(QVXKTTemporaryFolder(), What, true); }

void QVXKTAppendToTemporary(int Fd, const char* Bytes, size_t Size, const std::string& What) {
  if (!WriteAll(Fd, Bytes, Size))
    Refuse("cannot copy " + What + " to a temporary file in " + QVXKTTemporaryFolder(), errno);
}

bool QVXKTInputWorthSearching(int Fd) {
  struct stat St {};
  if (::fstat(Fd, &St) != 0) return false;
  return S_ISREG(St.st_mode) || S_ISFIFO(St.st_mode) || S_ISSOCK(St.st_mode);
}

std::unique_ptr<TStream> QVXKTOpenInput(int Fd, const std::string& What, std::string_view Head) {
  struct stat St {};
  if (::fstat(Fd, &St) != 0) Refuse("cannot read " + What, errno);
  if (Head.empty() && S_ISREG(St.st_mode) && St.st_size > 0 && ::lseek(Fd, 0, SEEK_CUR) == 0) {
    // pread leaves the offset alone; a reader after us expects it at the
    // end, where reading the whole input would have left it.
    ::lseek(Fd, 0, SEEK_END);
    return std::make_unique<TDescriptorStream>(Fd, false, What);
  }
  return QVXKTCopyInput(Fd, What, QVXKTTemporaryFolder(), true, Head);
}

}  // namespace qvx
