#include <qvx/index/internal/Watchman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// nlohmann::json: Debian packages it, it is a header only, and it checks
// what it parses (a reply cut short or malformed is a parse error, not a
// crash); the replies are small objects read once, so its speed does not
// matter next to the socket's round trip.
#include <nlohmann/json.hpp>

extern char** environ;

namespace qvx {

namespace {

using TJson = nlohmann::json;
using TClock = std::chrono::steady_clock;

// Waits for Fd to be readable at most TimeoutMs; false on timeout.
bool Readable(int Fd, int32_t TimeoutMs) {
  pollfd P{Fd, POLLIN, 0};
  for (;;) {
    const int N = ::poll(&P, 1, TimeoutMs);
    if (N < 0 && errno == EINTR) continue;
    return N > 0;
  }
}

// Runs Argv without a shell, its standard output into Out (input and
// errors /dev/null). False, with Why, when it cannot run, fails, or keeps
// silent for TimeoutMs (it is killed then).
bool RunProgram(const std::vector<std::string>& Argv, int32_t TimeoutMs, std::string& Out, std::string& Why) {
  int Pipe[2];
  if (::pipe2(Pipe, O_CLOEXEC) != 0) {
    Why = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> Args;
  for (const std::string& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);
  pid_t Pid = 0;
  const int Spawned = ::posix_spawnp(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  ::close(Pipe[1]);
  if (Spawned != 0) {
    ::close(Pipe[0]);
    Why = "cannot run " + Argv[0] + ": " + std::strerror(Spawned);
    return false;
  }
  // The program's one line of JSON; a server it starts may hold the pipe
  // open after it, so the line ends the reading, not the end of the pipe.
  bool Late = false;
  char Chunk[4096];
  for (;;) {
    if (!Readable(Pipe[0], TimeoutMs)) {
      Late = true;
      break;
    }
    const ssize_t N = ::read(Pipe[0], Chunk, sizeof Chunk);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Out.append(Chunk, static_cast<size_t>(N));
    if (Out.find('\n') != std::string::npos) break;
  }
  ::close(Pipe[0]);
  int Status = 0;
  const auto Deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  pid_t Done = 0;
  while ((Done = ::waitpid(Pid, &Status, WNOHANG)) == 0 && !Late && TClock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (Done == 0) {
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, &Status, 0);
    Why = Argv[0] + " said nothing for " + std::to_string(TimeoutMs) + " ms";
    return false;
  }
  if (Done < 0 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    Why = Argv[0] + " failed";
    return false;
  }
  return true;
}

// The reply's object; false, with Why, for what is none or carries an
// error or a warning.
bool ParseReply(const std::string& Line, TJson& Reply, std::string& Why) {
  Reply = TJson::parse(Line, nullptr, false);
  if (Reply.is_discarded() || !Reply.is_object()) {
    Why = "a reply that is not a JSON object";
    return false;
  }
  if (auto E = Reply.find("error"); E != Reply.end()) {
    Why = E->is_string() ? E->get<std::string>() : E->dump();
    return false;
  }
  // Watchman warns when it lost events and crawled the tree again: what it
  // says changed may then be less than what did.
  if (auto W = Reply.find("warning"); W != Reply.end()) {
    Why = "warning: " + (W->is_string() ? W->get<std::string>() : W->dump());
    return false;
  }
  return true;
}

bool StringField(const TJson& Reply, const char* Key, std::string& Value) {
  auto F = Reply.find(Key);
  if (F == Reply.end() || !F->is_string()) return false;
  Value = F->get<std::string>();
  return true;
}

}  // namespace

TQVXKTWatchman::TQVXKTWatchman(int32_t TimeoutMs) : FTimeout(TimeoutMs > 0 ? TimeoutMs : 1) {}

TQVXKTWatchman::~TQVXKTWatchman() { Disconnect(); }

void TQVXKTWatchman::Disconnect() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FBuffer.clear();
}

bool TQVXKTWatchman::Fail(std::string Why) {
  FFailure = "Watchman: " + std::move(Why);
  return false;
}

bool TQVXKTWatchman::Connect() {
  if (FFd >= 0) return true;
  std::string Socket;
  if (const char* Env = std::getenv("WATCHMAN_SOCK"); Env && *Env) {
    Socket = Env;
  } else {
    std::string Out, Why;
    // --no-spawn: asking where the server listens must not start one.
    if (!RunProgram({"watchman", "--no-spawn", "--output-encoding=json", "--no-pretty", "get-sockname"}, FTimeout, Out,
                    Why))
      return Fail(Why);
    TJson Reply;
    if (!ParseReply(Out.substr(0, Out.find('\n')), Reply, Why)) return Fail("get-sockname: " + Why);
    if (!StringField(Reply, "sockname", Socket)) return Fail("get-sockname named no socket");
  }
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  if (Socket.size() >= sizeof Address.sun_path) return Fail("socket path too long: " + Socket);
  std::memcpy(Address.sun_path, Socket.c_str(), Socket.size() + 1);
  const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return Fail(std::string("no socket: ") + std::strerror(errno));
  if (::connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0) {
    const int Error = errno;
    ::close(Fd);
    return Fail("no server at " + Socket + " (" + std::strerror(Error) + ")");
  }
  FFd = Fd;
  return true;
}

bool TQVXKTWatchman::Exchange(const std::string& Line, std::string& Reply, int32_t TimeoutMs) {
  if (!Connect()) return false;
  const std::string Out = Line + "\n";
  for (size_t Sent = 0; Sent < Out.size();) {
    const ssize_t N = ::send(FFd, Out.data() + Sent, Out.size() - Sent, MSG_NOSIGNAL);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      const int Error = errno;
      Disconnect();
      return Fail(std::string("cannot send: ") + std::strerror(Error));
    }
    Sent += static_cast<size_t>(N);
  }
  char Chunk[65536];
  for (;;) {
    // Unilateral messages (of subscriptions and logs, which this client
    // never asks for) are passed over, not taken for the reply.
    for (size_t End; (End = FBuffer.find('\n')) != std::string::npos;) {
      std::string Got = FBuffer.substr(0, End);
      FBuffer.erase(0, End + 1);
      if (Got.find("\"unilateral\"") != std::string::npos) continue;
      Reply = std::move(Got);
      return true;
    }
    if (!Readable(FFd, TimeoutMs)) {
      Disconnect();
      return Fail("no reply within " + std::to_string(TimeoutMs) + " ms");
    }
    const ssize_t N = ::recv(FFd, Chunk, sizeof Chunk, 0);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      const bool Partial = !FBuffer.empty();
      Disconnect();
      return Fail(Partial ? "the reply was cut short" : "the server closed the connection");
    }
    FBuffer.append(Chunk, static_cast<size_t>(N));
  }
}

bool TQVXKTWatchman::WatchProject(const std::string& Dir, std::string& Root, std::string& Relative) {
  const std::string Command = TJson::array({"watch-project", Dir}).dump();
  // A new watch answers once Watchman has crawled the tree, which takes
  // seconds for a large one: a refresh, about to walk it, can wait.
  const int32_t Patience = std::max<int32_t>(FTimeout, 60000);
  std::string Line, Why;
  if (!Connect()) {
    // No server: the program starts one, which outlives this process;
    // starting it takes longer than a reply does.
    // The program does not read $WATCHMAN_SOCK itself: it is told the socket,
    // and starts its server there.
    std::string Out;
    std::vector<std::string> Argv = {"watchman", "--output-encoding=json", "--no-pretty"};
    if (const char* Env = std::getenv("WATCHMAN_SOCK"); Env && *Env) Argv.push_back(std::string("--sockname=") + Env);
    Argv.insert(Argv.end(), {"watch-project", Dir});
    if (!RunProgram(Argv, Patience, Out, Why)) return Fail(Why);
    Line = Out.substr(0, Out.find('\n'));
  } else if (!Exchange(Command, Line, Patience)) {
    return false;
  }
  TJson Reply;
  if (!ParseReply(Line, Reply, Why)) return Fail("watch-project " + Dir + ": " + Why);
  Relative.clear();
  if (!StringField(Reply, "watch", Root)) return Fail("watch-project " + Dir + ": no root in the reply");
  if (Reply.contains("relative_path") && !StringField(Reply, "relative_path", Relative))
    return Fail("watch-project " + Dir + ": a relative path that is no text");
  return true;
}

bool TQVXKTWatchman::Clock(const std::string& Root, std::string& Clock) {
  std::string Line, Why;
  if (!Exchange(TJson::array({"clock", Root, {{"sync_timeout", FTimeout}}}).dump(), Line, FTimeout)) return false;
  TJson Reply;
  if (!ParseReply(Line, Reply, Why)) return Fail("clock " + Root + ": " + Why);
  if (!StringField(Reply, "clock", Clock)) return Fail("clock " + Root + ": no clock in the reply");
  return true;
}

bool TQVXKTWatchman::Since(const std::string& Root, const std::string& Clock, const std::string& RelativeRoot,
                           TQVXKTWatchChanges& Changes) {
  TJson Query = {{"since", Clock},
                 {"fields", {"name", "exists", "new", "type"}},
                 {"empty_on_fresh_instance", true},
                 {"sync_timeout", FTimeout}};
  if (!RelativeRoot.empty()) Query["relative_root"] = RelativeRoot;
  std::string Line, Why;
  if (!Exchange(TJson::array({"query", Root, Query}).dump(), Line, FTimeout)) return false;
  TJson Reply;
  if (!ParseReply(Line, Reply, Why)) return Fail("query " + Root + ": " + Why);
  // A fresh instance knows nothing of the clock: everything may have changed.
  if (auto Fresh = Reply.find("is_fresh_instance"); Fresh == Reply.end() || !Fresh->is_boolean() || Fresh->get<bool>())
    return Fail("query " + Root + ": a fresh instance, which cannot say what changed since " + Clock);
  Changes = {};
  if (!StringField(Reply, "clock", Changes.Clock)) return Fail("query " + Root + ": no clock in the reply");
  auto Files = Reply.find("files");
  if (Files == Reply.end() || !Files->is_array()) return Fail("query " + Root + ": no files in the reply");
  Changes.Files.reserve(Files->size());
  for (const TJson& F : *Files) {
    TQVXKTWatchChange C;
    std::string Type;
    auto Exists = F.is_object() ? F.find("exists") : F.end();
    if (!F.is_object() || !StringField(F, "name", C.Name) || Exists == F.end() || !Exists->is_boolean() ||
        !StringField(F, "type", Type) || Type.empty())
      return Fail("query " + Root + ": a file in the reply without its name, existence or type");
    C.Exists = Exists->get<bool>();
    if (auto New = F.find("new"); New != F.end() && New->is_boolean()) C.New = New->get<bool>();
    C.Type = Type[0];
    Changes.Files.push_back(std::move(C));
  }
  return true;
}

}  // namespace qvx
