#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CodeText.h"
#include "support/ExpressionScanner.h"

using namespace qvx;

namespace {

struct TToken {
  int32_t Code;
  std::string Text;
  std::string Error;
};

std::vector<TToken> Tokenize(const std::string& Text) {
  std::vector<TToken> Tokens;
  for (const qvx::testing::TScannedToken& T : qvx::testing::ScanTokens(Text))
    Tokens.push_back({T.Code, T.Text, T.Error});
  return Tokens;
}

// The grammar by recursive descent, written from its description rather
// than from the tables: OR weakest, then AND, then NOT; '+', '-' and '|'
// take the single operand before them and everything after them; NEAR
// joins two terms. Gives the code, or nothing for a malformed expression.
class TReferenceParser {
public:
  explicit TReferenceParser(std::vector<TToken> Tokens) : FTokens(std::move(Tokens)) {}

  std::optional<std::string> Compile() {
    if (Peek() == 0) return std::string();
    std::string Code;
    if (!Expr(Code) || Peek() != 0) return std::nullopt;
    return Code.substr(1);  // the leading blank
  }

  // After a failed Compile: the first token that does not fit, where an LR
  // parser stops too.
  int32_t FailedToken() const { return Peek(); }
  const std::string& FailedError() const { return FTokens[FPos].Error; }

private:
  int32_t Peek() const { return FTokens[FPos].Code; }

  bool Expr(std::string& Code) {  // up to ')' or the end
    if (!And(Code)) return false;
    while (Peek() == QVX_TOKEN_OR) {
      ++FPos;
      if (!And(Code)) return false;
      Code += " 2";
    }
    return true;
  }
  bool And(std::string& Code) {
    if (!Unary(Code)) return false;
    while (Peek() == QVX_TOKEN_AND) {
      ++FPos;
      if (!Unary(Code)) return false;
      Code += " 1";
    }
    return true;
  }
  bool Unary(std::string& Code) {
    if (Peek() == QVX_TOKEN_NOT) {
      ++FPos;
      if (!Unary(Code)) return false;
      Code += " 4";
      return true;
    }
    if (!Primary(Code)) return false;
    const int32_t Op = Peek();
    if (Op != '+' && Op != '-' && Op != '|') return true;
    ++FPos;
    if (!Expr(Code)) return false;
    Code += Op == '+' ? " 1" : (Op == '-' ? " 4 1" : " 2");
    return true;
  }
  bool Primary(std::string& Code) {
    if (Peek() == '(') {
      ++FPos;
      if (!Expr(Code) || Peek() != ')') return false;
      ++FPos;
      return true;
    }
    if (!Term(Code)) return false;
    if (Peek() == QVX_TOKEN_NEAR) {
      ++FPos;
      if (!Term(Code)) return false;
      Code += " 3";
    }
    return true;
  }
  bool Term(std::string& Code) {
    const char* Opcode = Peek() == QVX_TOKEN_WORD || Peek() == QVX_TOKEN_PHRASE ? " 0 "
                         : Peek() == QVX_TOKEN_LITERAL                          ? " 5 "
                         : Peek() == QVX_TOKEN_REGEX                            ? " 6 "
                         : Peek() == QVX_TOKEN_PERL_REGEX                       ? " 7 "
                                                                                : nullptr;
    if (Opcode == nullptr) return false;
    Code += Opcode + FTokens[FPos++].Text;
    return true;
  }

  std::vector<TToken> FTokens;
  size_t FPos = 0;
};

// Postfix code leaves exactly one value; every push-term is followed by its
// text.
bool WellFormedProgram(const TSegment& Code) {
  int32_t Depth = 0;
  for (int32_t I = 0; I < Code.Count(); ++I) {
    const TCodeValue V = Code.GetCode(I);
    if (CodeKind(V) != TCodeKind::ckInteger) return false;
    switch (std::get<int32_t>(V)) {
      case QVX_OP_TERM:
      case QVX_OP_LITERAL:
      case QVX_OP_REGEX:
      case QVX_OP_PERL_REGEX:
        if (CodeKind(Code.GetCode(++I)) != TCodeKind::ckString) return false;
        ++Depth;
        break;
      case QVX_OP_AND:
      case QVX_OP_OR:
      case QVX_OP_NEAR:
        if (Depth < 2) return false;
        --Depth;
        break;
      case QVX_OP_NOT:
        if (Depth < 1) return false;
        break;
      default: return false;
    }
  }
  return Code.Count() == 0 || Depth == 1;
}

// "<what> at line <n>", <n> from 1, for the things that can go wrong.
const std::string MixedWildcards =
    "a phrase cannot mix escaped and plain wildcards: escape every * and ? in it to search them as themselves, or "
    "none to search them as wildcards";
const std::string UnclosedRegex =
    "a regular expression needs its closing / on the same line: write /pattern/, with \\/ for a / inside "
    "it; quote text that holds a / to search it as written (\"a/b\")";

bool IsMessageLine(const std::string& Line) {
  for (const std::string& What : {std::string("syntax error"), std::string("token too long"),
                                  std::string("yyparse stack overflow"), MixedWildcards, UnclosedRegex}) {
    const std::string Head = What + " at line ";
    if (Line.compare(0, Head.size(), Head) != 0) continue;
    const std::string Number = Line.substr(Head.size());
    return !Number.empty() && Number[0] != '0' && Number.find_first_not_of("0123456789") == std::string::npos;
  }
  return false;
}

// Compiles Text and checks what every compile must give; with Reference,
// also that the answer and the code are those of the reference parser.
void CheckCompile(const std::string& Text, bool Reference) {
  TSegment Code;
  TStringList Messages;
  const bool Ok = CompileSearchExpression(Text, Code, &Messages);
  const std::string Shown = ::testing::PrintToString(Text.substr(0, 60));
  if (Ok) {
    ASSERT_EQ(Messages.Count(), 0) << Shown;
    ASSERT_TRUE(WellFormedProgram(Code)) << Shown;
  } else {
    ASSERT_EQ(Messages.Count(), 1) << Shown;
    ASSERT_TRUE(IsMessageLine(Messages[0])) << Shown << " " << Messages[0];
    ASSERT_EQ(Code.Count(), 0) << Shown;
  }
  if (!Reference) return;
  TReferenceParser Ref(Tokenize(Text));
  const std::optional<std::string> Expected = Ref.Compile();
  ASSERT_EQ(Ok, Expected.has_value()) << Shown;
  if (Ok) {
    ASSERT_EQ(CodeText(Code), *Expected) << Shown;
  } else {
    const std::string Kind = Ref.FailedToken() == QVX_TOKEN_ERROR ? Ref.FailedError() : "syntax error";
    ASSERT_EQ(Messages[0].substr(0, Kind.size() + 1), Kind + " ") << Shown;
  }
}

}  // namespace

TEST(CompileSearchExpression, AppendsCodeAndReplacesMessages) {
  TSegment Code;
  Code.AddCode(42);
  TStringList Messages;
  Messages.Add("old");
  EXPECT_TRUE(CompileSearchExpression("a", Code, &Messages));
  EXPECT_EQ(CodeText(Code), "42 0 a");
  EXPECT_EQ(Messages.Count(), 0);
  EXPECT_FALSE(CompileSearchExpression("a b", Code, &Messages));
  EXPECT_EQ(CodeText(Code), "42 0 a");
  EXPECT_EQ(Messages.ToVector(), std::vector<std::string>{"syntax error at line 1"});
  EXPECT_FALSE(CompileSearchExpression("(", Code, nullptr));
  EXPECT_TRUE(CompileSearchExpression(std::string("b\0 junk ((", 10), Code, nullptr));  // ends at the zero byte
  EXPECT_EQ(CodeText(Code), "42 0 a 0 b");
}

TEST(CompileSearchExpression, ReferenceTableForTokenSoups) {
  // Pieces chosen so that random sequences hit every state with every
  // kind of token, well-formed or not.
  const std::vector<std::string> Pieces = {"a",   "b2",   "*x?",  "AND",     "or",
                                           "Not", "near", "NEAR", "(",       ")",
                                           "+",   "-",    "|",    "\"p q\"", "'r'",
                                           "\"",  "'",    " ",    "\n",      "\t",
                                           ",",   "\x80", "\xC5", "e-mail",  std::string(1, '\0'),
                                           "((",  "))"};
  std::mt19937 Random(20240611);
  for (int Round = 0; Round < 20000; ++Round) {
    std::string Text;
    const int Count = static_cast<int>(Random() % 12);
    for (int I = 0; I < Count; ++I) {
      Text += Pieces[Random() % Pieces.size()];
      if (Random() % 3 != 0) Text += ' ';
    }
    CheckCompile(Text, true);
    if (HasFatalFailure()) return;
  }
}

// A random expression from the grammar, so that most are well formed and
// the operators meet in every combination of precedence and grouping.
std::string RandomExpression(std::mt19937& Random, int Depth) {
  static const std::vector<std::string> Terms = {"a", "b", "c*", "'d e'", "\"f\"", "g.h", "i?"};
  static const std::vector<std::string> Binary = {" AND ", " OR ", " + ", " - ", " | ", " and ", " Or ", "+", "|"};
  const int Choice = Depth <= 0 ? 0 : static_cast<int>(Random() % 6);
  const std::string& Term = Terms[Random() % Terms.size()];
  switch (Choice) {
    case 0: return Term;
    case 1: return "NOT " + RandomExpression(Random, Depth - 1);
    case 2: return "(" + RandomExpression(Random, Depth - 1) + ")";
    case 3: return Term + " NEAR " + Terms[Random() % Terms.size()];
    default:
      return RandomExpression(Random, Depth - 1) + Binary[Random() % Binary.size()] +
             RandomExpression(Random, Depth - 1);
  }
}

TEST(CompileSearchExpression, ReferenceForGrammarShapedExpressions) {
  // Now and then one piece is dropped, doubled or swapped, which gives the
  // near misses the error paths need.
  const std::vector<std::string> Noise = {"(", ")", "AND", "NOT", "NEAR", "x", "\"", ","};
  std::mt19937 Random(4711);
  for (int Round = 0; Round < 10000; ++Round) {
    std::string Text = RandomExpression(Random, static_cast<int>(Random() % 6));
    if (Random() % 4 == 0 && !Text.empty()) {
      const size_t At = Random() % Text.size();
      switch (Random() % 3) {
        case 0: Text.erase(At, 1 + Random() % 3); break;
        case 1: Text.insert(At, " " + Noise[Random() % Noise.size()] + " "); break;
        default: Text[At] = Noise[Random() % Noise.size()][0]; break;
      }
    }
    CheckCompile(Text, true);
    if (HasFatalFailure()) return;
  }
}

TEST(CompileSearchExpression, RandomBytesNeverCrash) {
  std::mt19937 Random(7);
  for (int Round = 0; Round < 5000; ++Round) {
    std::string Text(Random() % 600, '\0');
    for (char& C : Text) C = static_cast<char>(Random() % 256);
    CheckCompile(Text, true);
    if (HasFatalFailure()) return;
  }
  // Long runs of one character class: words, phrases, blanks, parentheses
  // (which the reference, having no stack bound, cannot judge beyond it).
  for (int Length : {254, 255, 256, 257, 511, 5000}) {
    for (char C : {'w', '"', '\'', ' ', '(', ')', '\xC0', '\xA0'}) {
      const bool Reference = Length < 1000;
      CheckCompile(std::string(static_cast<size_t>(Length), C), Reference);
      CheckCompile("x OR " + std::string(static_cast<size_t>(Length), C), Reference);
    }
  }
}

TEST(CompileSearchExpression, DeepAndLongStructuresEndCleanly) {
  std::mt19937 Random(99);
  const std::vector<std::string> Openers = {"(", "NOT ", "a + ", "a - ", "a | ", "a AND ", "a OR ", "(NOT "};
  for (int Round = 0; Round < 300; ++Round) {
    std::string Text;
    const int Depth = static_cast<int>(Random() % 3000);
    int Open = 0;
    for (int I = 0; I < Depth; ++I) {
      const std::string& P = Openers[Random() % Openers.size()];
      Text += P;
      Open += P[0] == '(' ? 1 : 0;
    }
    Text += "z";
    if (Random() % 2 == 0) Text += std::string(static_cast<size_t>(Open), ')');
    CheckCompile(Text, false);
    if (HasFatalFailure()) return;
  }
}
