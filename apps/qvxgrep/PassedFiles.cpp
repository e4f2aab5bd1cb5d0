/*
 * Renders or only prepares the output of one tested file, and counts the bytes that result holds
 * until its last owner lets go.
 */
#include "PassedFiles.h"

namespace qvxgrep {

std::shared_ptr<void> PassedFiles::Passed(const std::string& Dir, const std::string& Name, const char* Bytes,
                                          int64_t Size) {
  // Tested before the making and added to only after it, so threads working at once can carry the
  // sum past HeldLimit.
  if (FHeld.load(std::memory_order_relaxed) > HeldLimit) return nullptr;
  qvx::TQVXKTFileRecord Rec;
  Rec.Dir = Dir;
  Rec.FileName = Name;
  RenderedFile Made;
  if (FFiles.Settings().Report.Lines) {
    Made = FFiles.Render(Rec, nullptr, Bytes, Size);
    // Too long to hold: made again where it is written.
    if (Made.File->Found && !Made.Text) return nullptr;
    // The path in place of lines comes from the record.
    if (!Made.Lines) {
      Made.Text.reset();
      Made.Groups = false;
      FFiles.Keep(*Made.File);
    }
  } else {
    Made.File = FFiles.Prepare(Rec, nullptr, Bytes, Size);
    FFiles.Keep(*Made.File);
  }
  int64_t Held = Made.Text ? static_cast<int64_t>(Made.Text->size()) : 0;
  if (Made.File->Located)
    for (const EntryHit& H : *Made.File->Located) Held += static_cast<int64_t>(sizeof H + H.Text.size());
  FHeld.fetch_add(Held, std::memory_order_relaxed);
  // The deleter survives the conversion to shared_ptr<void> and takes back exactly the Held added
  // above.
  return std::shared_ptr<RenderedFile>(new RenderedFile(std::move(Made)), [this, Held](RenderedFile* P) {
    FHeld.fetch_sub(Held, std::memory_order_relaxed);
    delete P;
  });
}

}  // namespace qvxgrep
