// Test helpers of the file search: a temporary tree and an event recorder.
#pragma once

#include <qvx/filesearch/QVXSearchFileGrep.h>
#include <qvx/platform/Application.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvx::testing_support {

// A directory of its own under the system's temporary directory, removed
// with everything in it when the test ends. Paths given to its helpers are
// relative to it.
class TTempTree {
public:
  TTempTree() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "qvx_files_XXXXXX").string();
    if (::mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FRoot = Pattern;
  }
  ~TTempTree() {
    std::error_code Ec;
    for (auto It = std::filesystem::recursive_directory_iterator(FRoot, Ec);
         !Ec && It != std::filesystem::recursive_directory_iterator(); It.increment(Ec))
      if (!It->is_symlink()) ::chmod(It->path().c_str(), 0755);
    std::filesystem::remove_all(FRoot, Ec);
  }
  TTempTree(const TTempTree&) = delete;
  TTempTree& operator=(const TTempTree&) = delete;

  const std::string& Root() const { return FRoot; }
  std::string Path(const std::string& Rel) const { return Rel.empty() ? FRoot : FRoot + "/" + Rel; }

  std::string File(const std::string& Rel, const std::string& Content = "") const {
    std::string P = Path(Rel);
    std::filesystem::create_directories(std::filesystem::path(P).parent_path());
    std::ofstream(P, std::ios::binary) << Content;
    return P;
  }
  std::string Dir(const std::string& Rel) const {
    std::string P = Path(Rel);
    std::filesystem::create_directories(P);
    return P;
  }
  void Link(const std::string& Target, const std::string& Rel) const {
    std::filesystem::create_directories(std::filesystem::path(Path(Rel)).parent_path());
    if (::symlink(Target.c_str(), Path(Rel).c_str()) != 0) throw std::runtime_error("symlink failed");
  }
  void Fifo(const std::string& Rel) const {
    std::filesystem::create_directories(std::filesystem::path(Path(Rel)).parent_path());
    if (::mkfifo(Path(Rel).c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  }
  // Sets the last access and last write time, in seconds and nanoseconds
  // since 1970 (UTC).
  void Times(const std::string& Rel, int64_t Sec, int64_t NSec) const {
    timespec T[2] = {{static_cast<time_t>(Sec), static_cast<long>(NSec)},
                     {static_cast<time_t>(Sec), static_cast<long>(NSec)}};
    ::utimensat(AT_FDCWD, Path(Rel).c_str(), T, AT_SYMLINK_NOFOLLOW);
  }

private:
  std::string FRoot;
};

// Attaches to every event of a component and writes one line per event:
// "dir <path>", "file <name>", "found <path>", "error <path>", "finished",
// "cancel", "end". Extra hooks run after the line is written.
struct TRecorder {
  std::vector<std::string> Log;
  std::vector<TQVXKTFileRecord> Records;
  std::function<void(const std::string& Dir)> AfterDir;
  std::function<void(const std::string& Name)> AfterFile;
  std::function<void(const TQVXKTFileRecord&)> AfterFound;
  std::function<void()> AfterEnd;
  // Root is cut from reported paths, so that logs read alike across trees.
  std::string Root;

  std::string Short(const std::string& P) const {
    return !Root.empty() && P.compare(0, Root.size(), Root) == 0 ? "~" + P.substr(Root.size()) : P;
  }

  void Attach(TQVXSearchFileGrep& G) {
    G.OnDirChange = [this](TObject*, const std::string& D) {
      Log.push_back("dir " + Short(D));
      if (AfterDir) AfterDir(D);
    };
    G.OnFileChange = [this](TObject*, const std::string& N) {
      Log.push_back("file " + N);
      if (AfterFile) AfterFile(N);
    };
    G.OnFound = [this](TObject*, PQVXKTFileRecord R) {
      Log.push_back("found " + Short(R->Dir) + R->FileName);
      Records.push_back(*R);
      if (AfterFound) AfterFound(*R);
    };
    G.OnFileError = [this](TObject*, const TQVXKTFileError& E) { Log.push_back("error " + Short(E.Path)); };
    G.OnFinished = [this](TObject*) { Log.push_back("finished"); };
    G.OnCancel = [this](TObject*) { Log.push_back("cancel"); };
    G.OnEnd = [this](TObject*) {
      Log.push_back("end");
      if (AfterEnd) AfterEnd();
    };
  }

  // Only the lines that begin with Prefix.
  std::vector<std::string> Only(const std::string& Prefix) const {
    std::vector<std::string> Out;
    for (const std::string& L : Log)
      if (L.compare(0, Prefix.size(), Prefix) == 0) Out.push_back(L);
    return Out;
  }
};

// Services the message loop until the component's threaded search has
// ended (OnEnd sets Done).
inline void PumpUntil(const bool& Done) {
  for (int I = 0; I < 2000 && !Done; ++I) Application().HandleMessage(5);
}

}  // namespace qvx::testing_support
