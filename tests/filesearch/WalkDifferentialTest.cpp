// The production walk and content test against the plain reference forms,
// over generated trees: every event, every record field, every error and
// the found list must agree.
#include "FileSearchFixture.h"
#include "support/WalkReference.h"

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/internal/ContentTester.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <random>
#include <sstream>

using namespace qvx;
using qvx::testing::TTempTree;

namespace {

TReferenceWalkMethod ReferenceWalk;

const char* const kFileNames[] = {"a.txt", "B.TXT",  "c.md", ".hidden", "readme", "Read.Me", "x.tar.gz",
                                  "n1",    "n2.txt", "data", "z.md",    "a",      "A.Txt",   "q"};
const char* const kDirNames[] = {"sub", "Sub2", "d.txt", ".git", "deep", "a.dir"};
const char* const kWords[] = {"cat", "dog", "bird", "the", "CAT", "Dog", "fish", "catalog", "x", "cat-dog", "fi"};
const char* const kMasks[] = {"*", "*.*", "*.txt", "a*", "*.md;*.txt", "?.*", "read*", "", " *", "*.TXT;a*", "*;*", "q",
                              "sub", "*e*", "d/x", "*.dir;;*",
                              // path globs: matched below the walked directory, the walk kept to where they lead
                              "Sub2/**", "*/deep/*;*.md", "sub/d*/*.txt"};
// What the walk may pass over: names, and directory names.
const char* const kExcludes[] = {"", "", "", "*.md", "a*;.hidden", "*.txt;sub", "*", ";;n?", "d*"};
const char* const kExcludeDirs[] = {"", "", "", "sub", "*", "deep;.git", "?ub*", "a.dir;d.txt"};
const char* const kExpressions[] = {"",        "cat",      "cat AND dog",       "cat OR bird",
                                    "NOT dog", "c*t",      "\"the cat\"",       "cat NEAR dog",
                                    "fish",    "dog -cat", "(cat | fish) bird", "x"};

// Ignore files' lines: names, directories only, anchored, negated, one
// that is no rule, a comment.
const char* const kIgnoreLines[] = {"*.md", "sub/", "/a.txt", "!B.TXT",  "*.txt", "!a.txt",  "deep", "[x",
                                    "# *",  "d*/",  "*/n?",   ".hidden", "**/q",  "Sub2/**", "data/"};

struct TGenerated {
  std::vector<std::string> Files;  // relative paths of the regular files
};

// Words, and now and then a NUL among them (a binary file).
std::string Content(std::mt19937& Rng) {
  std::string S;
  int N = static_cast<int>(Rng() % 12);
  const bool Binary = Rng() % 6 == 0;
  for (int I = 0; I < N; ++I) {
    S += kWords[Rng() % std::size(kWords)];
    S += " ,.\n"[Rng() % 4];
    if (Binary && Rng() % 3 == 0) S += '\0';
  }
  return S;
}

void Populate(const TTempTree& T, const std::string& Rel, int Depth, std::mt19937& Rng, TGenerated& G) {
  T.Dir(Rel);
  const std::string Prefix = Rel.empty() ? "" : Rel + "/";
  int Files = static_cast<int>(Rng() % 9);
  for (int I = 0; I < Files; ++I) {
    std::string Name = kFileNames[Rng() % std::size(kFileNames)];
    std::string P = Prefix + Name;
    if (std::filesystem::exists(T.Path(P))) continue;
    T.File(P, Content(Rng));
    if (Rng() % 5 == 0) ::chmod(T.Path(P).c_str(), 0444);
    if (Rng() % 17 == 0 && ::geteuid() != 0) ::chmod(T.Path(P).c_str(), 0000);
    G.Files.push_back(P);
  }
  // Now and then an ignore file: unreadable, or a link to another one.
  if (Rng() % 3 == 0) {
    std::string Rules;
    for (int I = static_cast<int>(Rng() % 4); I >= 0; --I)
      Rules += std::string(kIgnoreLines[Rng() % std::size(kIgnoreLines)]) + "\n";
    const std::string File = Prefix + (Rng() % 2 ? ".gitignore" : ".ignore");
    if (!std::filesystem::exists(T.Path(File))) {
      if (Rng() % 6 == 0) {
        T.File(Prefix + "rules", Rules);
        T.Link("rules", File);
      } else {
        T.File(File, Rules);
        if (Rng() % 8 == 0 && ::geteuid() != 0) ::chmod(T.Path(File).c_str(), 0000);
      }
    }
  }
  switch (Rng() % 8) {
    case 0: T.Link("..", Prefix + "up"); break;
    case 1: T.Link("nowhere", Prefix + "dangling.txt"); break;
    case 2:
      if (!G.Files.empty()) T.Link(T.Path(G.Files[Rng() % G.Files.size()]), Prefix + "link.txt");
      break;
    case 3: T.Fifo(Prefix + "pipe.txt"); break;
    default: break;
  }
  if (Depth >= 3) return;
  int Dirs = static_cast<int>(Rng() % 3);
  for (int I = 0; I < Dirs; ++I) {
    std::string D = Prefix + kDirNames[Rng() % std::size(kDirNames)];
    if (std::filesystem::exists(T.Path(D))) continue;
    Populate(T, D, Depth + 1, Rng, G);
  }
}

std::string Describe(const TQVXKTFileRecord& R) {
  std::ostringstream Out;
  Out.precision(17);
  Out << R.Dir << "|" << R.FileName << "|" << int(R.Attributes.ToBits()) << "|" << R.AttributeText << "|" << R.Size
      << "|" << R.CreateDate << "|" << R.LastAccessDate << "|" << R.LastModifiedDate;
  return Out.str();
}

struct TScenario {
  std::string Dirs, Masks, Expression, SwitchTo;
  std::string Exclude, ExcludeDirs;
  bool SkipHidden = false, SkipBinary = false, IgnoreFiles = false;
  int32_t MaxDepth = -1;
  bool NamesOnly = false;  // the records hold the names alone
  bool Recurse, MatchCase, WholeWords;
  int32_t Nearest;
  int64_t MinSize, MaxSize;
  TQVXKTFileAttributes Attributes;
  TQVXKTCheckDates CheckDates;
  TDateTime Bounds[6];
  int CancelAt, SwitchAt, NestAt;  // event numbers, -1 for none
  int SwitchKind;                  // 0 expression, 1 case, 2 whole words, 3 NEAR distance
};

// Method nullptr: the production walk.
std::vector<std::string> RunScenario(const TScenario& Sc, TQVXKTWalkMethod* Method, const std::string& Root,
                                     int32_t Threads = 1) {
  std::vector<std::string> Log;
  TQVXSearchFileGrep G(nullptr);
  G.SetWalkMethod(Method);
  G.SetContentThreads(Threads);
  G.SetThreadedSearch(false);
  G.SetDirs(Sc.Dirs);
  G.SetFileMasks(Sc.Masks);
  G.SetRecurseSubDirs(Sc.Recurse);
  G.SetMinSize(Sc.MinSize);
  G.SetMaxSize(Sc.MaxSize);
  G.SetAttributes(Sc.Attributes);
  G.SetCheckDates(Sc.CheckDates);
  G.SetExcludeMasks(Sc.Exclude);
  G.SetExcludeDirMasks(Sc.ExcludeDirs);
  G.SetSkipHidden(Sc.SkipHidden);
  G.SetSkipBinaryFiles(Sc.SkipBinary);
  G.SetIgnoreFiles(Sc.IgnoreFiles);
  G.SetMaxDepth(Sc.MaxDepth);
  TQVXKTDateTime* Bounds[6] = {G.CreatedAfter(),   G.CreatedBefore(), G.AccessedAfter(),
                               G.AccessedBefore(), G.ModifiedAfter(), G.ModifiedBefore()};
  for (int I = 0; I < 6; ++I) Bounds[I]->SetDateTime(Sc.Bounds[I]);
  if (Sc.NamesOnly)
    G.SetResultValues({srsDir, srsFilename});
  else
    G.SetResultValues({srsDir, srsFilename, srsAttr, srsSize, srsCreateDate, srsLastAccessDate, srsLastModifiedDate});
  G.SearchOptions()->SetMatchCase(Sc.MatchCase);
  G.SearchOptions()->SetWholeWordsOnly(Sc.WholeWords);
  G.SearchOptions()->SetNearestLength(Sc.Nearest);
  G.SetSearchString(Sc.Expression);

  int Events = 0;
  bool Nested = false;
  auto Step = [&] {
    ++Events;
    if (Events == Sc.CancelAt) G.Cancel();
    if (Events == Sc.SwitchAt) {
      TQVXSearchOptions* O = G.SearchOptions();
      switch (Sc.SwitchKind) {
        case 0: G.SetSearchString(Sc.SwitchTo); break;
        case 1: O->SetMatchCase(!O->MatchCase()); break;
        case 2: O->SetWholeWordsOnly(!O->WholeWordsOnly()); break;
        default: O->SetNearestLength(O->NearestLength() == 50 ? 4 : 50); break;
      }
    }
    if (Events == Sc.NestAt && !Nested) {
      Nested = true;
      Log.push_back("nested {");
      G.Execute();
      Log.push_back("} nested");
    }
  };
  auto Short = [&](const std::string& P) { return P.compare(0, Root.size(), Root) == 0 ? P.substr(Root.size()) : P; };
  G.OnDirChange = [&](TObject*, const std::string& D) {
    Log.push_back("dir " + Short(D));
    Step();
  };
  G.OnFileChange = [&](TObject*, const std::string& N) {
    Log.push_back("file " + N);
    Step();
  };
  G.OnFound = [&](TObject*, PQVXKTFileRecord R) {
    Log.push_back("found " + Short(Describe(*R)));
    Step();
  };
  G.OnFileError = [&](TObject*, const TQVXKTFileError& E) {
    Log.push_back("error " + Short(E.Path) + " kind " + std::to_string(static_cast<int>(E.Kind)) + " errno " +
                  std::to_string(E.Errno) + " " + Short(E.Message));
  };
  G.OnFinished = [&](TObject*) { Log.push_back("finished"); };
  G.OnCancel = [&](TObject*) { Log.push_back("cancel"); };
  G.OnEnd = [&](TObject*) { Log.push_back("end"); };
  G.Execute();
  for (const std::string& P : G.FoundList()->ToVector()) Log.push_back("list " + Short(P));
  return Log;
}

// Sequential and parallel production searches against the reference: the
// parallel ones with 2 to 5 content threads, which must not change a thing.
TEST(WalkDifferential, ProductionAgreesWithTheReferenceOverGeneratedTrees) {
  const time_t Now = ::time(nullptr);
  for (uint32_t Seed = 1; Seed <= 300; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::mt19937 Rng(Seed);
    TTempTree T;
    TGenerated Gen;
    Populate(T, "r", 0, Rng, Gen);
    if (Rng() % 2) Populate(T, "s", 1, Rng, Gen);

    // Access times later than the write and status-change times (which
    // utimensat itself sets to now), so that under relatime reading a file
    // (the reference reads it first) leaves them alone.
    std::vector<int64_t> Written;
    for (const std::string& F : Gen.Files) {
      int64_t W = Now - 7200 - static_cast<int64_t>(Rng() % 5000);
      Written.push_back(W);
      timespec Ts[2] = {{Now + 600, static_cast<long>(Rng() % 1000000000)},
                        {static_cast<time_t>(W), static_cast<long>(Rng() % 1000000000)}};
      ::utimensat(AT_FDCWD, T.Path(F).c_str(), Ts, AT_SYMLINK_NOFOLLOW);
    }
    // Directories too: listing one would otherwise move its access time
    // between the two searches.
    const timespec DirTimes[2] = {{Now + 600, 0}, {Now - 7200, 0}};
    for (const auto& E : std::filesystem::recursive_directory_iterator(T.Root()))
      if (E.is_directory() && !E.is_symlink()) ::utimensat(AT_FDCWD, E.path().c_str(), DirTimes, AT_SYMLINK_NOFOLLOW);

    TScenario Sc;
    Sc.Dirs = T.Path("r");
    if (Rng() % 3 == 0) Sc.Dirs += ";" + T.Path("s") + ";" + T.Path("missing");
    Sc.Masks = kMasks[Rng() % std::size(kMasks)];
    Sc.Expression = kExpressions[Rng() % std::size(kExpressions)];
    Sc.SwitchTo = kExpressions[Rng() % std::size(kExpressions)];
    Sc.Recurse = Rng() % 4 != 0;
    Sc.MatchCase = Rng() % 3 == 0;
    Sc.WholeWords = Rng() % 3 == 0;
    Sc.Nearest = Rng() % 2 ? 50 : 6;
    const int64_t MinSizes[] = {0, 0, 0, 5, 20}, MaxSizes[] = {0, 0, 0, 0, 60};
    Sc.MinSize = MinSizes[Rng() % 5];
    Sc.MaxSize = MaxSizes[Rng() % 5];
    Sc.Attributes = TQVXKTFileAttributes::FromBits(static_cast<uint8_t>(Rng() % 4 == 0 ? Rng() % 32 : 4));
    Sc.CheckDates = TQVXKTCheckDates::FromBits(static_cast<uint8_t>(Rng() % 4 == 0 ? Rng() % 64 : 0));
    for (int I = 0; I < 6; ++I) {
      TDateTime& B = Sc.Bounds[I];
      // Around the files' times, in local time: creation is now, the last
      // access a little later, the last write earlier.
      int64_t Secs = I < 2 ? Now : I < 4 ? Now + 600 : Written.empty() ? Now : Written[Rng() % Written.size()];
      Secs += static_cast<int64_t>(Rng() % 3) - 1;
      TSystemTime St;
      FileTimeToSystemTime(FileTimeToLocalFileTime(FileTimeFromUnix(Secs, 0)), St);
      B = Rng() % 5 == 0 ? 0 : EncodeDateTime(St.Year, St.Month, St.Day, St.Hour, St.Minute, St.Second, 0);
    }
    Sc.CancelAt = Rng() % 4 == 0 ? static_cast<int>(Rng() % 30) + 1 : -1;
    Sc.SwitchAt = Rng() % 3 == 0 ? static_cast<int>(Rng() % 30) + 1 : -1;
    Sc.SwitchKind = static_cast<int>(Rng() % 4);
    Sc.NestAt = Rng() % 8 == 0 ? static_cast<int>(Rng() % 20) + 1 : -1;
    Sc.Exclude = kExcludes[Rng() % std::size(kExcludes)];
    Sc.ExcludeDirs = kExcludeDirs[Rng() % std::size(kExcludeDirs)];
    Sc.SkipHidden = Rng() % 3 == 0;
    Sc.SkipBinary = Rng() % 2 == 0;
    Sc.MaxDepth = Rng() % 3 == 0 ? static_cast<int32_t>(Rng() % 4) : -1;
    Sc.IgnoreFiles = Rng() % 2 == 0;
    Sc.NamesOnly = Rng() % 2 == 0;

    const std::string Root = T.Root();
    std::vector<std::string> Reference = RunScenario(Sc, &ReferenceWalk, Root);
    std::vector<std::string> Production = RunScenario(Sc, nullptr, Root);
    ASSERT_EQ(Production, Reference) << "masks '" << Sc.Masks << "' expression '" << Sc.Expression << "'";
    const int32_t Threads = 2 + static_cast<int32_t>(Seed % 4);
    std::vector<std::string> Parallel = RunScenario(Sc, nullptr, Root, Threads);
    ASSERT_EQ(Parallel, Reference) << Threads << " threads, masks '" << Sc.Masks << "' expression '" << Sc.Expression
                                   << "'";
  }
}

// The content test alone, over files larger than its memory limit as well,
// against the refine searching a file stream.
TEST(ContentDifferential, BufferedAndMemoryPathsAgreeWithTheReference) {
  TTempTree T;
  std::mt19937 Rng(7);
  std::vector<std::string> Paths;
  for (int I = 0; I < 26; ++I) {
    std::string S;
    // Two files well beyond the buffered stream's 64 KiB buffer.
    int Words = I < 2 ? 20000 : static_cast<int>(Rng() % 1500);
    for (int W = 0; W < Words; ++W) {
      S += kWords[Rng() % std::size(kWords)];
      S += " ,.\n"[Rng() % 4];
    }
    Paths.push_back(T.File("f" + std::to_string(I), S));
  }
  for (const char* Expression : kExpressions) {
    if (*Expression == '\0') continue;
    for (bool MatchCase : {false, true}) {
      SCOPED_TRACE(std::string(Expression) + (MatchCase ? " case" : ""));
      TQVXRefine Refine(nullptr);
      Refine.SetMatchCase(MatchCase);
      Refine.SetWholeWordsOnly(MatchCase);
      Refine.SetNearestLength(MatchCase ? 8 : 50);
      Refine.SetTemplate(Expression);
      TQVXKTContentTester Memory(Refine, Expression);
      TQVXKTContentTester Buffered(Refine, Expression);
      Buffered.SetMemoryLimit(0);
      for (const std::string& P : Paths) {
        TQVXKTFileError E1, E2, E3;
        bool Want = QVXKTContentTestReference(Refine, Expression, P, false, E1);
        EXPECT_EQ(Memory.Test(P, E2), Want) << P;
        EXPECT_EQ(Buffered.Test(P, E3), Want) << P;
        EXPECT_EQ(E1.Message + E2.Message + E3.Message, "");
      }
    }
  }
}

}  // namespace

namespace {

// A tree large enough that the walk ahead runs well in front of the walk
// and its workers overtake each other: many directories of many files,
// some far beyond a worker's memory limit, some unreadable, links and a
// FIFO among them.
void PopulateLarge(const TTempTree& T, std::mt19937& Rng) {
  for (int D = 0; D < 40; ++D) {
    const std::string Dir = "big/d" + std::to_string(D % 7) + "/e" + std::to_string(D);
    T.Dir(Dir);
    const int Files = 5 + static_cast<int>(Rng() % 60);
    for (int F = 0; F < Files; ++F) {
      std::string Text;
      const int Words = F == 0 && D % 13 == 0 ? 400000 : static_cast<int>(Rng() % 300);
      for (int W = 0; W < Words; ++W) {
        Text += kWords[Rng() % std::size(kWords)];
        Text += " ,.\n"[Rng() % 4];
      }
      const std::string P = Dir + "/f" + std::to_string(F) + (F % 3 ? ".txt" : ".md");
      T.File(P, Text);
      if (Rng() % 29 == 0 && ::geteuid() != 0) ::chmod(T.Path(P).c_str(), 0000);
    }
    if (D % 9 == 0) T.Link(T.Path(Dir + "/f1.txt"), Dir + "/link.txt");
    if (D % 5 == 0) T.File(Dir + "/.ignore", D % 10 == 0 ? "f1*\n!f1.txt\n" : "*.md\n[\n");
    if (D % 11 == 0) T.Fifo(Dir + "/pipe.txt");
    if (D % 17 == 0) T.Link("..", Dir + "/up");
  }
  T.File("big/.ignore", "e3/\nd2/e9/\n");
  T.File("big/d4/e4/bin.txt", std::string("cat dog\0", 8));
  // Access times later than the write and status-change times, so that
  // under relatime one search reading a file or listing a directory does
  // not change what the next one reports.
  const time_t Now = ::time(nullptr);
  const timespec Times[2] = {{Now + 600, 0}, {Now - 7200, 0}};
  for (const auto& E : std::filesystem::recursive_directory_iterator(T.Path("big")))
    ::utimensat(AT_FDCWD, E.path().c_str(), Times, AT_SYMLINK_NOFOLLOW);
  ::utimensat(AT_FDCWD, T.Path("big").c_str(), Times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

TEST(WalkDifferential, ParallelSearchesOfALargeTreeAgreeWithTheSequentialOne) {
  TTempTree T;
  std::mt19937 Rng(11);
  PopulateLarge(T, Rng);
  for (uint32_t Case = 0; Case < 24; ++Case) {
    SCOPED_TRACE("case " + std::to_string(Case));
    TScenario Sc{};
    Sc.Dirs = T.Path("big");
    Sc.Masks = Case % 4 == 3 ? "*.md;*" : "*";
    Sc.Expression = kExpressions[1 + Case % (std::size(kExpressions) - 1)];
    Sc.SwitchTo = kExpressions[Rng() % std::size(kExpressions)];
    Sc.Recurse = true;
    Sc.MatchCase = Case % 5 == 0;
    Sc.WholeWords = Case % 3 == 0;
    Sc.Nearest = 50;
    Sc.Attributes = TQVXKTFileAttributes{fmAnyfile};
    Sc.CancelAt = Case % 3 == 1 ? 50 + static_cast<int>(Rng() % 3000) : -1;
    Sc.SwitchAt = Case % 4 == 2 ? 20 + static_cast<int>(Rng() % 2000) : -1;
    Sc.SwitchKind = static_cast<int>(Rng() % 4);
    Sc.NestAt = Case % 8 == 5 ? 100 + static_cast<int>(Rng() % 500) : -1;
    Sc.IgnoreFiles = Case % 2 == 1;
    Sc.SkipBinary = Case % 3 != 2;
    Sc.Exclude = Case % 6 == 4 ? "f2*" : "";
    Sc.ExcludeDirs = Case % 5 == 3 ? "e1?" : "";
    Sc.MaxDepth = Case % 7 == 6 ? 2 : -1;
    const std::vector<std::string> Sequential = RunScenario(Sc, nullptr, T.Root());
    for (int32_t Threads : {3, 8}) {
      std::vector<std::string> Parallel = RunScenario(Sc, nullptr, T.Root(), Threads);
      ASSERT_EQ(Parallel, Sequential) << Threads << " threads, expression '" << Sc.Expression << "'";
    }
  }
}

// Trees whose shape is what the walk ahead bounds: one directory of far
// more entries than it queues ahead (its records made and let go of block
// by block while the walk takes them), more names in all than it lists
// ahead, most files empty, and a chain of directories deep enough that the
// walk holds a listing per level. Searched in parallel they give every
// event the sequential search gives, also where a handler cancels midway
// and where two masks select the same entries (one kept for the second,
// the other not).
TEST(WalkDifferential, ParallelSearchesOfWideAndDeepTreesAgreeWithTheSequentialOne) {
  TTempTree T;
  for (int F = 0; F < 4000; ++F)
    T.File("t/wide/f" + std::to_string(F) + (F % 2 ? ".txt" : ".md"), F % 97 == 0 ? "cat dog" : "");
  for (int D = 0; D < 24; ++D)
    for (int F = 0; F < 700; ++F)
      T.File("t/many/d" + std::to_string(D) + "/f" + std::to_string(F) + ".txt", F % 211 == 5 ? "dog" : "");
  std::string Deep = "t/deep";
  for (int L = 0; L < 300; ++L) {
    Deep += "/d";
    if (L % 50 == 0) T.File(Deep + "/leaf.txt", "cat");
  }
  T.File(Deep + "/leaf.txt", "cat");
  struct TCase {
    const char* Masks;
    const char* Expression;
    int CancelAt;
  };
  const TCase Cases[] = {
      {"*", "cat", -1}, {"*", "dog OR cat", -1}, {"*.md;*", "cat", -1}, {"*", "NOT cat", -1}, {"*", "dog", 9000},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Masks) + " " + C.Expression);
    TScenario Sc{};
    Sc.Dirs = T.Path("t");
    Sc.Masks = C.Masks;
    Sc.Expression = C.Expression;
    Sc.Recurse = true;
    Sc.Nearest = 50;
    Sc.Attributes = TQVXKTFileAttributes{fmAnyfile};
    Sc.CancelAt = C.CancelAt;
    Sc.SwitchAt = -1;
    Sc.NestAt = -1;
    Sc.NamesOnly = true;
    const std::vector<std::string> Sequential = RunScenario(Sc, nullptr, T.Root());
    for (int32_t Threads : {2, 8}) ASSERT_EQ(RunScenario(Sc, nullptr, T.Root(), Threads), Sequential) << Threads;
  }
}

// SkipBinary: a NUL in the first 64 KiB makes a file binary, one beyond
// them does not, read whole or block by block, as the reference decides.
TEST(ContentDifferential, BinaryFilesAreTheOnesWithANulInTheirFirstBlock) {
  TTempTree T;
  const std::string Words = "cat dog\n";
  auto Text = [&](size_t Size, std::optional<size_t> Nul) {
    std::string S;
    while (S.size() < Size) S += Words;
    S.resize(Size);
    if (Nul) S[*Nul] = '\0';
    return S;
  };
  const struct {
    size_t Size;
    std::optional<size_t> Nul;
    bool Binary;
  } Cases[] = {
      {8, std::nullopt, false}, {8, 3, true},        {8, 7, true},           {65536, 65535, true},
      {65537, 65536, false},    {200000, 100, true}, {200000, 65536, false}, {200000, std::nullopt, false},
      {0, std::nullopt, false},
  };
  TQVXRefine Refine(nullptr);
  Refine.SetTemplate("cat");
  for (const auto& C : Cases) {
    const std::string Path = T.File("f", Text(C.Size, C.Nul));
    SCOPED_TRACE(std::to_string(C.Size) + " bytes, NUL at " + (C.Nul ? std::to_string(*C.Nul) : "none"));
    for (int64_t Limit : {int64_t(1) << 20, int64_t(1000), int64_t(0)}) {
      TQVXKTContentTester Tester(Refine, "cat");
      Tester.SetMemoryLimit(Limit);
      Tester.SetSkipBinary(true);
      TQVXKTFileError E1, E2, E3;
      const bool Want = C.Size > 0 && !C.Binary;
      EXPECT_EQ(QVXKTContentTestReference(Refine, "cat", Path, true, E1), Want);
      EXPECT_EQ(Tester.Test(Path, E2), Want) << "limit " << Limit;
      // Binary or not, a file the test does not skip is searched whole.
      TQVXKTContentTester Whole(Refine, "cat");
      Whole.SetMemoryLimit(Limit);
      EXPECT_EQ(Whole.Test(Path, E3), C.Size > 0);
      EXPECT_EQ(E1.Message + E2.Message + E3.Message, "");
    }
  }
}

// A file the walk saw longer than it is when read (it shrank, or was
// replaced, in between) has no answer but a reason, read whole or block by
// block; as long as the walk saw it, it is searched.
TEST(ContentDifferential, AFileShorterThanTheWalkSawFailsWithAReason) {
  TTempTree T;
  const std::string Path = T.File("f", std::string(3000, 'x') + " cat");
  const int64_t Size = 3004;
  TQVXRefine Refine(nullptr);
  Refine.SetTemplate("cat");
  for (int64_t Limit : {int64_t(1) << 20, int64_t(0)}) {
    SCOPED_TRACE(Limit == 0 ? "block by block" : "whole");
    TQVXKTContentTester Tester(Refine, "cat");
    Tester.SetMemoryLimit(Limit);
    TQVXKTFileError Error;
    EXPECT_TRUE(Tester.Test(TQVXKTFilePlace{Path, -1, nullptr, true, Size}, Error));
    EXPECT_FALSE(Error.Failed());
    EXPECT_FALSE(Tester.Test(TQVXKTFilePlace{Path, -1, nullptr, true, Size + 100}, Error));
    EXPECT_EQ(Error.Kind, TQVXKTFileErrorKind::CannotRead);
    EXPECT_EQ(Error.Errno, 0);
    EXPECT_EQ(Error.Reason, "The file shrank while it was read");
    EXPECT_EQ(Error.Message, "Cannot read file \"" + Path + "\". The file shrank while it was read");
  }
}

// The bytes of a file that passed in memory stay at hand until the next
// test; a file that failed or was read block by block leaves none.
TEST(ContentDifferential, ThePassedBytesAreTheFileAsSearched) {
  TTempTree T;
  const std::string Cat = T.File("cat", std::string(3000, 'x') + " cat");
  const std::string Dog = T.File("dog", "dog");
  TQVXRefine Refine(nullptr);
  Refine.SetTemplate("cat");
  const std::shared_ptr<const TQVXKTContentKey> Key = TQVXKTContentTester(Refine, "cat").PredictKey();
  ASSERT_TRUE(Key);
  TQVXKTFileContentTest Test;
  TQVXKTFileError Error;
  ASSERT_TRUE(Test.Test(*Key, TQVXKTFilePlace{Cat}, Error));
  ASSERT_NE(Test.PassedBytes(), nullptr);
  EXPECT_EQ(std::string(Test.PassedBytes(), static_cast<size_t>(Test.PassedSize())), std::string(3000, 'x') + " cat");
  EXPECT_FALSE(Test.Test(*Key, TQVXKTFilePlace{Dog}, Error));
  EXPECT_EQ(Test.PassedBytes(), nullptr);
  Test.SetMemoryLimit(1000);
  EXPECT_TRUE(Test.Test(*Key, TQVXKTFilePlace{Cat}, Error));
  EXPECT_EQ(Test.PassedBytes(), nullptr);
}

// An entry its listing gave as a regular file, not looked at since: the test
// learns its size from what it opens, a file gone by then is not there (no
// error, as for a file gone before the walk's look), and what is no regular
// file by then is refused unread, without blocking on a FIFO.
TEST(ContentDifferential, AnEntryKnownByItsTypeAlone) {
  TTempTree T;
  const std::string Path = T.File("f", std::string(100000, 'x') + " cat");
  const std::string Fifo = T.Path("p");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  TQVXRefine Refine(nullptr);
  Refine.SetTemplate("cat");
  TSearchRec Listed;
  Listed.Regular = Listed.TypeOnly = true;
  for (int64_t Limit : {int64_t(1) << 20, int64_t(1000)}) {
    TQVXKTContentTester Tester(Refine, "cat");
    Tester.SetMemoryLimit(Limit);
    TQVXKTFileError Error;
    EXPECT_TRUE(Tester.Test(TQVXKTFilePlace{Path, -1, nullptr, false, 0, &Listed}, Error)) << Limit;
    EXPECT_FALSE(Error.Failed());
    EXPECT_FALSE(Tester.Test(TQVXKTFilePlace{T.Path("gone"), -1, nullptr, false, 0, &Listed}, Error));
    EXPECT_FALSE(Error.Failed());
    EXPECT_FALSE(Tester.Test(TQVXKTFilePlace{Fifo, -1, nullptr, false, 0, &Listed}, Error));
    EXPECT_EQ(Error.Kind, TQVXKTFileErrorKind::NotRegularFile);
  }
}
