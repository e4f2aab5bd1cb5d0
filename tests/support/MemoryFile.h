// A C stream (FILE*) whose output stays in memory, for the tests of code
// that writes to one: Text() is everything written so far, Fresh() what was
// written since its last call. The stream is closed and its memory freed
// when the object goes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qvx::testing {

class TMemoryFile {
public:
  TMemoryFile() : FFile(::open_memstream(&FBuffer, &FSize)) {
    if (FFile == nullptr) throw std::runtime_error("open_memstream failed");
  }
  ~TMemoryFile() {
    std::fclose(FFile);
    std::free(FBuffer);
  }
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;

  std::FILE* File() const { return FFile; }

  std::string Text() {
    std::fflush(FFile);
    return std::string(FBuffer, FSize);
  }
  std::string Fresh() {
    std::string All = Text();
    std::string New = All.substr(FSeen);
    FSeen = All.size();
    return New;
  }

private:
  char* FBuffer = nullptr;
  size_t FSize = 0;
  size_t FSeen = 0;
  std::FILE* FFile;
};

}  // namespace qvx::testing
