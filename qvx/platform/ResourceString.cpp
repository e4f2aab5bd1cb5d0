/*
 * Keeps one process-wide translation table behind a reader-writer lock: lookups share it, and a
 * replacement takes it alone.
 */
#include <qvx/platform/ResourceString.h>

#include <mutex>
#include <shared_mutex>

namespace qvx {

namespace {

std::shared_mutex& TableLock() {
  static std::shared_mutex Lock;
  return Lock;
}

std::map<uint16_t, std::string>& Table() {
  static std::map<uint16_t, std::string> Instance;
  return Instance;
}

}  // namespace

void SetResourceStringTable(std::map<uint16_t, std::string> NewTable) {
  std::unique_lock Guard(TableLock());
  Table() = std::move(NewTable);
}

std::string LoadResString(uint16_t Id, const char* Default) {
  // The text is copied out while the lock is held, so a later table swap cannot invalidate the
  // result.
  std::shared_lock Guard(TableLock());
  auto It = Table().find(Id);
  return It != Table().end() ? It->second : std::string(Default);
}

std::string TResourceString::Text() const { return LoadResString(Id, Default); }

}  // namespace qvx
