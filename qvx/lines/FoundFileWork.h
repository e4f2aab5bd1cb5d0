// Work an application does on each file a file search finds, on the
// content thread that tested it while the walk goes on, so that a found
// file is read again (or not at all, its bytes being at hand) there and
// never on the thread that reports it: the file search's PassedContent
// (qvx/filesearch/PassedContent.h) with what every such work needs, the
// bound on what is held and the hand-over in the order found.
//
// Make runs on the content thread with the file's bytes where the test had
// them whole (nullptr otherwise: TQVXKTFileContent, LineQuery.h, reads the
// file then) and answers what it made, with the bytes that holds; nullptr
// declines. While what was made and not yet let go of holds more than
// HeldLimit bytes, nothing more is made: what waits for its turn in the
// order found holds at most HeldLimit bytes and one file's work besides
// per content thread, however many files and matches there are (4 MiB by
// default; the files beyond are worked on again by the application when
// reported, which costs time, never memory). What is made is handed over, on
// the search's own thread, by Take right in OnFound of its file; for a file
// nothing was made for Take answers nullptr, and the application does the
// work itself there. An exception Make raises goes through Passed to the
// file search, which takes it as declining (and the pump's, once the
// search is given up, as the end of the work). Judge, where given, is the
// file search's Judge with the same bound: a found file read block by
// block is then read once, by the work, which answers for the test.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qvx/filesearch/PassedContent.h>

namespace qvx {

class TQVXKTFoundFileWork : public TQVXKTPassedContent {
public:
  static constexpr int64_t DefaultHeldLimit = int64_t(4) << 20;
  using TMake = std::function<std::shared_ptr<void>(const std::string& Dir, const std::string& Name, const char* Bytes,
                                                    int64_t Size, int64_t& Held)>;

  // Judge reads a file the test would read block by block and answers for
  // the test (PassedContent.h), with what it made and the bytes that holds;
  // std::nullopt declines.
  using TJudge = std::function<std::optional<TQVXKTJudged>(const std::string& Dir, const std::string& Name, int Fd,
                                                           int64_t Size, const std::string& Template, int64_t& Held)>;

  // Make (and Judge) must be safe to call on several threads at once.
  explicit TQVXKTFoundFileWork(TMake Make, int64_t HeldLimit = DefaultHeldLimit, TJudge Judge = nullptr)
      : FMake(std::move(Make)), FJudge(std::move(Judge)), FHeldLimit(HeldLimit) {}

  std::shared_ptr<void> Passed(const std::string& Dir, const std::string& Name, const char* Bytes,
                               int64_t Size) override;
  // Declines while more than HeldLimit bytes are held, as Passed does.
  std::optional<TQVXKTJudged> Judge(const std::string& Dir, const std::string& Name, int Fd, int64_t Size,
                                    const std::string& Template) override;
  void Found(std::shared_ptr<void> Made) override { FNext = std::move(Made); }

  // What was made for the file being reported found, once; nullptr: none.
  template <class T>
  std::shared_ptr<T> Take() {
    return std::static_pointer_cast<T>(std::move(FNext));
  }
  // What is held now, in bytes.
  int64_t Held() const { return FHeld->load(std::memory_order_relaxed); }

private:
  TMake FMake;
  TJudge FJudge;
  const int64_t FHeldLimit;
  // Shared with what was made, which may outlive this.
  std::shared_ptr<std::atomic<int64_t>> FHeld = std::make_shared<std::atomic<int64_t>>(0);
  std::shared_ptr<void> FNext;
};

}  // namespace qvx
