#include <qvx/lines/LineQuery.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/WrittenTerms.h>
#include <qvx/platform/Exceptions.h>

#include "support/TempTree.h"

namespace qvx {
namespace {

using namespace std::string_literals;

// Expression compiled with the default options.
struct TCompiled {
  TQVXRefine Refine{nullptr};
  explicit TCompiled(const std::string& Expression) { EXPECT_TRUE(Refine.ParseTemplate(Expression)) << Expression; }
  const TSegment& Code() const { return *Refine.Code(); }
};

std::vector<int64_t> Offsets(const TQVXKTTextHits& Found) {
  std::vector<int64_t> Out;
  for (const TQVXKTLineHit& H : Found.Hits) Out.push_back(H.Offset);
  return Out;
}

// Every byte value is a term that hits itself only: over lines of one byte
// each (every value but the line feed), the one-byte term's only hit is
// its own line's byte.
TEST(LineQueryTest, EveryByteValueHitsItselfOnly) {
  std::string Text;
  std::vector<int64_t> At(256, -1);
  for (int C = 0; C < 256; ++C) {
    if (C == '\n') continue;
    At[static_cast<size_t>(C)] = static_cast<int64_t>(Text.size());
    Text += std::string(1, static_cast<char>(C)) + "\n";
  }
  for (int B = 1; B < 256; ++B) {
    if (B == '\n' || B == '*' || B == '?') continue;  // a line's end; the wildcards
    const TQVXKTQuotedTerm Term = QVXKTQuoteTerm(std::string(1, static_cast<char>(B)));
    ASSERT_FALSE(Term.Failed()) << B;
    TQVXRefine Refine(nullptr);
    Refine.SetMatchCase(true);
    ASSERT_TRUE(Refine.ParseTemplate(Term.Text)) << B;
    TQVXKTLineQueryOptions Options;
    Options.MatchCase = true;
    const TQVXKTLineQuery Query(*Refine.Code(), *Refine.Code(), false, Options);
    TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
    EXPECT_EQ(Offsets(Query.Search(Stream)), (std::vector<int64_t>{At[static_cast<size_t>(B)]})) << "byte " << B;
  }
}

// The counted hits leave out a term under NOT; with per-line verdicts the
// hits come from any term and the verdicts judge each line by the whole
// expression.
TEST(LineQueryTest, HitsAndVerdicts) {
  const std::string Text = "fox dog\nfox\ndog\n";
  TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  const std::string Expression = "fox AND NOT dog";
  const TCompiled Code(Expression);

  const TQVXKTLineQuery Whole(Code.Code(), Code.Code(), false, {});
  const TQVXKTTextHits All = Whole.Search(Stream);
  EXPECT_EQ(Offsets(All), (std::vector<int64_t>{0, 8}));
  EXPECT_FALSE(All.Verdicts);

  const TCompiled Any(QVXKTAnyTermExpression(QVXKTWrittenTerms(Expression)));
  const TQVXKTLineQuery PerLine(Any.Code(), Code.Code(), true, {});
  const TQVXKTTextHits Lines = PerLine.Search(Stream);
  EXPECT_EQ(Offsets(Lines), (std::vector<int64_t>{0, 8}));
  ASSERT_TRUE(Lines.Verdicts);
  EXPECT_EQ(Lines.Verdicts->Holding(), 1);
  EXPECT_TRUE(Lines.Verdicts->Holds(2));
}

// A found file is read whole, and one that cannot be read says why, never
// gives fewer lines without a word.
TEST(LineQueryTest, OpeningAFoundFile) {
  testing::TTempTree Tree{"qvx-linequery-"};
  Tree.File("a.txt", "one fox\n");
  Tree.File("dir/inside.txt", "fox");
  TQVXKTFileContent Content(Tree.Path("a.txt"));
  EXPECT_EQ(Content.Stream().Size(), 8);
  const TCompiled Code("fox");
  EXPECT_EQ(Offsets(TQVXKTLineQuery(Code.Code(), Code.Code(), false, {}).Search(Content.Stream())),
            (std::vector<int64_t>{4}));
  for (const std::string Name : {"dir", "missing"}) {
    try {
      TQVXKTFileContent Failing(Tree.Path(Name));
      TQVXKTLineQuery(Code.Code(), Code.Code(), false, {}).Search(Failing.Stream());
      ADD_FAILURE() << Name << " was read";
    } catch (const std::exception& E) {
      EXPECT_NE(std::string(E.what()).find(Name), std::string::npos) << E.what();
    }
  }
}

// A found file in UTF-16 (by its mark, or by the setting) is searched as
// UTF-8 text: its lines are the decoded text's, and each hit maps back to
// the byte where the file holds it; alike read by path, read whole past
// the bound, or from the bytes the content test had.
TEST(LineQueryTest, AFileInUtf16IsSearchedDecodedAndItsHitsMapToItsBytes) {
  testing::TTempTree Tree{"qvx-linequery-"};
  // "one fox\nzwei fox\n" with a lone high surrogate before the second fox.
  const std::string Le = "\xFF\xFEo\0n\0e\0 \0f\0o\0x\0\n\0\x00\xD8z\0w\0e\0i\0 \0f\0o\0x\0\n\0"s;
  std::string Be = "\xFE\xFF"s;
  for (size_t I = 2; I + 1 < Le.size(); I += 2) Be += std::string{Le[I + 1], Le[I]};
  Tree.File("le.txt", Le);
  Tree.File("be.txt", Be);
  Tree.File("odd.txt", Le + "x");  // an odd byte at the end
  Tree.File("nomark.txt", Le.substr(2));
  const TCompiled Code("fox");
  struct Case {
    std::string Name, Encoding;
    int64_t Bound;
    bool Passed;
  };
  for (const Case& C : std::vector<Case>{{"le.txt", "", TQVXKTFileContent::ReadWhole, false},
                                         {"be.txt", "", TQVXKTFileContent::ReadWhole, false},
                                         {"le.txt", "", 4, false},
                                         {"le.txt", "latin1", TQVXKTFileContent::ReadWhole, true},
                                         {"odd.txt", "auto", TQVXKTFileContent::ReadWhole, false},
                                         {"nomark.txt", "utf-16le", 4, false}}) {
    const std::string Bytes = [&] {
      std::ifstream In(Tree.Path(C.Name), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(In), {});
    }();
    TQVXKTFileContent Content(Tree.Path(C.Name), C.Passed ? Bytes.data() : nullptr,
                              C.Passed ? static_cast<int64_t>(Bytes.size()) : 0, C.Bound, C.Encoding);
    EXPECT_EQ(Content.Encoding(), C.Name == "be.txt" ? "UTF-16BE" : "UTF-16LE") << C.Name;
    const TQVXKTTextHits Found = TQVXKTLineQuery(Code.Code(), Code.Code(), false, {}).Search(Content.Stream());
    std::vector<int64_t> InFile;
    for (const TQVXKTLineHit& H : Found.Hits) InFile.push_back(Content.SourceOffset(H.Offset));
    const int64_t Mark = C.Name == "nomark.txt" ? 0 : 2;
    EXPECT_EQ(InFile, (std::vector<int64_t>{Mark + 8, Mark + 28})) << C.Name << " " << C.Encoding;
    const std::vector<TQVXKTLocatedHit> Placed = QVXKTLocateHits(Content.Stream(), Found.Hits);
    ASSERT_EQ(Placed.size(), 2u) << C.Name;
    EXPECT_EQ(Placed[1].Hit.Line, 2);
    EXPECT_EQ(Placed[1].Text, "fox");
  }
  // "none" leaves the bytes as they are: no fox in UTF-16.
  TQVXKTFileContent Raw(Tree.Path("le.txt"), nullptr, 0, TQVXKTFileContent::ReadWhole, "none");
  EXPECT_TRUE(TQVXKTLineQuery(Code.Code(), Code.Code(), false, {}).Search(Raw.Stream()).Hits.empty());
  EXPECT_EQ(Raw.Stream().Size(), static_cast<int64_t>(Le.size()));
  EXPECT_EQ(TQVXKTFileContent::EncodingOf(Tree.Path("be.txt"), ""), "UTF-16BE");
  EXPECT_EQ(TQVXKTFileContent::EncodingOf(Tree.Path("nomark.txt"), ""), "UTF-8");
}

// A pseudo-file reports a size of 0 whatever it holds: it is read to its
// end for its lines, and one that yields more than the bound is copied and
// searched in the copy, to its end too.
TEST(LineQueryTest, AFileWhoseSizeMeansNothingIsReadToItsEnd) {
  const std::string Path = "/proc/self/status";
  if (::access(Path.c_str(), R_OK) != 0) GTEST_SKIP() << Path << " is not there";
  const TCompiled Code("Name");
  const TQVXKTLineQuery Query(Code.Code(), Code.Code(), false, {});
  for (const int64_t Bound : {TQVXKTFileContent::ReadWhole, int64_t(16)}) {
    TQVXKTFileContent Content(Path, nullptr, 0, Bound);
    EXPECT_GT(Content.Stream().Size(), 16) << Bound;
    EXPECT_EQ(Offsets(Query.Search(Content.Stream())), (std::vector<int64_t>{0})) << Bound;
  }
}

// MaxHits is a number of hits in the line query too, whose detail holds
// each hit as well: a text of exactly MaxHits hits gives them all, one more
// fails naming the limit.
TEST(LineQueryTest, MaxHitsHitsPassAndOneMoreFails) {
  const TCompiled Code("fox");
  TQVXKTLineQueryOptions Options;
  Options.MaxHits = 3;
  const TQVXKTLineQuery Query(Code.Code(), Code.Code(), false, Options);
  const std::string Three = "fox\nfox\nfox\n", Four = Three + "fox\n";
  TReadOnlyMemoryStream Fits(Three.data(), static_cast<int64_t>(Three.size()));
  EXPECT_EQ(Offsets(Query.Search(Fits)), (std::vector<int64_t>{0, 4, 8}));
  TReadOnlyMemoryStream Over(Four.data(), static_cast<int64_t>(Four.size()));
  try {
    Query.Search(Over);
    ADD_FAILURE() << "four hits passed a limit of three";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "the search failed: The search holds more than 3 hits (the limit of MaxHits)");
  }
}

}  // namespace
}  // namespace qvx
