// The reading of each found file made on the content thread that tested
// it, while the walk goes on (qvx/filesearch/PassedContent.h): from the
// bytes the test read where it had them at hand, else from the file read
// again there (qvx/lines/LineQuery.h decides), so that no file is read
// again on the thread that writes the output, and no pool of threads of
// its own is needed. What is made travels with the file through the walk's
// ordered hand-back and is written when the file is reported found, in the
// order found.
//
// With matching lines the output itself is made, which depends on the
// file's path and content alone; every other output (a path, --fields, a
// JSON object) comes from the record, so only what it needs of the reading
// is made (FoundFiles::Keep) and the output is written from the record at
// delivery. Only while what has been made and not yet written stays under
// HeldLimit bytes, and only an output that fits OutputInMemory: for every
// other file found Take answers nullptr, and the file is read again where
// it is written.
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
  // Without Text, its output is still to be written from its record.
  std::shared_ptr<RenderedFile> Take() { return std::move(FNext); }

private:
  const FoundFiles& FFiles;
  std::atomic<int64_t> FHeld{0};  // the output bytes made and not yet let go of
  std::shared_ptr<RenderedFile> FNext;
};

}  // namespace qvxgrep
