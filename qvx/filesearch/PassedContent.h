// Work an application wants done with the content of each file that passes
// a search's content test, while the file's bytes are at hand: the matching
// lines of the file, say, which would otherwise mean opening, reading and
// searching the file a second time once it is reported found.
//
// Passed runs on the thread that tested the file, one of the search's
// content threads (several at once, so it must be safe to call so) or the
// search's own thread where it tested the file itself, right after the
// file passed: with the file's bytes as the test read them where
// it had the whole file in memory (its own bytes, before any decoding: the
// work decodes them as the test did, qvx/lines/LineQuery.h, and so keeps
// its offsets in the file's bytes), and with none (Bytes nullptr, Size 0)
// where it read the file block by block, so that the work can read the
// file itself there instead of on the search's own thread. Whatever it
// makes goes with the file: Found hands it over on the search's own
// thread right before OnFound reports that file. For every other file
// found (tested again after the expression changed, found without a
// content test, a stream or a named file tested on its own) Found hands
// over nullptr, and so it does where Passed answered nullptr (which is also
// how Passed declines, for instance while what it has made and not yet
// been handed back grows too large). A file
// made for and then not found after all (the search was cancelled, or a
// handler changed the expression) is never handed over; what was made for
// it is let go. The thread's message pump raises once the search has been
// given up, so that long work in Passed is given up with it.
//
// Passed touches no component and must not keep Bytes beyond its return.
// An exception it raises is as if it had answered nullptr.
//
// Judge may spare such a file its second reading: it is asked, in place of
// the content test, about a file the test would read block by block (its
// own bytes, not decoded, the binary test passed), on the descriptor Fd
// open on it (read it with pread: the offset is not its to rely on), Size
// bytes as the walk saw them. Template is the expression the test searches
// for, under the search's options. It reads the file once, making its work
// as it goes, and answers whether the file passes, exactly as the test
// would answer, with what it made for a file that passes (nullptr: nothing);
// or it declines (std::nullopt, the default, and so for anything it cannot
// answer exactly: a template not its own, a read that failed, a file that
// shrank, work grown too large to hold), and the test reads the file as
// always. What it made goes with the file as Passed's would. An exception
// it raises is as if it had declined, but for the pump's once the search
// has been given up.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qvx {

// A judged file: whether it passes, and what was made for it.
struct TQVXKTJudged {
  bool Passes = false;
  std::shared_ptr<void> Made;
};

class TQVXKTPassedContent {
public:
  virtual ~TQVXKTPassedContent() = default;
  // Dir with its trailing "/", the file's name in it, and its Size bytes
  // (nullptr: not in memory).
  virtual std::shared_ptr<void> Passed(const std::string& Dir, const std::string& Name, const char* Bytes,
                                       int64_t Size) = 0;
  virtual std::optional<TQVXKTJudged> Judge(const std::string& /*Dir*/, const std::string& /*Name*/, int /*Fd*/,
                                            int64_t /*Size*/, const std::string& /*Template*/) {
    return std::nullopt;
  }
  // Before each OnFound of the search: what Passed (or Judge) made for that
  // file, or nullptr.
  virtual void Found(std::shared_ptr<void> Made) = 0;
};

}  // namespace qvx
