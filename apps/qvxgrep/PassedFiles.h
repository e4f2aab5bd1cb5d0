// The matching lines of a file made on the content thread that tested it,
// from the bytes the test read, while the walk goes on: the file is then
// neither opened nor read nor searched again once it is found (FoundFile.h).
//
// Only an output of matching lines is made so, which depends on the file's
// path and content alone, and only one that comes with no message to
// report; and only while what has been made and not yet written stays
// under HeldLimit bytes. For every other file found Take answers nullptr,
// and the file is read again as before.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <qvx/filesearch/PassedContent.h>

#include "FoundFile.h"

namespace qvxgrep {

class PassedFiles : public qvx::TQVXKTPassedContent {
public:
  static constexpr int64_t HeldLimit = int64_t(64) << 20;

  // Files must outlive this, and this everything it made.
  explicit PassedFiles(const FoundFiles& Files) : FFiles(Files) {}

  std::shared_ptr<void> Passed(const std::string& Dir, const std::string& Name, const char* Bytes,
                               int64_t Size) override;
  void Found(std::shared_ptr<void> Made) override { FNext = std::static_pointer_cast<RenderedFile>(std::move(Made)); }

  // What was made for the file being reported found, once; nullptr: none.
  std::shared_ptr<RenderedFile> Take() { return std::move(FNext); }

private:
  const FoundFiles& FFiles;
  std::atomic<int64_t> FHeld{0};  // the output bytes made and not yet let go of
  std::shared_ptr<RenderedFile> FNext;
};

}  // namespace qvxgrep
