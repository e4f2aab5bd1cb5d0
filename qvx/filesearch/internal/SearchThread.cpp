/*
 * Passes a file search to the main thread: Execute synchronizes StartGrep, which calls the
 * component's GrepFiles, and SyncAddFound hands names through SAddF to its found list.
 */
#include <qvx/filesearch/internal/SearchThread.h>

#include <qvx/filesearch/FileGrep.h>

namespace qvx {

// Grep must not be null, as its life mark is shared from here.
TQVXSSearchThread::TQVXSSearchThread(TQVXSearchFileGrep* Grep, bool CreateSuspended)
    : TThread(CreateSuspended), FGrep(Grep), FLife(Grep->FLife) {
  SetFreeOnTerminate(true);
  AfterConstruction();
}

TQVXSSearchThread::~TQVXSSearchThread() { FGrep = nullptr; }

void TQVXSSearchThread::Execute() {
  Synchronize([this] { StartGrep(); });
}

void TQVXSSearchThread::StartGrep() {
  TQVXSearchFileGrep* G = FGrep;
  // The worker co-owns FLife, so Alive stays readable once the component is gone; G must not be
  // dereferenced before this test.
  if (G == nullptr || !FLife->Alive) return;
  // The settings as they are now: changes made since Execute are in force.
  G->GrepFiles(G->Dirs(), G->FileMasks(), G->RecurseSubDirs(), G->MinSize(), G->MaxSize(),
               G->GetCheckDate(scdCreateAfter), G->GetCheckDate(scdCreateBefore), G->GetCheckDate(scdAccessedAfter),
               G->GetCheckDate(scdAccessedBefore), G->GetCheckDate(scdModifiedAfter),
               G->GetCheckDate(scdModifiedBefore), G->getAttr(), G->Refine(), G->SearchOptions(), G->SearchString());
}

void TQVXSSearchThread::SyncAddFound(const std::string& FileName) {
  // SAddF takes no argument, so the name travels in this field, one at a time.
  FFoundName = FileName;
  Synchronize([this] { SAddF(); });
}

void TQVXSSearchThread::SAddF() {
  TQVXSearchFileGrep* G = FGrep;
  if (G != nullptr && FLife->Alive) G->FoundList()->Add(FFoundName);
}

}  // namespace qvx
