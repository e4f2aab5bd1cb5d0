#include <qvx/index/internal/WatchedTree.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include <qvx/filesearch/DateBound.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/filesearch/IgnoreScope.h>
#include <qvx/filesearch/WalkReach.h>
#include <qvx/index/internal/Watchman.h>
#include <qvx/platform/FileAttributes.h>
#include <qvx/platform/FileTime.h>

namespace qvx {

namespace {

using TJson = nlohmann::json;

std::string Slashed(const std::string& Dir) { return Dir.empty() || Dir.back() != '/' ? Dir + "/" : Dir; }

bool Below(std::string_view Path, const std::string& SlashedDir) {
  return Path.size() > SlashedDir.size() && Path.compare(0, SlashedDir.size(), SlashedDir) == 0;
}

std::string BaseName(std::string_view Path) {
  const size_t Slash = Path.rfind('/');
  return std::string(Slash == std::string_view::npos ? Path : Path.substr(Slash + 1));
}

TQVXKTWatchGuard GuardOf(const std::string& Path) {
  TQVXKTWatchGuard G;
  G.Path = Path;
  struct stat St {};
  if (::stat(Path.c_str(), &St) == 0) {
    G.Exists = true;
    G.Identity = {St.st_size, FileTimeFromUnix(St.st_mtim.tv_sec, St.st_mtim.tv_nsec).Ticks,
                  FileTimeFromUnix(St.st_ctim.tv_sec, St.st_ctim.tv_nsec).Ticks, static_cast<int64_t>(St.st_ino),
                  static_cast<int64_t>(St.st_dev)};
  }
  return G;
}

// The first line of a small file, without its line end.
std::string FirstLine(const std::string& Path) {
  std::string Line;
  if (FILE* F = std::fopen(Path.c_str(), "rb")) {
    char Buffer[4096];
    if (std::fgets(Buffer, sizeof Buffer, F)) Line = Buffer;
    std::fclose(F);
  }
  while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.pop_back();
  return Line;
}

// The exclude files of the repository whose top is L (with its "/"): in
// its .git directory, or, where .git is a file naming one elsewhere (a
// worktree, a submodule), in that directory and in the common directory
// it names.
std::vector<std::string> ExcludeFilesAt(const std::string& L) {
  std::vector<std::string> Files = {L + ".git/info/exclude"};
  struct stat St {};
  if (::stat((L + ".git").c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return Files;
  std::string GitDir = FirstLine(L + ".git");
  if (GitDir.compare(0, 8, "gitdir: ") != 0) return Files;
  GitDir = GitDir.substr(8);
  if (GitDir.empty()) return Files;
  if (GitDir[0] != '/') GitDir = L + GitDir;
  GitDir = Slashed(GitDir);
  Files.push_back(GitDir + "info/exclude");
  std::string Common = FirstLine(GitDir + "commondir");
  if (!Common.empty()) Files.push_back(Slashed(Common[0] == '/' ? Common : GitDir + Common) + "info/exclude");
  return Files;
}

// The ignore files the walk of the real directory Real reads that a query
// of Watchman below Real does not report: above Real every level's, and at
// every level the repository's exclude files (Watchman does not look deep
// into the root's .git, nor at all into a .git directory elsewhere).
std::vector<TQVXKTWatchGuard> GuardsFor(const std::string& Real) {
  std::vector<TQVXKTWatchGuard> Guards;
  for (std::string Level = Real;;) {
    const std::string L = Slashed(Level);
    for (const std::string& Exclude : ExcludeFilesAt(L)) Guards.push_back(GuardOf(Exclude));
    if (Level != Real)
      for (const char* Name : {".gitignore", ".ignore", ".git"}) Guards.push_back(GuardOf(L + Name));
    const size_t Slash = Level.rfind('/');
    if (Level == "/" || Slash == std::string::npos) break;
    Level = Slash == 0 ? "/" : Level.substr(0, Slash);
  }
  return Guards;
}

std::string RealPath(const std::string& Dir) {
  char* Resolved = ::realpath(Dir.empty() ? "." : Dir.c_str(), nullptr);
  if (!Resolved) return std::string();
  std::string Real = Resolved;
  std::free(Resolved);
  return Real;
}

TJson IdentityJson(const TQVXKTFileIdentity& I) { return {I.Size, I.MTime, I.CTime, I.Inode, I.Device}; }

TQVXKTFileIdentity IdentityFrom(const TJson& J) {
  return {J.at(0).get<int64_t>(), J.at(1).get<int64_t>(), J.at(2).get<int64_t>(), J.at(3).get<int64_t>(),
          J.at(4).get<int64_t>()};
}

// Judges, as the scope's walk of one of its directories does, whether it
// passes over a path below that directory: by exclusions, hidden names and
// depth on the way, by masks for a file, by the ignore rules where they
// are honoured. The ignore scopes of the directories on the way are made
// as the walk makes them (their listings' ignore files looked up by name)
// and kept for the next path.
class TPassOverJudge {
public:
  TPassOverJudge(const TQVXKTWalkSettings& Settings, std::string Dir) : FSettings(Settings), FDir(std::move(Dir)) {}

  // Rel: the path below the directory; false in Problem when the rules
  // could not be read.
  bool PassesOver(const std::string& Rel, bool Directory, bool& Problem) {
    const std::string Path = Slashed(FDir) + Rel;
    if (!Directory) {
      if (QVXKTWalkExaminations(FDir, Path, FSettings).empty()) return true;
    } else {
      int32_t Depth = 0;
      for (size_t At = 0, Slash; At <= Rel.size(); At = Slash + 1, ++Depth) {
        Slash = std::min(Rel.find('/', At), Rel.size());
        const std::string Name = Rel.substr(At, Slash - At);
        if (QVXKTPassedOverByName(Name, FSettings.Exclusions) || QVXKTPassedOverDirectory(Name, FSettings.Exclusions))
          return true;
        if (!FSettings.RecurseSubDirs || !QVXKTEntersSubdirectoriesAt(Depth, FSettings.MaxDepth)) return true;
        if (Slash == Rel.size()) break;
      }
    }
    if (!FSettings.IgnoreFiles) return false;
    std::vector<TQVXKTIgnoreProblem> Problems;
    std::shared_ptr<const TQVXKTIgnoreScope> Scope = ScopeOf(std::string(), Problems);
    std::string Sub;
    for (size_t At = 0, Slash; (Slash = Rel.find('/', At)) != std::string::npos; At = Slash + 1) {
      const std::string Name = Rel.substr(At, Slash - At);
      if (Scope->Ignored(Name, true)) return true;
      Sub += Name + "/";
      Scope = ScopeOf(Sub, Problems, Scope, Name);
    }
    Problem = !Problems.empty();
    return Scope->Ignored(BaseName(Rel), Directory);
  }

private:
  std::shared_ptr<const TQVXKTIgnoreScope> ScopeOf(const std::string& Sub, std::vector<TQVXKTIgnoreProblem>& Problems,
                                                   const std::shared_ptr<const TQVXKTIgnoreScope>& Parent = nullptr,
                                                   const std::string& Name = std::string()) {
    auto Known = FScopes.find(Sub);
    if (Known != FScopes.end()) return Known->second;
    std::shared_ptr<const TQVXKTIgnoreScope> Scope;
    if (!Parent) {
      Scope = TQVXKTIgnoreScope::ForRoot(FDir, Problems);
    } else {
      std::vector<std::string> Names;
      for (const char* Special : {".git", ".gitignore", ".ignore"}) {
        struct stat St {};
        if (::lstat((Slashed(FDir) + Sub + Special).c_str(), &St) == 0) Names.emplace_back(Special);
      }
      Scope = Parent->Enter(Parent, Name, Names, Problems);
    }
    FScopes.emplace(Sub, Scope);
    return Scope;
  }

  const TQVXKTWalkSettings& FSettings;
  std::string FDir;
  std::map<std::string, std::shared_ptr<const TQVXKTIgnoreScope>> FScopes;
};

// False, with Why, where Watchman leaves unwatched what the walk of Root
// would enter: the directories its configuration ignores, and, where the
// walk does not pass over them itself, the version-control directories at
// the root (Watchman reports only their top level).
bool BlindSpotsOf(const std::string& Root, const TQVXKTWalkSettings& S, std::string& Why) {
  const std::string Config = Slashed(Root) + ".watchmanconfig";
  if (::access(Config.c_str(), F_OK) == 0) {
    std::ifstream In(Config);
    const TJson J = TJson::parse(In, nullptr, false);
    auto Ignored = J.is_object() ? J.find("ignore_dirs") : J.end();
    if (J.is_discarded() || (Ignored != J.end() && !(Ignored->is_array() && Ignored->empty()))) {
      Why = Config + " leaves directories unwatched (or cannot be read)";
      return false;
    }
  }
  if (S.IgnoreFiles) return true;
  for (const char* Vcs : {".git", ".hg", ".svn"}) {
    struct stat St {};
    if (::lstat((Slashed(Root) + Vcs).c_str(), &St) != 0 || !S_ISDIR(St.st_mode)) continue;
    if (QVXKTPassedOverByName(Vcs, S.Exclusions) || QVXKTPassedOverDirectory(Vcs, S.Exclusions)) continue;
    Why = std::string("the walk enters ") + Slashed(Root) + Vcs + ", inside which Watchman reports little";
    return false;
  }
  return true;
}

bool IgnoreFileName(const std::string& Name) { return Name == ".gitignore" || Name == ".ignore"; }

bool SameBounds(const TQVXKTDateBounds& A, const TQVXKTDateBounds& B) {
  return std::equal(std::begin(A.Bound), std::end(A.Bound), std::begin(B.Bound));
}

bool AnyBound(const TQVXKTDateBounds& B) {
  return std::any_of(std::begin(B.Bound), std::end(B.Bound), [](TDateTime D) { return QVXKTDateBoundInForce(D); });
}

}  // namespace

std::string QVXKTWatchRecordText(const TQVXKTWatchRecord& Record) {
  TJson Guards = TJson::array();
  for (const TQVXKTWatchGuard& G : Record.Guards)
    Guards.push_back({{"path", G.Path}, {"identity", G.Exists ? IdentityJson(G.Identity) : TJson()}});
  const TJson J = {{"root", Record.Root},
                   {"clock", Record.Clock},
                   {"scope", QVXKTScopeText(Record.Scope)},
                   {"relative", Record.Relative},
                   {"look", Record.MustLook},
                   {"unindexed", Record.Unindexed},
                   {"guards", Guards}};
  // A path that is not UTF-8 cannot be kept in the text, and a record
  // that lost it would be wrong: dumping raises then, and none is kept.
  return J.dump();
}

std::optional<TQVXKTWatchRecord> QVXKTParseWatchRecord(std::string_view Text) {
  const TJson J = TJson::parse(Text, nullptr, false);
  if (J.is_discarded() || !J.is_object()) return std::nullopt;
  try {
    TQVXKTWatchRecord R;
    R.Root = J.at("root").get<std::string>();
    R.Clock = J.at("clock").get<std::string>();
    std::optional<TQVXKTIndexScope> Scope = QVXKTParseScope(J.at("scope").get<std::string>());
    if (!Scope) return std::nullopt;
    R.Scope = std::move(*Scope);
    R.Relative = J.at("relative").get<std::vector<std::string>>();
    R.MustLook = J.at("look").get<std::vector<std::string>>();
    R.Unindexed = J.at("unindexed").get<std::vector<std::string>>();
    for (const TJson& G : J.at("guards")) {
      TQVXKTWatchGuard Guard;
      Guard.Path = G.at("path").get<std::string>();
      Guard.Exists = !G.at("identity").is_null();
      if (Guard.Exists) Guard.Identity = IdentityFrom(G.at("identity"));
      R.Guards.push_back(std::move(Guard));
    }
    if (R.Relative.size() != R.Scope.Dirs.size() || R.Root.empty() || R.Clock.empty()) return std::nullopt;
    return R;
  } catch (const TJson::exception&) {
    return std::nullopt;
  }
}

bool QVXKTStartWatchRecord(TQVXKTWatchman& Watchman, const TQVXKTIndexScope& Scope, const std::string& WatchedRoot,
                           TQVXKTWatchRecord& Record, std::string& Why) {
  Record = {};
  Record.Scope = Scope;
  Record.Root = WatchedRoot;
  for (const std::string& Dir : Scope.Dirs) {
    const std::string Real = RealPath(Dir);
    if (Real.empty()) {
      Why = "cannot resolve " + Dir;
      return false;
    }
    if (Record.Root.empty() || !(Real == Record.Root || Below(Real, Slashed(Record.Root)))) {
      // Without a root given, a watch is started (watch-project on a tree
      // already watched starts nothing); with one, the tree must lie in it.
      std::string Root, Rel;
      if (!WatchedRoot.empty()) {
        Why = Dir + " lies outside the watched root " + WatchedRoot;
        return false;
      }
      if (!Watchman.WatchProject(Real, Root, Rel)) {
        Why = Watchman.Failure();
        return false;
      }
      if (!Record.Root.empty() && Root != Record.Root) {
        Why = "the directories lie under two watched roots, " + Record.Root + " and " + Root;
        return false;
      }
      Record.Root = Root;
    }
    Record.Relative.push_back(Real == Record.Root ? std::string() : Real.substr(Slashed(Record.Root).size()));
    if (Scope.Settings.IgnoreFiles) {
      std::vector<TQVXKTWatchGuard> Guards = GuardsFor(Real);
      Record.Guards.insert(Record.Guards.end(), Guards.begin(), Guards.end());
    }
  }
  if (Record.Root.empty()) {
    Why = "no directory to watch";
    return false;
  }
  if (!BlindSpotsOf(Record.Root, Scope.Settings, Why)) return false;
  // Its configuration says what it leaves unwatched: a change of it is a
  // change of the promise.
  Record.Guards.push_back(GuardOf(Slashed(Record.Root) + ".watchmanconfig"));
  if (!Watchman.Clock(Record.Root, Record.Clock)) {
    Why = Watchman.Failure();
    return false;
  }
  return true;
}

std::optional<TQVXKTWatchedChanges> QVXKTWatchedChangesOf(TQVXKTWatchman& Watchman, const TQVXKTWatchRecord& Record,
                                                          const std::function<bool(const std::string&)>& Holds,
                                                          std::string& Why) {
  // A directory named as a relative path, or through a link, may now be
  // another than the one the refresh walked.
  for (size_t D = 0; D < Record.Scope.Dirs.size(); ++D) {
    const std::string& Rel = Record.Relative[D];
    if (RealPath(Record.Scope.Dirs[D]) != (Rel.empty() ? Record.Root : Slashed(Record.Root) + Rel)) {
      Why = Record.Scope.Dirs[D] + " is not the directory the index's refresh walked";
      return std::nullopt;
    }
  }
  for (const TQVXKTWatchGuard& G : Record.Guards)
    if (!(GuardOf(G.Path) == G)) {
      Why = "ignore file " + G.Path + " changed outside the watched tree";
      return std::nullopt;
    }
  const std::unordered_set<std::string_view> MustLook(Record.MustLook.begin(), Record.MustLook.end());
  const std::unordered_set<std::string_view> Unindexed(Record.Unindexed.begin(), Record.Unindexed.end());
  const TQVXKTWalkSettings& S = Record.Scope.Settings;
  std::set<std::string> Changed, Gone;
  TQVXKTWatchedChanges Answer;
  for (size_t D = 0; D < Record.Scope.Dirs.size(); ++D) {
    TQVXKTWatchChanges Since;
    if (!Watchman.Since(Record.Root, Record.Clock, Record.Relative[D], Since)) {
      Why = Watchman.Failure();
      return std::nullopt;
    }
    // The first answer's clock: changes after it are in the next answer.
    if (Answer.Clock.empty()) Answer.Clock = Since.Clock;
    const std::string Dir = Slashed(Record.Scope.Dirs[D]);
    TPassOverJudge Judge(S, Record.Scope.Dirs[D]);
    for (const TQVXKTWatchChange& C : Since.Files) {
      const std::string Path = Dir + C.Name;
      auto WalkMust = [&](const std::string& What) {
        Why = What + ": " + Path;
        return std::nullopt;
      };
      // The walk never enters .git where it honours ignore files: only a
      // repository coming or going, or its exclude file, matters there.
      const size_t Git = ("/" + C.Name + "/").find("/.git/");
      if (S.IgnoreFiles && Git != std::string::npos) {
        const std::string Inside = C.Name.size() > Git + 5 ? C.Name.substr(Git + 5) : std::string();
        if (Inside.empty()) return WalkMust("a repository came or went");
        if (Inside == "info/exclude") return WalkMust("a repository's exclude file changed");
        continue;
      }
      if (S.IgnoreFiles && IgnoreFileName(BaseName(C.Name))) return WalkMust("an ignore file changed");
      const bool Held = Holds(Path);
      const bool Listed = MustLook.count(Path) > 0 || Unindexed.count(Path) > 0;
      // A link is a file the walk examines only where it follows links.
      const bool FileLike = C.Type == 'f' || (C.Type == 'l' && S.FollowLinks);
      if (!C.Exists || (Held && !FileLike)) {
        Gone.insert(Path);
        Changed.erase(Path);
        if (!C.Exists) continue;
      }
      if (C.Type == 'd') {
        bool Problem = false;
        const bool Passed = Judge.PassesOver(C.Name, true, Problem);
        if (Problem) return WalkMust("an ignore file cannot be read");
        if (Passed) continue;
        if (C.New) return WalkMust("a new directory");
        struct stat St {};
        if (::lstat(Path.c_str(), &St) != 0 || !S_ISDIR(St.st_mode) || ::access(Path.c_str(), R_OK | X_OK) != 0)
          return WalkMust("a directory that cannot be listed");
        continue;
      }
      if (!FileLike) continue;  // never a file the content test opens
      if ((Held || Listed) && Gone.count(Path) == 0) {
        Changed.insert(Path);
        continue;
      }
      bool Problem = false;
      const bool Passed = Judge.PassesOver(C.Name, false, Problem);
      if (Problem) return WalkMust("an ignore file cannot be read");
      if (!Passed) return WalkMust(C.New ? "a new file" : "a file the index does not hold");
    }
  }
  Answer.Changed.assign(Changed.begin(), Changed.end());
  Answer.Gone.assign(Gone.begin(), Gone.end());
  return Answer;
}

bool QVXKTWatchServes(const TQVXKTWatchRecord& Record, const std::vector<std::string>& Dirs,
                      const TQVXKTWalkSettings& Settings, std::string& Why) {
  const TQVXKTIndexScope& Scope = Record.Scope;
  const TQVXKTWalkSettings& S = Scope.Settings;
  if (!QVXKTScopeCovers(Scope, Dirs, Settings)) {
    Why = "the search reaches beyond what the index's refresh walked";
    return false;
  }
  // The search's filters are judged per file by the search; they must let
  // through nothing the scope's walk passed over, or the index would not
  // know of it.
  auto Within = [](const std::vector<std::string>& Fewer, const std::vector<std::string>& More) {
    return std::all_of(Fewer.begin(), Fewer.end(),
                       [&](const std::string& M) { return std::find(More.begin(), More.end(), M) != More.end(); });
  };
  const TQVXKTEntryExclusions& E = Settings.Exclusions;
  const bool ExcludesAsMuch = Within(S.Exclusions.Masks, E.Masks) && Within(S.Exclusions.DirMasks, E.DirMasks) &&
                              (!S.Exclusions.SkipHidden || E.SkipHidden);
  // "*" and "*.*" match every name; no mask at all, none.
  const bool AllMasks =
      std::any_of(S.Masks.begin(), S.Masks.end(), [](const std::string& M) { return M == "*" || M == "*.*"; });
  const bool SameDirs = Dirs == Scope.Dirs;
  const bool Deep = S.RecurseSubDirs && S.MaxDepth == QVXKTNoDepthLimit;
  const bool Narrower =
      ExcludesAsMuch && (AllMasks || S.Masks == Settings.Masks) &&
      (Deep || (SameDirs && S.RecurseSubDirs == Settings.RecurseSubDirs && S.MaxDepth == Settings.MaxDepth)) &&
      S.MinSize <= Settings.MinSize && (S.MaxSize == 0 || (Settings.MaxSize != 0 && Settings.MaxSize <= S.MaxSize)) &&
      ((S.RequiredAttr & faAnyFile) == faAnyFile || S.RequiredAttr == Settings.RequiredAttr) &&
      (!AnyBound(S.Bounds) || SameBounds(S.Bounds, Settings.Bounds)) && S.IgnoreFiles == Settings.IgnoreFiles &&
      S.FollowLinks == Settings.FollowLinks;
  if (!Narrower) {
    Why = "the search's filters let through files the index's refresh passed over";
    return false;
  }
  return true;
}

TQVXKTKnownFiles QVXKTWatchedKnownFiles(const TQVXKTWatchRecord& Record, const TQVXKTIndexedFiles& Files,
                                        const std::vector<int64_t>& Ids, const TQVXKTWatchedChanges& Changes,
                                        const std::vector<std::string>& Dirs, const TQVXKTWalkSettings& Settings) {
  std::vector<std::string> Roots;
  for (const std::string& Dir : Dirs) Roots.push_back(Slashed(Dir));
  auto Searched = [&](std::string_view Path) {
    return std::any_of(Roots.begin(), Roots.end(), [&](const std::string& R) { return Below(Path, R); });
  };
  // What the index did not record of a file: whether it is read-only or a
  // system file, when it was made or read last. A search that filters on
  // them looks at the files itself.
  const uint16_t Required = Settings.RequiredAttr & faAnyFile;
  const bool LookEnough = (Required == faAnyFile || (Required & (faReadOnly | faSysFile)) == 0) &&
                          !QVXKTDateBoundInForce(Settings.Bounds.Bound[scdCreateAfter]) &&
                          !QVXKTDateBoundInForce(Settings.Bounds.Bound[scdCreateBefore]) &&
                          !QVXKTDateBoundInForce(Settings.Bounds.Bound[scdAccessedAfter]) &&
                          !QVXKTDateBoundInForce(Settings.Bounds.Bound[scdAccessedBefore]);

  TQVXKTKnownFiles Known;
  Known.Files.reserve(Ids.size() + Changes.Changed.size() + Record.MustLook.size() + Record.Unindexed.size());
  // The files the search looks at itself are named after the candidates:
  // those come in the order of their ids, which is mostly the walk's, and
  // the search then need only sort the few after them.
  std::unordered_set<std::string_view> Named;
  std::vector<std::string_view> Unlooked;
  const std::unordered_set<std::string_view> Gone(Changes.Gone.begin(), Changes.Gone.end());
  auto NameUnlooked = [&](std::string_view Path) {
    if (!Searched(Path) || Gone.count(Path) > 0 || !Named.insert(Path).second) return;
    Unlooked.push_back(Path);
  };
  for (const std::string& P : Changes.Changed) NameUnlooked(P);
  for (const std::string& P : Record.MustLook) NameUnlooked(P);
  for (const std::string& P : Record.Unindexed) NameUnlooked(P);

  auto NameCandidate = [&](const TQVXKTIndexedFile& F) {
    const std::string_view Path = Files.PathOf(F);
    if (!Searched(Path) || Gone.count(Path) > 0 || Named.count(Path) > 0) return;
    TQVXKTKnownFile K;
    K.Path = std::string(Path);
    if (LookEnough) {
      TSearchRec& E = K.Entry;
      E.Name = BaseName(Path);
      E.Attr = FileAttributesOf(E.Name, S_IFREG | S_IWUSR);
      E.Size = F.Identity.Size;
      E.LastWriteTime.Ticks = F.Identity.MTime;
      E.ChangeTime.Ticks = F.Identity.CTime;
      E.Inode = static_cast<uint64_t>(F.Identity.Inode);
      E.Device = static_cast<uint64_t>(F.Identity.Device);
      E.Regular = true;
      K.Looked = true;
    }
    Known.Files.push_back(std::move(K));
  };
  // The files are in the order of their ids wherever the index wrote them
  // in one go; should they not be, every file is asked.
  const auto ById = [](const TQVXKTIndexedFile& A, const TQVXKTIndexedFile& B) { return A.Id < B.Id; };
  if (std::is_sorted(Files.Files.begin(), Files.Files.end(), ById)) {
    for (int64_t Id : Ids) {
      TQVXKTIndexedFile Key;
      Key.Id = Id;
      auto At = std::lower_bound(Files.Files.begin(), Files.Files.end(), Key, ById);
      if (At != Files.Files.end() && At->Id == Id) NameCandidate(*At);
    }
  } else {
    const std::unordered_set<int64_t> Wanted(Ids.begin(), Ids.end());
    for (const TQVXKTIndexedFile& F : Files.Files)
      if (Wanted.count(F.Id) > 0) NameCandidate(F);
  }
  for (const std::string_view Path : Unlooked) Known.Files.push_back({std::string(Path), TSearchRec(), false});
  return Known;
}

void QVXKTAdvanceWatchRecord(TQVXKTWatchRecord& Record, const TQVXKTWatchedChanges& Changes,
                             const std::vector<std::string>& Unread) {
  std::set<std::string> MustLook(Record.MustLook.begin(), Record.MustLook.end());
  std::set<std::string> Unindexed(Record.Unindexed.begin(), Record.Unindexed.end());
  for (const std::string& P : Changes.Gone) {
    MustLook.erase(P);
    Unindexed.erase(P);
  }
  for (const std::string& P : Changes.Changed) {
    Unindexed.erase(P);
    struct stat Link {
    }, St{};
    const bool Linked = ::lstat(P.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode);
    const bool ReadOnly = ::stat(P.c_str(), &St) == 0 && (St.st_mode & S_IWUSR) == 0;
    if (Linked || ReadOnly)
      MustLook.insert(P);
    else
      MustLook.erase(P);
  }
  Unindexed.insert(Unread.begin(), Unread.end());
  Record.Clock = Changes.Clock;
  Record.MustLook.assign(MustLook.begin(), MustLook.end());
  Record.Unindexed.assign(Unindexed.begin(), Unindexed.end());
}

}  // namespace qvx
