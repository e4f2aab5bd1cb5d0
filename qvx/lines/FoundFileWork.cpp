/*
 * Wraps what the make and judge callbacks return so that its bytes count in a shared total for as
 * long as it is held. Both entry points compare that total with the limit, call the callback, then
 * hand out a pointer that also owns the accounting entry. Letting go of the last such pointer
 * takes the bytes off again.
 */
#include "FoundFileWork.h"

namespace qvx {

namespace {

// What was made, and what it adds to the held bytes until it is let go of.
class THeldWork {
public:
  THeldWork(std::shared_ptr<void> Made, int64_t Bytes, std::shared_ptr<std::atomic<int64_t>> Held)
      : FMade(std::move(Made)), FBytes(Bytes), FHeld(std::move(Held)) {
    FHeld->fetch_add(FBytes, std::memory_order_relaxed);
  }
  ~THeldWork() { FHeld->fetch_sub(FBytes, std::memory_order_relaxed); }
  // A copy would subtract the same bytes a second time when destroyed.
  THeldWork(const THeldWork&) = delete;
  THeldWork& operator=(const THeldWork&) = delete;
  void* Made() const { return FMade.get(); }

private:
  std::shared_ptr<void> FMade;
  int64_t FBytes;
  std::shared_ptr<std::atomic<int64_t>> FHeld;
};

}  // namespace

std::optional<TQVXKTJudged> TQVXKTFoundFileWork::Judge(const std::string& Dir, const std::string& Name, int Fd,
                                                       int64_t Size, const std::string& Template) {
  // Only a total above the limit declines: with a limit of 100, 100 bytes held still let another
  // file through.
  if (!FJudge || FHeld->load(std::memory_order_relaxed) > FHeldLimit) return std::nullopt;
  int64_t Held = 0;
  std::optional<TQVXKTJudged> Judged = FJudge(Dir, Name, Fd, Size, Template, Held);
  // A judgement that made nothing is returned as it is, its Held uncounted.
  if (Judged && Judged->Made) {
    auto Work = std::make_shared<THeldWork>(std::move(Judged->Made), Held, FHeld);
    Judged->Made = std::shared_ptr<void>(Work, Work->Made());
  }
  return Judged;
}

std::shared_ptr<void> TQVXKTFoundFileWork::Passed(const std::string& Dir, const std::string& Name, const char* Bytes,
                                                  int64_t Size) {
  if (FHeld->load(std::memory_order_relaxed) > FHeldLimit) return nullptr;
  int64_t Held = 0;
  std::shared_ptr<void> Made = FMake(Dir, Name, Bytes, Size, Held);
  if (!Made) return nullptr;
  auto Work = std::make_shared<THeldWork>(std::move(Made), Held, FHeld);
  // An aliasing pointer: the made thing as handed over, the accounting with it.
  return std::shared_ptr<void>(Work, Work->Made());
}

}  // namespace qvx
