/*
 * Works out which directory entries a walk passes over because of ignore files. ForRoot builds a
 * chain of scopes down to the starting directory, and Enter adds the scope of a subdirectory; both
 * go through Make, which reads the files and links the scope to the nearest one above that has
 * rules. Ignored then climbs that chain from the deepest scope until a rule decides. Scopes are
 * filled before they are handed out as const. Trouble with a file goes into the caller's Problems
 * list and doesn't stop the building.
 */
#include <qvx/filesearch/IgnoreScope.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <qvx/platform/LongPath.h>

namespace qvx {

namespace {

// The final 0 is the line number, which marks a problem of the whole file. The system's text is
// appended only for a nonzero Errno.
void AddProblem(std::vector<TQVXKTIgnoreProblem>& Problems, const std::string& Path, const std::string& What,
                int Errno) {
  Problems.push_back({Path, What + (Errno != 0 ? std::string(": ") + std::strerror(Errno) : std::string()), Errno, 0});
}

// Missing is kept apart from Failed because only the caller knows whether an absent file is a
// problem.
enum class TRead { Done, Missing, Failed };

// The whole of the file at Path, through a link. Missing when there is no
// such file (and no dangling link of that name: that is a problem); Failed,
// with a problem, when it cannot be read.
TRead ReadWhole(const std::string& Path, std::string& Bytes, std::vector<TQVXKTIgnoreProblem>& Problems) {
  // O_NONBLOCK: a FIFO of that name must not stop the walk.
  int Fd = OpenLongPath(Path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0) {
    // Saved at once, since the stat below may overwrite errno.
    int Errno = errno;
    struct stat Link;
    // Looks at the name itself, without following a link. A dangling link still has an entry, so
    // it falls through and is reported with the error of the failed open.
    if ((Errno == ENOENT || Errno == ENOTDIR) && StatLongPath(Path, Link, false) != 0) return TRead::Missing;
    AddProblem(Problems, Path, "cannot open the ignore file", Errno);
    return TRead::Failed;
  }
  // The checks use the open descriptor, so they describe the very file that is read, even if the
  // path is replaced meanwhile.
  struct stat St;
  TRead Result = TRead::Done;
  if (::fstat(Fd, &St) != 0) {
    AddProblem(Problems, Path, "cannot read the ignore file", errno);
    Result = TRead::Failed;
  } else if (!S_ISREG(St.st_mode)) {
    AddProblem(Problems, Path, "the ignore file is not a regular file", S_ISDIR(St.st_mode) ? EISDIR : 0);
    Result = TRead::Failed;
  } else if (static_cast<uint64_t>(St.st_size) > QVXKTMaxIgnoreFile) {
    AddProblem(Problems, Path,
               "the ignore file holds " + std::to_string(St.st_size) + " bytes, more than the " +
                   std::to_string(QVXKTMaxIgnoreFile) + " read",
               EFBIG);
    Result = TRead::Failed;
  } else {
    // Bytes is touched only from here on and may hold part of a file after a failure, so callers
    // use it only on Done.
    Bytes.clear();
    char Buffer[65536];
    for (;;) {
      ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
      if (Got < 0 && errno == EINTR) continue;
      if (Got < 0) {
        AddProblem(Problems, Path, "cannot read the ignore file", errno);
        Result = TRead::Failed;
        break;
      }
      if (Got == 0) break;
      Bytes.append(Buffer, static_cast<size_t>(Got));
      // The size checked above can be outdated if the file grows during reading. A file of exactly
      // the limit still passes; one byte more fails.
      if (Bytes.size() > QVXKTMaxIgnoreFile) {
        AddProblem(Problems, Path,
                   "the ignore file grew past the " + std::to_string(QVXKTMaxIgnoreFile) + " bytes read", EFBIG);
        Result = TRead::Failed;
        break;
      }
    }
  }
  ::close(Fd);
  return Result;
}

// Adds the rules of the file at Path to Rules, unless it holds none.
void ReadRules(const std::string& Path, bool Probe, std::vector<TQVXKTIgnoreRules>& Rules,
               std::vector<TQVXKTIgnoreProblem>& Problems) {
  std::string Bytes;
  TRead Read = ReadWhole(Path, Bytes, Problems);
  // Without Probe the directory's listing named this file, so its absence now is reported.
  if (Read == TRead::Missing && !Probe) AddProblem(Problems, Path, "cannot open the ignore file", ENOENT);
  if (Read != TRead::Done) return;
  TQVXKTIgnoreRules File = TQVXKTIgnoreRules::Parse(Bytes, Path, Problems);
  // Keeping out files without rules lets an empty FRules mean that the scope has nothing to match,
  // which Make and Ignored rely on to skip it.
  if (!File.Empty()) Rules.push_back(std::move(File));
}

std::string Trimmed(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == ' ')) Text.pop_back();
  return Text;
}

// An absolute Path stands alone; any other is appended to Base, which must already end in "/".
std::string Under(const std::string& Base, const std::string& Path) {
  return !Path.empty() && Path[0] == '/' ? Path : Base + Path;
}

// The ".git/info/exclude" of the repository whose top is TopDir ("/" at its
// end): in ".git", or in the directory a ".git" file names ("gitdir: ...",
// the common directory of a worktree where it has one). Empty when there is
// none to read.
std::string ExcludePath(const std::string& TopDir, std::vector<TQVXKTIgnoreProblem>& Problems) {
  std::string Git = TopDir + ".git";
  struct stat St;
  if (StatLongPath(Git, St) != 0) return std::string();
  // The exclude file may not exist; Make reads it as a probe, so that is no problem.
  if (S_ISDIR(St.st_mode)) return Git + "/info/exclude";
  std::string Link;
  if (ReadWhole(Git, Link, Problems) != TRead::Done) return std::string();
  Link = Trimmed(Link);
  if (Link.rfind("gitdir: ", 0) != 0) {
    Problems.push_back({Git, "not a \"gitdir: \" file: the repository's info/exclude is not read", 0, 0});
    return std::string();
  }
  // 8 is the length of "gitdir: ". With TopDir "/w/" and the text "gitdir: ../r/.git/worktrees/w",
  // GitDir becomes "/w/../r/.git/worktrees/w/"; a "commondir" holding "../.." then extends it to
  // "/w/../r/.git/worktrees/w/../../".
  std::string GitDir = Under(TopDir, Link.substr(8)) + "/";
  std::string Common;
  std::vector<TQVXKTIgnoreProblem> Quiet;  // a gitdir without "commondir" is its own common directory
  if (ReadWhole(GitDir + "commondir", Common, Quiet) == TRead::Done) GitDir = Under(GitDir, Trimmed(Common)) + "/";
  return GitDir + "info/exclude";
}

bool Holds(const std::vector<std::string>& Names, const char* Name) {
  for (const std::string& N : Names)
    if (N == Name) return true;
  return false;
}

}  // namespace

std::shared_ptr<const TQVXKTIgnoreScope> TQVXKTIgnoreScope::Make(const std::shared_ptr<const TQVXKTIgnoreScope>& Parent,
                                                                 std::string Dir, std::string Rel, bool RepositoryTop,
                                                                 bool InRepository, TFiles Files,
                                                                 std::vector<TQVXKTIgnoreProblem>& Problems) {
  std::shared_ptr<TQVXKTIgnoreScope> Scope(new TQVXKTIgnoreScope());
  Scope->FDir = std::move(Dir);
  Scope->FRel = std::move(Rel);
  Scope->FRepositoryTop = RepositoryTop;
  Scope->FInRepository = InRepository;
  // Skips a parent without rules, so climbing visits only scopes that can match. If only "a/" has
  // rules, the scope of "a/b/c/" points straight to that of "a/".
  if (Parent) Scope->FRulesParent = Parent->FRules.empty() ? Parent->FRulesParent : Parent;
  // The order of the three reads sets the precedence, because Ignored goes through FRules from the
  // back: exclude first, ".gitignore" next, ".ignore" last.
  if (RepositoryTop) {
    std::string Exclude = ExcludePath(Scope->FDir, Problems);
    if (!Exclude.empty()) ReadRules(Exclude, true, Scope->FRules, Problems);
  }
  if (InRepository && Files.Gitignore) ReadRules(Scope->FDir + ".gitignore", Files.Probe, Scope->FRules, Problems);
  if (Files.Ignore) ReadRules(Scope->FDir + ".ignore", Files.Probe, Scope->FRules, Problems);
  return Scope;
}

std::shared_ptr<const TQVXKTIgnoreScope> TQVXKTIgnoreScope::ForRoot(const std::string& Dir,
                                                                    std::vector<TQVXKTIgnoreProblem>& Problems) {
  std::string Given = Dir.empty() || Dir.back() != '/' ? Dir + "/" : Dir;
  char* Resolved = ::realpath(Dir.empty() ? "." : Dir.c_str(), nullptr);
  if (Resolved == nullptr) {
    AddProblem(Problems, Dir, "cannot find the directory's repository", errno);
    // Without a resolved path the ancestors are unknown, so the chain is this one scope, outside
    // any repository, and only its ".ignore" is tried.
    return Make(nullptr, Given, std::string(), false, false, TFiles{false, true, true}, Problems);
  }
  std::string Real = Resolved;
  std::free(Resolved);
  if (Real.back() != '/') Real += '/';

  // The levels from "/" down to the directory, each with its trailing "/";
  // the repository's top is the nearest that holds ".git".
  std::vector<std::string> Levels;
  // For "/a/b/" this gives "/", "/a/" and "/a/b/".
  for (size_t Slash = 0; Slash != std::string::npos; Slash = Real.find('/', Slash + 1))
    if (Slash + 1 <= Real.size()) Levels.push_back(Real.substr(0, Slash + 1));
  size_t Top = 0;
  bool InRepository = false;
  // Goes from the deepest level upwards and stops at the first ".git". If none is found, Top stays
  // 0 and the chain starts at "/".
  for (size_t I = Levels.size(); I-- > 0 && !InRepository;) {
    struct stat St;
    if (::stat((Levels[I] + ".git").c_str(), &St) == 0 && (S_ISDIR(St.st_mode) || S_ISREG(St.st_mode))) {
      Top = I;
      InRepository = true;
    }
  }
  std::shared_ptr<const TQVXKTIgnoreScope> Scope;
  for (size_t I = Top; I < Levels.size(); ++I) {
    bool Last = I + 1 == Levels.size();
    // The last scope keeps the directory as the caller spelled it, while Rel comes from the
    // resolved path: with the top at "/a/", the level "/a/b/" gets "b/" and the top itself an
    // empty string.
    Scope = Make(Scope, Last ? Given : Levels[I], Levels[I].substr(Levels[Top].size()), InRepository && I == Top,
                 InRepository, TFiles{true, true, true}, Problems);
  }
  return Scope;
}

std::shared_ptr<const TQVXKTIgnoreScope> TQVXKTIgnoreScope::Enter(const std::shared_ptr<const TQVXKTIgnoreScope>& Self,
                                                                  const std::string& Name,
                                                                  const std::vector<std::string>& Names,
                                                                  std::vector<TQVXKTIgnoreProblem>& Problems) const {
  TFiles Files{Holds(Names, ".gitignore"), Holds(Names, ".ignore"), false};
  // No parent and an empty Rel: rules of the outer repository end here, and paths are counted from
  // the new top.
  if (Holds(Names, ".git")) return Make(nullptr, FDir + Name + "/", std::string(), true, true, Files, Problems);
  return Make(Self, FDir + Name + "/", FRel + Name + "/", false, FInRepository, Files, Problems);
}

bool TQVXKTIgnoreScope::Ignored(const std::string& Name, bool IsDir) const {
  // Decided before the rules, so no negated rule can bring ".git" back.
  if (Name == ".git") return true;
  const TQVXKTIgnoreScope* Scope = FRules.empty() ? FRulesParent.get() : this;
  if (Scope == nullptr) return false;
  std::string Path = FRel + Name;
  for (; Scope != nullptr; Scope = Scope->FRulesParent.get()) {
    // Every scope in a chain measures FRel from the same top, so an ancestor's FRel is a prefix of
    // Path. For "a/b/x.o" and a scope at "a/", the rules see "b/x.o".
    std::string_view Rel = std::string_view(Path).substr(Scope->FRel.size());
    for (size_t I = Scope->FRules.size(); I-- > 0;) {
      TQVXKTIgnoreVerdict Verdict = Scope->FRules[I].Match(Rel, IsDir);
      // Included also ends the search, so a deeper "!x.o" wins over a shallower "x.o"; only None
      // moves on to the next rule.
      if (Verdict != TQVXKTIgnoreVerdict::None) return Verdict == TQVXKTIgnoreVerdict::Ignored;
    }
  }
  return false;
}

}  // namespace qvx
