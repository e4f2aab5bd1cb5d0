#include "PassedFiles.h"

#include <qvx/platform/Stream.h>

namespace qvxgrep {

std::shared_ptr<void> PassedFiles::Passed(const std::string& Dir, const std::string& Name, const char* Bytes,
                                          int64_t Size) {
  if (FHeld.load(std::memory_order_relaxed) > HeldLimit) return nullptr;
  qvx::TQVXKTFileRecord Rec;
  Rec.Dir = Dir;
  Rec.FileName = Name;
  qvx::TReadOnlyMemoryStream Content(Bytes, Size);
  RenderedFile Made = FFiles.Render(Rec, &Content);
  // A file with no line that holds (--per-line) is not found whatever its
  // record; any other output but lines, or one too long to hold, is made
  // from the record or the file when it is found.
  const bool NotFound = !Made.File->Found && Made.File->Messages.empty();
  if (!NotFound && (!Made.Lines || !Made.Text || !Made.File->Messages.empty())) return nullptr;
  const auto Held = static_cast<int64_t>(Made.Text ? Made.Text->size() : 0);
  FHeld.fetch_add(Held, std::memory_order_relaxed);
  return std::shared_ptr<RenderedFile>(new RenderedFile(std::move(Made)), [this, Held](RenderedFile* P) {
    FHeld.fetch_sub(Held, std::memory_order_relaxed);
    delete P;
  });
}

}  // namespace qvxgrep
