// A small client of Watchman, the service that watches trees and answers
// "what changed under this root since clock C". The index (WatchedTree.h)
// asks it whether a search may trust the files it recorded without looking
// at them; this file only speaks the protocol: one JSON command per line on
// Watchman's unix socket, one line of reply.
//
// Watchman's promise holds only while it has watched without a gap, so
// everything that voids it is a failure of the call, with a one-line
// reason, and never an exception: no server (no socket, refused), a reply
// late by more than the timeout (measured between bytes, so that a large
// answer still arrives), a reply that is not one JSON object or is cut
// short, an "error" in it, a fresh instance (the server restarted or the
// clock is of another server), a warning (Watchman warns when it had to
// crawl the tree again: events were lost), and a root it does not watch.
//
// The socket is $WATCHMAN_SOCK, else what `watchman get-sockname` prints.
// The program is run without a shell (an argument vector) and its output
// read under the same timeout; only starting a watch where no server runs
// lets the program start one (a daemon that outlives the caller, at
// $WATCHMAN_SOCK when that is set). Starting a watch may wait longer (a
// minute): Watchman answers once it has crawled the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

// A change Watchman reports; Name relative to the query's root.
struct TQVXKTWatchChange {
  std::string Name;
  bool Exists = false;
  bool New = false;  // created since the clock asked about
  char Type = '?';   // 'f' file, 'd' directory, 'l' link, others as Watchman names them
};

struct TQVXKTWatchChanges {
  std::string Clock;  // as of the answer: the next query's since
  std::vector<TQVXKTWatchChange> Files;
};

class TQVXKTWatchman {
public:
  // TimeoutMs: the longest wait for the server (or the program) to say
  // something more.
  explicit TQVXKTWatchman(int32_t TimeoutMs = 1000);
  ~TQVXKTWatchman();
  TQVXKTWatchman(const TQVXKTWatchman&) = delete;
  TQVXKTWatchman& operator=(const TQVXKTWatchman&) = delete;

  // Each answers false, with Failure() saying why, when the promise is void.

  // Watches the tree holding Dir (the program starts a server when none
  // answers); Root is the watched root, Dir's path below it in Relative.
  bool WatchProject(const std::string& Dir, std::string& Root, std::string& Relative);
  // The clock of Root, once every change made before the call is seen.
  bool Clock(const std::string& Root, std::string& Clock);
  // What changed under Root (below RelativeRoot, when not empty; names
  // then relative to it) since Clock.
  bool Since(const std::string& Root, const std::string& Clock, const std::string& RelativeRoot,
             TQVXKTWatchChanges& Changes);

  const std::string& Failure() const { return FFailure; }

private:
  bool Connect();
  // Sends Line (one JSON value) and reads one reply line into Reply,
  // waiting at most TimeoutMs for each part of it.
  bool Exchange(const std::string& Line, std::string& Reply, int32_t TimeoutMs);
  bool Fail(std::string Why);
  void Disconnect();

  int32_t FTimeout;
  int FFd = -1;
  std::string FBuffer;  // what came after the last reply line
  std::string FFailure;
};

}  // namespace qvx
