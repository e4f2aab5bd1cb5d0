// Test helpers of the file search: an event recorder and a message pump
// (the temporary tree, support/TempTree.h, comes with them).
#pragma once

#include <qvx/filesearch/QVXSearchFileGrep.h>
#include <qvx/platform/Application.h>

#include <gtest/gtest.h>

#include "support/TempTree.h"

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
