// Watchman and the index: the client's commands against a server of the
// test's own; every way Watchman's promise fails (junk, a reply cut short,
// silence, an error, a warning, no server, no program, a server killed or
// restarted, a change only the walk can judge) fails the client with a
// reason and leaves the search to walk, with a note; KnownFiles names
// exactly the candidates and the changed files; and a search by it finds
// what a scan finds over a tree changed in every way.
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/QVXSearchFileGrep.h>
#include <qvx/index/FileIndex.h>
#include <qvx/index/internal/Watchman.h>
#include <qvx/platform/ComponentStreaming.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FormText.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempTree.h"

extern char** environ;

namespace qvx {
namespace {

using testing::TTempTree;

// Sets an environment variable for the length of a scope.
class TEnv {
public:
  TEnv(const char* Name, const char* Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    FHad = std::getenv(Name) != nullptr;
    if (Value)
      ::setenv(Name, Value, 1);
    else
      ::unsetenv(Name);
  }
  ~TEnv() {
    if (FHad)
      ::setenv(FName.c_str(), FOld.c_str(), 1);
    else
      ::unsetenv(FName.c_str());
  }

private:
  std::string FName, FOld;
  bool FHad = false;
};

bool Connectable(const std::string& Sock) {
  const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strncpy(A.sun_path, Sock.c_str(), sizeof A.sun_path - 1);
  const bool Ok = ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
  ::close(Fd);
  return Ok;
}

// A Watchman server of the test's own, its socket, state and log in Dir.
class TServer {
public:
  explicit TServer(std::string Dir) : FDir(std::move(Dir)), Sock(FDir + "/sock") {}
  ~TServer() { Stop(); }

  // False where watchman is missing or does not come up.
  bool Start() {
    std::filesystem::create_directories(FDir);
    std::vector<std::string> Args = {"watchman",
                                     "--foreground",
                                     "--sockname=" + Sock,
                                     "--statefile=" + FDir + "/state",
                                     "--logfile=" + FDir + "/log",
                                     "--pidfile=" + FDir + "/pid"};
    std::vector<char*> Argv;
    for (std::string& A : Args) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    const int Spawned = ::posix_spawnp(&FPid, "watchman", &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Spawned != 0) {
      FPid = 0;
      return false;
    }
    for (int I = 0; I < 500; ++I) {
      if (Connectable(Sock)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop();
    return false;
  }

  void Stop() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    FPid = 0;
    std::filesystem::remove(Sock);
  }

private:
  std::string FDir;
  pid_t FPid = 0;

public:
  const std::string Sock;
};

class Watchman : public ::testing::Test {
protected:
  void SetUp() override {
    Server = std::make_unique<TServer>(T.Path("server"));
    if (!Server->Start()) GTEST_SKIP() << "watchman is missing or does not start";
    Env = std::make_unique<TEnv>("WATCHMAN_SOCK", Server->Sock.c_str());
  }

  std::string Real(const std::string& Rel) const { return std::filesystem::canonical(T.Path(Rel)).string(); }

  TTempTree T{"qvx_watch_"};
  std::unique_ptr<TServer> Server;
  std::unique_ptr<TEnv> Env;
};

std::string Changes(const TQVXKTWatchChanges& C) {
  std::vector<std::string> Names;
  for (const TQVXKTWatchChange& F : C.Files)
    if (F.Type == 'f') Names.push_back(F.Name + (F.Exists ? (F.New ? "+" : "~") : "-"));
  std::sort(Names.begin(), Names.end());
  std::string Out;
  for (const std::string& N : Names) Out += (Out.empty() ? "" : " ") + N;
  return Out;
}

TEST_F(Watchman, ClientWatchesClocksAndReportsChangesSince) {
  T.File("tree/a.txt", "cat");
  T.File("tree/sub/b.txt", "dog");
  TQVXKTWatchman W(2000);
  std::string Root, Rel;
  ASSERT_TRUE(W.WatchProject(Real("tree/sub"), Root, Rel)) << W.Failure();
  EXPECT_EQ(Root, Real("tree/sub"));
  ASSERT_TRUE(W.WatchProject(Real("tree"), Root, Rel)) << W.Failure();
  EXPECT_EQ(Root, Real("tree"));
  EXPECT_EQ(Rel, "");
  std::string Clock;
  ASSERT_TRUE(W.Clock(Root, Clock)) << W.Failure();

  T.File("tree/a.txt", "cat, changed");
  T.File("tree/c.txt", "new");
  std::filesystem::remove(T.Path("tree/sub/b.txt"));
  TQVXKTWatchChanges Since;
  ASSERT_TRUE(W.Since(Root, Clock, "", Since)) << W.Failure();
  EXPECT_EQ(Changes(Since), "a.txt~ c.txt+ sub/b.txt-");
  EXPECT_FALSE(Since.Clock.empty());
  ASSERT_TRUE(W.Since(Root, Clock, "sub", Since)) << W.Failure();
  EXPECT_EQ(Changes(Since), "b.txt-");
  // Nothing changed since the answer's own clock.
  TQVXKTWatchChanges Again;
  ASSERT_TRUE(W.Since(Root, Since.Clock, "", Again)) << W.Failure();
  EXPECT_EQ(Changes(Again), "");

  // A clock of another instance, and a root nobody watches.
  EXPECT_FALSE(W.Since(Root, "c:1:2:3:4", "", Since));
  EXPECT_NE(W.Failure().find("fresh instance"), std::string::npos) << W.Failure();
  T.Dir("other");
  EXPECT_FALSE(W.Clock(Real("other"), Clock));
  EXPECT_FALSE(W.Failure().empty());
}

// Where no server runs, starting a watch starts one at $WATCHMAN_SOCK, as
// a daemon of its own; nothing else does.
TEST_F(Watchman, StartingAWatchStartsAServerWhereNoneRuns) {
  Server->Stop();
  T.File("tree/a.txt", "cat");
  // Its state and log go below $TMPDIR: the test's, not the user's.
  TEnv Tmp("TMPDIR", T.Dir("tmp").c_str());
  TQVXKTWatchman W(2000);
  std::string Clock, Root, Rel;
  EXPECT_FALSE(W.Clock(Real("tree"), Clock));
  EXPECT_FALSE(Connectable(Server->Sock));
  ASSERT_TRUE(W.WatchProject(Real("tree"), Root, Rel)) << W.Failure();
  EXPECT_TRUE(Connectable(Server->Sock));
  EXPECT_TRUE(W.Clock(Root, Clock)) << W.Failure();
  // That daemon is not the fixture's: it is told to go.
  std::string Out;
  pid_t Pid = 0;
  std::vector<std::string> Args = {"watchman", "--sockname=" + Server->Sock, "shutdown-server"};
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  ASSERT_EQ(::posix_spawnp(&Pid, "watchman", &Actions, nullptr, Argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&Actions);
  ::waitpid(Pid, nullptr, 0);
}

// A server that answers each command with Reply (then closes, or holds the
// connection open with nothing more).
class TFakeServer {
public:
  TFakeServer(const std::string& Sock, std::string Reply, bool Close) : FReply(std::move(Reply)), FClose(Close) {
    FListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::strncpy(A.sun_path, Sock.c_str(), sizeof A.sun_path - 1);
    ::unlink(Sock.c_str());
    EXPECT_EQ(::bind(FListen, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
    EXPECT_EQ(::listen(FListen, 4), 0);
    FThread = std::thread([this] { Serve(); });
  }
  ~TFakeServer() {
    ::shutdown(FListen, SHUT_RDWR);
    FThread.join();
    ::close(FListen);
  }

private:
  void Serve() {
    pollfd P{FListen, POLLIN, 0};
    if (::poll(&P, 1, 5000) <= 0) return;
    const int Fd = ::accept(FListen, nullptr, nullptr);
    if (Fd < 0) return;
    char Buffer[4096];
    for (std::string In; In.find('\n') == std::string::npos;) {
      const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
      if (N <= 0) break;
      In.append(Buffer, static_cast<size_t>(N));
    }
    if (!FReply.empty()) (void)!::write(Fd, FReply.data(), FReply.size());
    if (!FClose) {
      // Silent until the client gives up and hangs up.
      pollfd Q{Fd, POLLIN, 0};
      ::poll(&Q, 1, 5000);
    }
    ::close(Fd);
  }

  int FListen = -1;
  std::string FReply;
  bool FClose;
  std::thread FThread;
};

TEST(WatchmanClient, EveryBrokenPromiseIsAFailureWithItsReason) {
  TTempTree T("qvx_watch_");
  const std::string Sock = T.Path("fake.sock");
  const struct {
    std::string Reply;
    bool Close;
    std::string Reason;
  } Cases[] = {
      {"this is no json\n", true, "not a JSON object"},
      {"[1, 2]\n", true, "not a JSON object"},
      {"{\"clock\": \"c:1:2", true, "cut short"},
      {"", true, "closed the connection"},
      {"", false, "no reply within 200 ms"},
      {"{\"clock\": \"c:1:2", false, "no reply within 200 ms"},
      {"{\"error\": \"unable to resolve root\"}\n", true, "unable to resolve root"},
      {"{\"warning\": \"Recrawled this watch 1 time\", \"clock\": \"c:1:2\"}\n", true, "Recrawled"},
      {"{\"version\": \"4.9.0\"}\n", true, "no clock"},
  };
  TEnv Env("WATCHMAN_SOCK", Sock.c_str());
  for (const auto& C : Cases) {
    TFakeServer Server(Sock, C.Reply, C.Close);
    TQVXKTWatchman W(200);
    std::string Clock;
    EXPECT_FALSE(W.Clock("/nowhere", Clock)) << C.Reply;
    EXPECT_NE(W.Failure().find(C.Reason), std::string::npos) << C.Reply << " -> " << W.Failure();
  }
  // One reply on the line after another's is that one's.
  {
    TFakeServer Server(Sock, "{\"unilateral\": true, \"log\": \"x\"}\n{\"clock\": \"c:9:9\"}\n", true);
    TQVXKTWatchman W(200);
    std::string Clock;
    EXPECT_TRUE(W.Clock("/nowhere", Clock)) << W.Failure();
    EXPECT_EQ(Clock, "c:9:9");
  }
  // No server at the socket, and no program to ask for one.
  std::filesystem::remove(Sock);
  TQVXKTWatchman NoServer(200);
  std::string Clock;
  EXPECT_FALSE(NoServer.Clock("/nowhere", Clock));
  EXPECT_NE(NoServer.Failure().find("no server at " + Sock), std::string::npos) << NoServer.Failure();
  TEnv NoSock("WATCHMAN_SOCK", nullptr);
  TEnv NoPath("PATH", T.Path().c_str());
  TQVXKTWatchman NoProgram(200);
  EXPECT_FALSE(NoProgram.Clock("/nowhere", Clock));
  EXPECT_NE(NoProgram.Failure().find("cannot run watchman"), std::string::npos) << NoProgram.Failure();
}

// ---- The index ----

// Watch is stored only when set, WatchTimeout only when not the default,
// and both read back; a timeout of no time is refused.
TEST(WatchmanIndex, WatchIsStoredOnlyWhenSet) {
  TQVXFileIndex Index(nullptr);
  EXPECT_EQ(ComponentToFormText(&Index).find("Watch"), std::string::npos);
  Index.SetWatch(true);
  Index.SetWatchTimeout(250);
  const std::string Text = ComponentToFormText(&Index);
  EXPECT_NE(Text.find("Watch = True"), std::string::npos) << Text;
  EXPECT_NE(Text.find("WatchTimeout = 250"), std::string::npos) << Text;
  TQVXFileIndex Back(nullptr);
  ComponentFromFormText(Text, &Back);
  EXPECT_TRUE(Back.Watch());
  EXPECT_EQ(Back.WatchTimeout(), 250);
  EXPECT_THROW(Index.SetWatchTimeout(0), EConvertError);
  EXPECT_EQ(Index.WatchTimeout(), 250);
}

std::unique_ptr<TQVXKTContentKey> KeyFor(const std::string& Expression) {
  TQVXRefine Compiler(nullptr);
  auto Key = std::make_unique<TQVXKTContentKey>();
  Key->Template = Expression;
  Key->TextKind = TQVXKTTextKind::Utf8;
  Key->ExpressionCompiles = Compiler.ParseTemplate(Expression);
  EXPECT_TRUE(Key->ExpressionCompiles) << Expression;
  Key->Code.AddSegment(*Compiler.Code());
  return Key;
}

// An index with Watch of T's "tree", and a search of it.
struct TWatchedIndex {
  explicit TWatchedIndex(const TTempTree& T) : Dir(T.Path("tree")) {
    Index.SetFileName(T.Path("index.db"));
    Index.SetWatch(true);
    Index.SetRacyMargin(0);
    Index.OnNote = [this](TObject*, const std::string& N) { Notes += N + "\n"; };
    Search.SetThreadedSearch(false);
    Search.SetInvalidSearchStringDialog(false);
    Search.SetDirs(Dir);
    Search.SetFileMasks("*");
  }

  // What KnownFiles answers for a search of Expression: each file's path
  // below the tree, with "+" when its look is given, "?" when the search
  // must look; "walk" when it declines.
  std::string Known(const std::string& Expression) {
    Search.SetSearchString(Expression);
    Key = KeyFor(Expression);
    Index.Begin(*Key);
    TQVXKTWalkSettings Settings = Search.WalkSettings();
    Answer = Index.KnownFiles(*Key, {Dir}, Settings);
    if (!Answer) return "walk";
    if (Answer->Scan) return "scan";
    std::vector<std::string> Names;
    for (const TQVXKTKnownFile& F : Answer->Files)
      Names.push_back(F.Path.substr(Dir.size() + 1) + (F.Looked ? "+" : "?"));
    std::sort(Names.begin(), Names.end());
    std::string Out;
    for (const std::string& N : Names) Out += (Out.empty() ? "" : " ") + N;
    return Out;
  }

  std::string Dir;
  TQVXFileIndex Index{nullptr};
  TQVXSearchFileGrep Search{nullptr};
  std::unique_ptr<TQVXKTContentKey> Key;
  std::optional<TQVXKTKnownFiles> Answer;
  std::string Notes;
};

TEST_F(Watchman, KnownFilesAreTheCandidatesAndTheChangedFiles) {
  T.File("tree/cat1.txt", "a cat");
  T.File("tree/cat2.txt", "the cat sat");
  T.File("tree/sub/cat3.txt", "cats");
  T.File("tree/dog.txt", "a dog");
  T.File("tree/bird.txt", "a bird");
  TWatchedIndex W(T);
  W.Search.SetSearchString("cat");
  W.Index.Refresh(W.Search);
  EXPECT_EQ(W.Known("cat"), "cat1.txt+ cat2.txt+ sub/cat3.txt+") << W.Notes;
  ASSERT_TRUE(W.Answer);
  for (const TQVXKTKnownFile& F : W.Answer->Files) {
    struct stat St {};
    ASSERT_EQ(::stat(F.Path.c_str(), &St), 0);
    EXPECT_EQ(F.Entry.Size, St.st_size) << F.Path;
    EXPECT_EQ(F.Entry.Inode, St.st_ino) << F.Path;
    EXPECT_TRUE(F.Entry.Regular) << F.Path;
  }
  // Changed files are named for the search to look at, whatever they hold;
  // a deleted candidate is left out.
  T.File("tree/dog.txt", "a dog, changed");
  std::filesystem::remove(T.Path("tree/cat2.txt"));
  EXPECT_EQ(W.Known("cat"), "cat1.txt+ dog.txt? sub/cat3.txt+") << W.Notes;
  EXPECT_EQ(W.Known("bird"), "bird.txt+ dog.txt?") << W.Notes;
  EXPECT_EQ(W.Notes, "");
  // What the index cannot vouch for is always named: a file too large to
  // index, one reached through a link (Watchman sees the link, not what it
  // names), and a read-only one (the index keeps no mode).
  T.File("tree/big.txt", std::string(200, 'x'));
  T.File("outside/named.txt", "no cat here");
  T.Link(T.Path("outside/named.txt"), "tree/link.txt");
  T.File("tree/kept.txt", "read-only");
  ::chmod(T.Path("tree/kept.txt").c_str(), 0444);
  W.Index.SetMaxFileSize(100);
  W.Index.Refresh(W.Search);
  // The link is a file of the tree only where links are followed.
  EXPECT_EQ(W.Known("bird"), "big.txt? bird.txt+ kept.txt?") << W.Notes;
  W.Search.SetFollowLinks(true);
  W.Index.Refresh(W.Search);
  EXPECT_EQ(W.Known("bird"), "big.txt? bird.txt+ kept.txt? link.txt?") << W.Notes;
  W.Search.SetFollowLinks(false);
  std::filesystem::remove(T.Path("tree/big.txt"));
  std::filesystem::remove(T.Path("tree/link.txt"));
  std::filesystem::remove(T.Path("tree/kept.txt"));
  W.Index.Refresh(W.Search);
  EXPECT_EQ(W.Known("bird"), "bird.txt+") << W.Notes;
  T.File("tree/dog.txt", "a dog, changed");

  // The search of a subdirectory names only what lies below it.
  W.Search.SetSearchString("cat");
  W.Key = KeyFor("cat");
  W.Index.Begin(*W.Key);
  auto Sub = W.Index.KnownFiles(*W.Key, {W.Dir + "/sub"}, W.Search.WalkSettings());
  ASSERT_TRUE(Sub);
  ASSERT_EQ(Sub->Files.size(), 1U);
  EXPECT_EQ(Sub->Files[0].Path, W.Dir + "/sub/cat3.txt");

  // The update after the search applies Watchman's changes, and the next
  // search starts from its clock.
  W.Index.StartRecord();
  EXPECT_EQ(W.Known("cat"), "cat1.txt+ dog.txt? sub/cat3.txt+");
  W.Index.RefreshFromRecord(W.Search);
  EXPECT_EQ(W.Index.FileCount(), 4);
  EXPECT_EQ(W.Known("cat"), "cat1.txt+ sub/cat3.txt+") << W.Notes;
  EXPECT_EQ(W.Known("changed"), "dog.txt+") << W.Notes;
}

TEST_F(Watchman, WhatOnlyTheWalkCanJudgeLeavesTheSearchToWalk) {
  T.File("tree/cat.txt", "a cat");
  T.File("tree/dog.txt", "a dog");
  T.File("tree/build/out.o", "cat object");
  T.File("tree/.ignore", "build/\n");
  TWatchedIndex W(T);
  W.Search.SetSearchString("cat");
  W.Search.SetIgnoreFiles(true);
  W.Index.Refresh(W.Search);
  ASSERT_EQ(W.Known("cat"), "cat.txt+") << W.Notes;
  // What the walk passes over changes freely.
  T.File("tree/build/out.o", "cat object, rebuilt");
  T.File("tree/build/more.o", "cat");
  EXPECT_EQ(W.Known("cat"), "cat.txt+") << W.Notes;
  // A new file, a changed ignore file, a new directory, an ignore file
  // above the tree (which Watchman does not see), a renamed file: each a
  // walk, with its note.
  const struct {
    std::function<void()> Change;
    std::function<void()> Undo;
    std::string Note;
  } Cases[] = {
      {[&] { T.File("tree/new.txt", "cat"); }, [&] { std::filesystem::remove(T.Path("tree/new.txt")); }, "new file"},
      {[&] { T.File("tree/.ignore", "build/\n*.txt\n"); }, [&] { T.File("tree/.ignore", "build/\n"); },
       "ignore file changed"},
      {[&] { T.Dir("tree/newdir"); }, [&] { std::filesystem::remove(T.Path("tree/newdir")); }, "new directory"},
      {[&] { T.File(".ignore", "*.o\n"); }, [&] { std::filesystem::remove(T.Path(".ignore")); },
       "outside the watched tree"},
      {[&] { std::filesystem::rename(T.Path("tree/dog.txt"), T.Path("tree/moved.txt")); },
       [&] { std::filesystem::rename(T.Path("tree/moved.txt"), T.Path("tree/dog.txt")); }, "new file"},
  };
  for (const auto& C : Cases) {
    C.Change();
    W.Notes.clear();
    EXPECT_EQ(W.Known("cat"), "walk") << C.Note;
    EXPECT_NE(W.Notes.find(C.Note), std::string::npos) << W.Notes;
    C.Undo();
    // The walk's refresh takes a new clock: the next search needs none.
    W.Index.Refresh(W.Search);
    EXPECT_EQ(W.Known("cat"), "cat.txt+") << C.Note << ": " << W.Notes;
  }
  W.Notes.clear();
  // A query that rules out nothing is a scan: the search walks as without
  // an index, and Watchman still spares the update after it a walk.
  EXPECT_EQ(W.Known("NOT cat"), "scan");
  // Searches that reach beyond the refresh's walk: without its ignore
  // rules, its exclusions, or its masks; and one that stays within them.
  const struct {
    std::function<void(TQVXSearchFileGrep&)> Set;
    std::string Known;
  } Searches[] = {
      {[](TQVXSearchFileGrep& G) { G.SetIgnoreFiles(false); }, "walk"},
      {[](TQVXSearchFileGrep& G) { G.SetFileMasks("*.txt"); }, "cat.txt+"},
      {[](TQVXSearchFileGrep& G) { G.SetExcludeMasks("dog*"); }, "cat.txt+"},
  };
  for (const auto& C : Searches) {
    C.Set(W.Search);
    EXPECT_EQ(W.Known("cat"), C.Known);
    W.Search.SetIgnoreFiles(true);
    W.Search.SetFileMasks("*");
    W.Search.SetExcludeMasks("");
  }
  // A refresh that excluded more (and passed over fewer masks) serves
  // only searches that exclude as much.
  W.Search.SetExcludeMasks("dog*");
  W.Search.SetFileMasks("*.txt");
  W.Index.Refresh(W.Search);
  for (const char* Exclude : {"", "cat*"}) {
    W.Search.SetExcludeMasks(Exclude);
    EXPECT_EQ(W.Known("cat"), "walk") << Exclude;
  }
  W.Search.SetExcludeMasks("dog*;x*");
  EXPECT_EQ(W.Known("cat"), "cat.txt+") << W.Notes;
  W.Search.SetFileMasks("*");
  EXPECT_EQ(W.Known("cat"), "walk");
}

// Relative directories stand for the tree the refresh walked only from
// where it walked them.
TEST_F(Watchman, ARelativeDirectoryElsewhereIsAnotherTree) {
  T.File("one/tree/cat.txt", "a cat");
  T.File("two/tree/cat.txt", "a dog");
  const std::string Cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(T.Path("one"));
  TWatchedIndex W(T);
  W.Dir = "tree";
  W.Search.SetDirs("tree");
  W.Search.SetSearchString("dog");
  W.Index.Refresh(W.Search);
  const std::string Here = W.Known("dog");
  std::filesystem::current_path(T.Path("two"));
  const std::string There = W.Known("dog");
  const std::string Notes = W.Notes;
  std::filesystem::current_path(Cwd);
  EXPECT_EQ(Here, "") << Notes;
  EXPECT_EQ(There, "walk");
  EXPECT_NE(Notes.find("not the directory the index's refresh walked"), std::string::npos) << Notes;
}

TEST_F(Watchman, AServerKilledOrRestartedLeavesTheSearchToWalk) {
  T.File("tree/cat.txt", "a cat");
  T.File("tree/dog.txt", "a dog");
  TWatchedIndex W(T);
  W.Search.SetSearchString("cat");
  W.Index.Refresh(W.Search);
  ASSERT_EQ(W.Known("cat"), "cat.txt+") << W.Notes;
  Server->Stop();
  EXPECT_FALSE(Connectable(Server->Sock));
  EXPECT_EQ(W.Known("cat"), "walk");
  EXPECT_NE(W.Notes.find("no server"), std::string::npos) << W.Notes;
  // A new server knows nothing of the old one's clock, nor, without its
  // state, of its watch.
  std::filesystem::remove(T.Path("server/state"));
  ASSERT_TRUE(Server->Start());
  W.Notes.clear();
  EXPECT_EQ(W.Known("cat"), "walk");
  EXPECT_NE(W.Notes.find("Watchman: "), std::string::npos) << W.Notes;
  // Without Watch a refresh starts no watch, and records none.
  W.Index.SetWatch(false);
  W.Notes.clear();
  W.Index.Refresh(W.Search);
  EXPECT_NE(W.Notes.find("searches will walk"), std::string::npos) << W.Notes;
  EXPECT_EQ(W.Known("cat"), "walk");
  W.Index.SetWatch(true);
  W.Index.Refresh(W.Search);
  EXPECT_EQ(W.Known("cat"), "cat.txt+") << W.Notes;
}

// A search through the index with Watchman finds exactly what a scan finds,
// round after round of changes: each file changed, removed, rewritten with
// its size and modification time kept, added or renamed.
TEST_F(Watchman, SearchesByWatchmanFindWhatAScanFinds) {
  const char* const Words[] = {"cat", "dog", "bird", "fish", "the"};
  std::mt19937 Rng(7);
  auto Text = [&] {
    std::string S;
    for (int I = static_cast<int>(Rng() % 6); I > 0; --I) S += std::string(Words[Rng() % std::size(Words)]) + " ";
    return S;
  };
  for (int I = 0; I < 24; ++I) T.File("tree/d" + std::to_string(I % 3) + "/f" + std::to_string(I) + ".txt", Text());
  TWatchedIndex W(T);
  W.Search.SetSearchString("cat");
  W.Index.Refresh(W.Search);

  auto Files = [&] {
    std::vector<std::string> All;
    for (const auto& E : std::filesystem::recursive_directory_iterator(W.Dir))
      if (E.is_regular_file()) All.push_back(E.path().string());
    std::sort(All.begin(), All.end());
    return All;
  };
  auto Holds = [](const std::string& Path, const std::string& Word) {
    std::ifstream In(Path);
    std::stringstream S;
    S << In.rdbuf();
    return S.str().find(Word) != std::string::npos;
  };
  int Answered = 0;
  for (int Round = 0; Round < 8; ++Round) {
    std::vector<std::string> Present = Files();
    const std::string Pick = Present[Rng() % Present.size()];
    switch (Round % 4) {
      case 0: T.File(Pick.substr(T.Root().size() + 1), "changed " + Text()); break;
      case 1: std::filesystem::remove(Pick); break;
      case 2: {
        struct stat St {};
        ASSERT_EQ(::stat(Pick.c_str(), &St), 0);
        std::string Same(static_cast<size_t>(St.st_size), 'q');
        if (Same.size() >= 4) Same.replace(0, 4, "cat ");
        std::ofstream(Pick, std::ios::binary) << Same;
        timespec Ts[2] = {St.st_atim, St.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, Pick.c_str(), Ts, 0), 0);
        break;
      }
      case 3:
        T.File("tree/d1/added" + std::to_string(Round) + ".txt", "cat " + Text());
        std::filesystem::rename(Pick, W.Dir + "/d2/renamed" + std::to_string(Round) + ".txt");
        break;
    }
    for (const char* Word : {"cat", "dog", "bird"}) {
      W.Index.StartRecord();
      const std::string Known = W.Known(Word);
      std::set<std::string> Scan, ByIndex;
      for (const std::string& F : Files())
        if (Holds(F, Word)) Scan.insert(F);
      if (W.Answer) {
        ++Answered;
        for (const TQVXKTKnownFile& F : W.Answer->Files)
          if (Holds(F.Path, Word)) ByIndex.insert(F.Path);
        EXPECT_EQ(ByIndex, Scan) << "round " << Round << " " << Word << ": " << Known;
      } else {
        EXPECT_EQ(Round % 4, 3) << "round " << Round << " " << Word << ": " << W.Notes;
      }
      W.Index.RefreshFromRecord(W.Search);
    }
  }
  EXPECT_GE(Answered, 18);
}

}  // namespace
}  // namespace qvx
