// The ignore scopes against git itself: generated trees with generated rules
// (.gitignore at several levels, .git/info/exclude, nested repositories)
// inside real repositories. What a walk with the scopes visits (pruning
// ignored directories) must be what "git ls-files --others
// --exclude-standard" lists, and each entry of a visited directory must get
// the verdict "git check-ignore" gives it.
//
// Git runs with HOME pointed at an empty directory and without the system
// configuration, so no user's rules leak in. Seeded and reproducible:
// QVX_IGNORE_SEED and QVX_IGNORE_TREES choose other draws.
#include <qvx/filesearch/IgnoreScope.h>

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempTree.h"

using namespace qvx;

namespace {

// Runs Command with the shell; its output, or false when it fails.
bool Run(const std::string& Command, std::string& Output) {
  Output.clear();
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) return false;
  char Buffer[65536];
  for (size_t Got; (Got = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Output.append(Buffer, Got);
  return ::pclose(Pipe) == 0;
}

std::vector<std::string> SplitZero(const std::string& Text) {
  std::vector<std::string> Items;
  for (size_t Start = 0, End; Start < Text.size(); Start = End + 1) {
    End = Text.find('\0', Start);
    if (End == std::string::npos) End = Text.size();
    Items.push_back(Text.substr(Start, End - Start));
  }
  return Items;
}

// Bytes as C would write them, for the report of a mismatch.
std::string Shown(const std::string& Bytes) {
  std::string Out = "\"";
  for (unsigned char C : Bytes) {
    if (C == '\\' || C == '"')
      Out += std::string("\\") + char(C);
    else if (C == '\n')
      Out += "\\n";
    else if (C == '\r')
      Out += "\\r";
    else if (C < 32 || C >= 127) {
      char Hex[8];
      std::snprintf(Hex, sizeof Hex, "\\x%02X", C);
      Out += Hex;
    } else
      Out += char(C);
  }
  return Out + "\"";
}

std::vector<std::string> Listing(const std::string& Dir) {
  std::vector<std::string> Names;
  if (DIR* D = ::opendir(Dir.c_str())) {
    while (dirent* E = ::readdir(D))
      if (std::string(E->d_name) != "." && std::string(E->d_name) != "..") Names.push_back(E->d_name);
    ::closedir(D);
  }
  std::sort(Names.begin(), Names.end());
  return Names;
}

bool IsDirectory(const std::string& Path) {
  struct stat St;
  return ::lstat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

class TGit {
public:
  explicit TGit(const std::string& Home)
      : FPrefix(
            "env -u GIT_DIR -u GIT_WORK_TREE -u GIT_INDEX_FILE -u GIT_CEILING_DIRECTORIES -u XDG_CONFIG_HOME HOME='" +
            Home + "' GIT_CONFIG_NOSYSTEM=1 git ") {}
  bool Available() const {
    std::string Out;
    return Run(FPrefix + "--version 2>&1", Out) && Out.rfind("git version", 0) == 0;
  }
  // git in Dir with Args; stdin from StdinFile when it is not empty.
  std::string In(const std::string& Dir, const std::string& Args, const std::string& StdinFile = "") const {
    std::string Out;
    std::string Command = FPrefix + "-C '" + Dir + "' " + Args + (StdinFile.empty() ? "" : " <'" + StdinFile + "'");
    // check-ignore answers 1 when nothing is ignored: only its output counts.
    if (!Run(Command, Out) && Args.rfind("check-ignore", 0) != 0) ADD_FAILURE() << "failed: " << Command;
    return Out;
  }

private:
  std::string FPrefix;
};

// The names the trees are made of: globbing bytes, spaces, "#" and "!" at
// the start, bytes that are not UTF-8.
const std::vector<std::string> Names = {"a",     "b",   "ab",   "foo",      "bar",  "build", "doc",     "x.log",
                                        "y.txt", "A.C", "a b",  "#c",       "!d",   "e ",    " f",      "[g]",
                                        "h*",    "i?",  "j\\k", "\xC3\xBC", "\xFF", "log",   "keep.log"};

struct TTree {
  std::vector<std::string> Dirs = {""};  // relative, "" for the top, each with its trailing "/" otherwise
  std::vector<std::string> Files;
  std::vector<std::string> Repos;                  // nested repositories' tops, as Dirs are written
  std::map<std::string, std::string> IgnoreFiles;  // path → content
};

class TGenerator {
public:
  explicit TGenerator(uint32_t Seed) : FRandom(Seed) {}

  TTree Tree() {
    TTree T;
    Fill(T, "", 0);
    for (size_t I = 1; I < T.Dirs.size(); ++I)
      if (Chance(6)) T.Repos.push_back(T.Dirs[I]);
    for (const std::string& Dir : T.Dirs)
      if (Dir.empty() ? Chance(85) : Chance(35)) T.IgnoreFiles[Dir + ".gitignore"] = Rules(T, Dir);
    if (Chance(50)) T.IgnoreFiles[".git/info/exclude"] = Rules(T, "");
    for (const std::string& Repo : T.Repos)
      if (Chance(50)) T.IgnoreFiles[Repo + ".git/info/exclude"] = Rules(T, Repo);
    return T;
  }

private:
  bool Chance(int Percent) { return int(FRandom() % 100) < Percent; }
  size_t Pick(size_t N) { return FRandom() % N; }

  void Fill(TTree& T, const std::string& Dir, int Depth) {
    std::set<std::string> Taken;
    for (int I = 0, N = 2 + Pick(5); I < N; ++I) {
      std::string Name = Names[Pick(Names.size())];
      if (!Taken.insert(Name).second) continue;
      if (Depth < 3 && Chance(35)) {
        T.Dirs.push_back(Dir + Name + "/");
        Fill(T, Dir + Name + "/", Depth + 1);
      } else {
        T.Files.push_back(Dir + Name);
      }
    }
  }

  // A name of the tree written as a pattern: escaped to be taken literally,
  // or not, or with one byte turned into a wildcard.
  std::string Glob(const std::string& Name) {
    std::string P;
    for (size_t I = 0; I < Name.size(); ++I) {
      char C = Name[I];
      bool Special = C == '*' || C == '?' || C == '[' || C == '\\' || (I == 0 && (C == '#' || C == '!')) ||
                     (C == ' ' && I + 1 == Name.size());
      if (Special && Chance(75)) P += '\\';
      P += C;
    }
    if (!P.empty() && Chance(40)) {
      size_t At = Pick(P.size());
      if (P[At] == '\\') return P;  // keep the escapes whole
      std::string C(1, P[At]);
      const std::string Wild[] = {"?",           "*",  "[" + C + "x]", "[!" + C + "]", "[" + C + "-z]",
                                  "[[:alpha:]]", "**", "[^x]"};
      P = P.substr(0, At) + Wild[Pick(8)] + P.substr(At + 1);
    }
    return P;
  }

  std::string Line(const TTree& T, const std::string& Dir) {
    static const char* const Odd[] = {"!",  "/",   "x\\",  "\\",     "**",         "/**", "**/", "!**/", "\\ ",
                                      " #", "[]]", "[!]]", "b\\/**", "[[:nope:]]", "**b", "*/",  "[\\",  "!/*/**"};
    switch (Pick(17)) {
      case 0: return "*";
      case 1: return "!*/";
      case 2: return "*.log";
      case 3: return "# " + Names[Pick(Names.size())];
      case 4: return "";
      case 5: return "[" + Names[Pick(Names.size())];  // never closed
      case 6: return Odd[Pick(sizeof Odd / sizeof *Odd)];
      default: break;
    }
    // A path of the tree below Dir, or a name from anywhere.
    std::string Path;
    if (Chance(60)) {
      std::vector<std::string> Below;
      for (const std::string& F : T.Files)
        if (F.rfind(Dir, 0) == 0) Below.push_back(F.substr(Dir.size()));
      for (const std::string& D : T.Dirs)
        if (D.size() > Dir.size() && D.rfind(Dir, 0) == 0)
          Below.push_back(D.substr(Dir.size(), D.size() - Dir.size() - 1));
      if (!Below.empty()) Path = Below[Pick(Below.size())];
    }
    if (Path.empty()) Path = Names[Pick(Names.size())];
    std::string Pattern;
    size_t Start = 0;
    for (size_t Slash; (Slash = Path.find('/', Start)) != std::string::npos; Start = Slash + 1) {
      std::string Part = Path.substr(Start, Slash - Start);
      Pattern += (Chance(15) ? std::string("**") : Glob(Part)) + "/";
    }
    std::string Last = Path.substr(Start);
    // Often only the last component: unanchored, it matches at any depth.
    if (Chance(50)) Pattern.clear();
    Pattern += Glob(Last);
    switch (Pick(10)) {
      case 0: Pattern = "/" + Pattern; break;
      case 1: Pattern = "**/" + Pattern; break;
      case 2: Pattern += "/"; break;
      case 3: Pattern += "/**"; break;
      case 4: Pattern = Glob(Names[Pick(Names.size())]) + "/**/" + Pattern; break;
      default: break;
    }
    if (Chance(25)) Pattern = "!" + Pattern;
    if (Chance(8)) Pattern += "  ";
    return Pattern;
  }

  std::string Rules(const TTree& T, const std::string& Dir) {
    std::string Text;
    for (int I = 0, N = 1 + Pick(6); I < N; ++I) Text += Line(T, Dir) + (Chance(10) ? "\r\n" : "\n");
    if (Chance(15)) Text.pop_back();  // no final line end
    return Text;
  }

  std::mt19937 FRandom;
};

std::string Describe(const TTree& T, uint32_t Seed, int Index) {
  std::ostringstream Out;
  Out << "seed " << Seed << ", tree " << Index << " (QVX_IGNORE_SEED=" << Seed << " reproduces it)\n";
  for (const std::string& D : T.Dirs) Out << "  dir  " << Shown(D) << "\n";
  for (const std::string& F : T.Files) Out << "  file " << Shown(F) << "\n";
  for (const std::string& R : T.Repos) Out << "  repository " << Shown(R) << "\n";
  for (const auto& [Path, Text] : T.IgnoreFiles) Out << "  " << Shown(Path) << ": " << Shown(Text) << "\n";
  return Out.str();
}

// One entry of a visited directory and the scope's verdict on it.
struct TEntry {
  std::string Repo;  // the top of its repository, relative, "" or with a trailing "/"
  std::string Path;  // relative to the tree
  bool Ignored;
};

void Walk(const std::shared_ptr<const TQVXKTIgnoreScope>& Scope, const std::string& Root, const std::string& Rel,
          const std::string& Repo, std::set<std::string>& Visited, std::vector<TEntry>& Entries,
          std::vector<TQVXKTIgnoreProblem>& Problems) {
  for (const std::string& Name : Listing(Root + Rel)) {
    if (Name == ".git") {
      EXPECT_TRUE(Scope->Ignored(Name, IsDirectory(Root + Rel + Name)));
      continue;
    }
    bool Dir = IsDirectory(Root + Rel + Name);
    bool Ignored = Scope->Ignored(Name, Dir);
    Entries.push_back({Repo, Rel + Name, Ignored});
    if (Ignored) continue;
    if (!Dir) {
      Visited.insert(Rel + Name);
      continue;
    }
    std::vector<std::string> Names = Listing(Root + Rel + Name);
    auto Child = Scope->Enter(Scope, Name, Names, Problems);
    EXPECT_EQ(Child->Dir(), Scope->Dir() + Name + "/");
    std::string ChildRel = Rel + Name + "/";
    Walk(Child, Root, ChildRel, Child->RepositoryTop() ? ChildRel : Repo, Visited, Entries, Problems);
  }
}

TEST(IgnoreGitDifferential, WalkAndVerdictsAgreeWithGit) {
  qvx::testing::TTempTree Scratch("qvx_ignore_scratch_");
  Scratch.Dir("home");
  TGit Git(Scratch.Path("home"));
  if (!Git.Available()) GTEST_SKIP() << "git is not installed: the ignore rules are not compared with it";

  uint32_t Seed =
      std::getenv("QVX_IGNORE_SEED") ? uint32_t(std::strtoul(std::getenv("QVX_IGNORE_SEED"), nullptr, 10)) : 20261223u;
  int Trees = std::getenv("QVX_IGNORE_TREES") ? std::atoi(std::getenv("QVX_IGNORE_TREES")) : 100;
  TGenerator Generator(Seed);
  int Compared = 0, IgnoredSeen = 0;
  for (int Index = 0; Index < Trees; ++Index) {
    TTree T = Generator.Tree();
    qvx::testing::TTempTree Tree("qvx_ignore_tree_");
    std::string Root = Tree.Root() + "/";
    Git.In(Root, "init -q");
    for (const std::string& D : T.Dirs) Tree.Dir(D);
    for (const std::string& F : T.Files) Tree.File(F, "x");
    for (const std::string& R : T.Repos) Git.In(Root + R, "init -q");
    for (const auto& [Path, Text] : T.IgnoreFiles) Tree.File(Path, Text);

    std::vector<TQVXKTIgnoreProblem> Problems;
    auto Scope = TQVXKTIgnoreScope::ForRoot(Root, Problems);
    std::set<std::string> Visited;
    std::vector<TEntry> Entries;
    Walk(Scope, Root, "", "", Visited, Entries, Problems);
    for (const TQVXKTIgnoreProblem& P : Problems)
      ASSERT_EQ(P.Errno, 0) << QVXKTIgnoreProblemText(P) << "\n" << Describe(T, Seed, Index);

    // What git lists, a nested repository as its own listing.
    std::set<std::string> Listed;
    std::vector<std::string> Pending = {""};
    while (!Pending.empty()) {
      std::string Repo = Pending.back();
      Pending.pop_back();
      for (const std::string& P : SplitZero(Git.In(Root + Repo, "ls-files --others --exclude-standard -z"))) {
        if (!P.empty() && P.back() == '/')
          Pending.push_back(Repo + P);
        else
          Listed.insert(Repo + P);
      }
    }
    std::vector<std::string> OnlyOurs, OnlyGits;
    std::set_difference(Visited.begin(), Visited.end(), Listed.begin(), Listed.end(), std::back_inserter(OnlyOurs));
    std::set_difference(Listed.begin(), Listed.end(), Visited.begin(), Visited.end(), std::back_inserter(OnlyGits));
    std::string Diff;
    for (const std::string& P : OnlyOurs) Diff += "  visited, git passes over: " + Shown(P) + "\n";
    for (const std::string& P : OnlyGits) Diff += "  git lists, not visited: " + Shown(P) + "\n";

    // Each entry's verdict, asked of the repository holding it.
    std::map<std::string, std::vector<const TEntry*>> ByRepo;
    for (const TEntry& E : Entries) ByRepo[E.Repo].push_back(&E);
    for (const auto& [Repo, List] : ByRepo) {
      std::string Input;
      for (const TEntry* E : List) Input += E->Path.substr(Repo.size()) + '\0';
      std::string InputFile = Scratch.File("paths", Input);
      std::vector<std::string> Fields =
          SplitZero(Git.In(Root + Repo, "check-ignore --no-index --stdin -z -v -n", InputFile));
      if (Fields.size() != 4 * List.size()) {
        Diff += "  check-ignore answered " + std::to_string(Fields.size()) + " fields for " +
                std::to_string(List.size()) + " paths in " + Shown(Repo) + "\n";
        continue;
      }
      for (size_t I = 0; I < List.size(); ++I) {
        const std::string& Pattern = Fields[4 * I + 2];
        bool GitIgnores = !Fields[4 * I].empty() && (Pattern.empty() || Pattern[0] != '!');
        ++Compared;
        IgnoredSeen += GitIgnores;
        if (GitIgnores != List[I]->Ignored)
          Diff += "  " + Shown(List[I]->Path) + ": ours " + (List[I]->Ignored ? "ignored" : "not ignored") +
                  ", git's " + (GitIgnores ? "ignored" : "not ignored") + " by " + Shown(Fields[4 * I]) + ":" +
                  Fields[4 * I + 1] + " " + Shown(Pattern) + "\n";
      }
    }
    ASSERT_TRUE(Diff.empty()) << Describe(T, Seed, Index) << Diff;
  }
  // The draw must exercise both answers.
  EXPECT_GT(Compared, 10 * Trees);
  EXPECT_GT(IgnoredSeen, Trees);
  EXPECT_LT(IgnoredSeen, Compared);
}

}  // namespace
