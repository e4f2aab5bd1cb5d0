// A chain of directories deeper than one path may name, for the tests of
// what lies below such a depth: Root/d/d/.../d, made and removed one
// directory at a time relative to the one above (nothing can name its
// bottom in a single path, so neither rm -r nor std::filesystem can be
// relied on to remove it). Files are written at the bottom by name, and
// the sibling directory "e" may be made beside the bottom one.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qvx::testing {

class TDeepTree {
public:
  TDeepTree(const std::string& Root, int Levels) : FRoot(Root), FLevels(Levels) {
    int Fd = ::open(Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int I = 0; I < Levels && Fd >= 0; ++I) {
      const int Next = ::mkdirat(Fd, "d", 0755) == 0 ? ::openat(Fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
      ::close(Fd);
      Fd = Next;
    }
    if (Fd < 0) throw std::runtime_error("cannot make the deep tree under " + Root);
    FBottom = Fd;
  }
  ~TDeepTree() {
    int Fd = FBottom;
    for (const std::string& Name : FFiles) ::unlinkat(Fd, Name.c_str(), 0);
    for (int I = 0; I < FLevels && Fd >= 0; ++I) {
      const int Up = ::openat(Fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(Fd);
      Fd = Up;
      if (Fd < 0) break;
      if (I == 0 && FSibling) ::unlinkat(Fd, "e", AT_REMOVEDIR);
      ::unlinkat(Fd, "d", AT_REMOVEDIR);
    }
    if (Fd >= 0) ::close(Fd);
  }
  TDeepTree(const TDeepTree&) = delete;
  TDeepTree& operator=(const TDeepTree&) = delete;

  void Write(const std::string& Name, const std::string& Text) {
    const int Fd = ::openat(FBottom, Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) throw std::runtime_error("cannot write " + Name + " at the bottom of the deep tree");
    FFiles.push_back(Name);
    const bool Whole = ::write(Fd, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
    ::close(Fd);
    if (!Whole) throw std::runtime_error("cannot write " + Name + " at the bottom of the deep tree");
  }
  // The directory "e" beside the bottom one: Above() + "e/".
  void MakeSibling() {
    if (::mkdirat(FBottom, "../e", 0755) != 0) throw std::runtime_error("cannot make the sibling directory");
    FSibling = true;
  }
  // The bottom directory's path, with its trailing "/", and the one above it.
  std::string Bottom() const { return Above() + "d/"; }
  std::string Above() const {
    std::string P = FRoot + (FRoot.back() == '/' ? "" : "/");
    for (int I = 1; I < FLevels; ++I) P += "d/";
    return P;
  }

private:
  std::string FRoot;
  int FLevels;
  int FBottom = -1;
  std::vector<std::string> FFiles;
  bool FSibling = false;
};

}  // namespace qvx::testing
