// A directory of its own under the system's temporary directory, for the
// tests: made when the object is, removed with everything in it (read-only
// directories included) when it goes. Paths given to its helpers are
// relative to it; the helpers make the parent directories they need and
// throw std::runtime_error when the system refuses.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace qvx::testing {

class TTempTree {
public:
  // Named Prefix followed by six random characters.
  explicit TTempTree(const std::string& Prefix = "qvx_test_") {
    std::string Pattern = (std::filesystem::temp_directory_path() / (Prefix + "XXXXXX")).string();
    if (::mkdtemp(Pattern.data()) == nullptr) Fail("mkdtemp", Pattern);
    FRoot = Pattern;
  }
  ~TTempTree() {
    std::error_code Ec;
    // Give back write permission first, or read-only directories stay behind.
    for (auto It = std::filesystem::recursive_directory_iterator(FRoot, Ec);
         !Ec && It != std::filesystem::recursive_directory_iterator(); It.increment(Ec))
      if (!It->is_symlink()) ::chmod(It->path().c_str(), 0755);
    std::filesystem::remove_all(FRoot, Ec);
  }
  TTempTree(const TTempTree&) = delete;
  TTempTree& operator=(const TTempTree&) = delete;

  const std::string& Root() const { return FRoot; }
  // Rel under the root; the root itself for "".
  std::string Path(const std::string& Rel = "") const { return Rel.empty() ? FRoot : FRoot + "/" + Rel; }

  // A file holding Content; its path.
  std::string File(const std::string& Rel, const std::string& Content = "") const {
    std::string P = Path(Rel);
    std::filesystem::create_directories(std::filesystem::path(P).parent_path());
    std::ofstream(P, std::ios::binary) << Content;
    return P;
  }
  // A directory; its path.
  std::string Dir(const std::string& Rel) const {
    std::string P = Path(Rel);
    std::filesystem::create_directories(P);
    return P;
  }
  // A symbolic link Rel to Target (taken as it is, not under the root).
  void Link(const std::string& Target, const std::string& Rel) const {
    std::filesystem::create_directories(std::filesystem::path(Path(Rel)).parent_path());
    if (::symlink(Target.c_str(), Path(Rel).c_str()) != 0) Fail("symlink", Path(Rel));
  }
  void Fifo(const std::string& Rel) const {
    std::filesystem::create_directories(std::filesystem::path(Path(Rel)).parent_path());
    if (::mkfifo(Path(Rel).c_str(), 0644) != 0) Fail("mkfifo", Path(Rel));
  }
  // Sets the last access and last write time, in seconds and nanoseconds
  // since 1970 (UTC).
  void Times(const std::string& Rel, int64_t Sec, int64_t NSec) const {
    timespec T[2] = {{static_cast<time_t>(Sec), static_cast<long>(NSec)},
                     {static_cast<time_t>(Sec), static_cast<long>(NSec)}};
    if (::utimensat(AT_FDCWD, Path(Rel).c_str(), T, AT_SYMLINK_NOFOLLOW) != 0) Fail("utimensat", Path(Rel));
  }

private:
  [[noreturn]] static void Fail(const char* Call, const std::string& Path) {
    throw std::runtime_error(std::string(Call) + " failed for " + Path + ": " + std::strerror(errno));
  }

  std::string FRoot;
};

}  // namespace qvx::testing
