/*
 * Runs the calls a scanner makes, reading, pushing back, writing and reporting, against a stream
 * held in memory and one on console files. Both give a zero character at the end of input, but
 * they count lines differently: the memory stream starts at 0 and advances on each line feed read,
 * while the console stream already stands at 1 within the first line. A fatal error is only a
 * message in memory but ends the process on the console. Those console tests therefore run in a
 * child process, and its output is read back from a file.
 */
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>
#include <qvx/runtime/YStream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace qvx;

namespace {

// A temporary file holding Text, positioned at its start.
std::FILE* FileWith(const std::string& Text) {
  // tmpfile opens in binary mode, so a CR LF in Text stays two bytes on every platform.
  std::FILE* F = std::tmpfile();
  std::fwrite(Text.data(), 1, Text.size(), F);
  // C requires a repositioning between writing and reading the same file, so this call is needed
  // for more than the start position.
  std::rewind(F);
  return F;
}

std::string FileText(std::FILE* F) {
  std::fflush(F);
  std::rewind(F);
  std::string S;
  // C is an int so that a byte of 255 stays distinct from EOF.
  for (int C; (C = std::fgetc(F)) != EOF;) S.push_back(static_cast<char>(C));
  return S;
}

// Max is tested before the next read, so reaching it consumes nothing further. The zero that ends
// the input is consumed but not returned.
std::string ReadAll(TYStream& S, size_t Max = 100000) {
  std::string R;
  for (char C; R.size() < Max && (C = S.get_char()) != '\0';) R.push_back(C);
  return R;
}

std::string Slurp(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

}  // namespace

// ---------------------------------------------------------------------------
// In-memory stream

TEST(YVCLStream, LoadFromStringsClosesTheInput) {
  TYVCLStream S;
  TStringList L;
  S.LoadFromStrings(L);
  // The input is the lines, each with a line feed, then one more line feed and two zero bytes. The
  // length is given because a plain literal would end at the first zero.
  EXPECT_EQ(S.InputStream().DataString(), std::string("\n\0\0", 3));
  L.Add("a");
  L.Add("b");
  S.LoadFromStrings(L);
  EXPECT_EQ(S.InputStream().DataString(), std::string("a\nb\n\n\0\0", 7));
  EXPECT_EQ(S.get_char(), 'a');  // read from the beginning
}

TEST(YVCLStream, CountsLinesAndColumns) {
  TYVCLStream S;
  S.InputStream().Write("ab\n", 3);
  S.InputStream().SetPosition(0);
  S.get_char();
  S.get_char();
  EXPECT_EQ(S.yylineno, 0);
  EXPECT_EQ(S.yycolno, 2);
  EXPECT_EQ(S.get_char(), '\n');
  EXPECT_EQ(S.yylineno, 1);
  EXPECT_EQ(S.yycolno, 0);
  // Pushing back a line feed takes the line number back, but the length of the earlier line is not
  // restored: the column just drops from 0 to -1.
  S.unget_char('\n');
  EXPECT_EQ(S.yylineno, 0);
  EXPECT_EQ(S.yycolno, -1);
  EXPECT_EQ(S.get_char(), '\n');  // the byte pushed back comes again
  EXPECT_EQ(S.get_char(), '\0');  // exhausted
  EXPECT_EQ(S.get_char(), '\0');
}

TEST(YVCLStream, PushingBackPastTheEndKeepsTheLastByte) {
  // Input without its closing zero bytes: the zeros handed out past the end
  // were never in the stream, so pushing them back must not re-read "b".
  TYVCLStream S;
  S.InputStream().Write("ab", 2);
  S.InputStream().SetPosition(0);
  EXPECT_EQ(S.get_char(), 'a');
  EXPECT_EQ(S.get_char(), 'b');
  EXPECT_EQ(S.get_char(), '\0');
  EXPECT_EQ(S.get_char(), '\0');
  // The two zeros must move nothing back, and only the b steps back by one. Were the zeros counted
  // as well, the next read would start before the b.
  S.unget_char('\0');
  S.unget_char('\0');
  S.unget_char('b');
  EXPECT_EQ(S.get_char(), 'b');
  EXPECT_EQ(S.get_char(), '\0');
}

TEST(YVCLStream, MessagesAccumulateAcrossSaves) {
  TYVCLStream S;
  TStringList L;
  L.Add("stale");
  S.message("x");
  S.SaveToStrings(L);
  EXPECT_EQ(L.ToVector(), (std::vector<std::string>{"x"}));
  // Saving must not lose the write position: the next message is appended.
  S.message("y");
  S.fatal("m");  // only a message here; the caller goes on
  S.SaveToStrings(L);
  EXPECT_EQ(L.ToVector(), (std::vector<std::string>{"x", "y", "m"}));
  // Saving replaces the contents of the list, so a repeated save gives three lines and not six.
  S.SaveToStrings(L);
  EXPECT_EQ(L.Count(), 3);
}

TEST(YVCLStream, PutCharWritesEveryByte) {
  TYVCLStream S;
  S.put_char('a');
  S.put_char('\0');
  // The explicit length of 2 keeps the zero byte in the expected text.
  EXPECT_EQ(S.OutputStream().DataString(), std::string("a\0", 2));
}

TEST(YVCLStream, YYClearDropsTheRemainingInput) {
  TYVCLStream S;
  S.InputStream().Write("abc", 3);
  S.InputStream().SetPosition(0);
  S.get_char();
  S.yyclear();
  // The input is really emptied, not just skipped to its end, so moving the position back could
  // not revive it.
  EXPECT_EQ(S.InputStream().Size(), 0);
  EXPECT_EQ(S.get_char(), '\0');
  EXPECT_TRUE(S.yywrap());
}

// ---------------------------------------------------------------------------
// Console stream

TEST(YConStream, HandsOutLinesClosedByLineFeeds) {
  std::FILE* In = FileWith("ab\r\n\nlast");
  std::FILE* Out = std::tmpfile();
  {
    TYConStream S(In, Out);
    EXPECT_EQ(S.get_char(), 'a');
    EXPECT_EQ(S.yylineno, 1);
    // The column is that of the next character, counted from 1, so it is 2 after the first read.
    EXPECT_EQ(S.yycolno, 2);
    EXPECT_EQ(S.get_char(), 'b');
    EXPECT_EQ(S.get_char(), '\n');  // CR LF ends the line as LF does
    EXPECT_EQ(S.get_char(), '\n');
    EXPECT_EQ(S.yylineno, 2);
    S.unget_char('\n');
    // The line feed just read was the last character of its line, so the buffer holds nothing but
    // the one pushed back.
    EXPECT_EQ(S.BufCount(), 1);
    EXPECT_EQ(ReadAll(S), "\nlast\n");  // a last line without its line end gets one
    EXPECT_EQ(S.yylineno, 3);
    EXPECT_EQ(S.get_char(), '\0');
    EXPECT_EQ(S.get_char(), '\0');
  }
  std::fclose(In);
  std::fclose(Out);
}

TEST(YConStream, AtEndOfInputTheBufferIsStillHandedOut) {
  std::FILE* In = FileWith("x");
  std::FILE* Out = std::tmpfile();
  TYConStream S(In, Out);
  EXPECT_EQ(ReadAll(S), "x\n");
  // Characters pushed back come out in reverse order, the p before the q, even though the file has
  // already ended.
  S.unget_char('q');
  S.unget_char('p');
  EXPECT_EQ(S.get_char(), 'p');
  S.yyclear();  // drops the q
  EXPECT_EQ(S.get_char(), '\0');
  std::fclose(In);
  std::fclose(Out);
}

TEST(YConStream, LongLinesComeInPiecesWithinTheBuffer) {
  const std::string Line(5000, 'z');
  std::FILE* In = FileWith(Line + "\nnext\n");
  std::FILE* Out = std::tmpfile();
  TYConStream S(In, Out);
  S.get_char();
  // One character of the first 2047 has been read, which leaves 2046. The 5000 characters arrive
  // as 2047, 2047 and 906.
  EXPECT_EQ(S.BufCount(), TYConStream::BufferSize - 2);  // a piece of 2047, no line feed yet
  // The limit of 4999 stops just before the line feed, so the position can be checked while still
  // on the first line.
  EXPECT_EQ(ReadAll(S, Line.size() - 1), Line.substr(1));
  EXPECT_EQ(S.yylineno, 1);  // still the first line
  EXPECT_EQ(S.yycolno, 5001);
  EXPECT_EQ(S.get_char(), '\n');
  EXPECT_EQ(ReadAll(S), "next\n");
  EXPECT_EQ(S.yylineno, 2);
  std::fclose(In);
  std::fclose(Out);
}

TEST(YConStream, WritesCharactersAndMessages) {
  std::FILE* In = FileWith("");
  std::FILE* Out = std::tmpfile();
  TYConStream S(In, Out);
  S.put_char('a');
  S.put_char('\0');  // ignored on the console
  S.put_char('\n');
  S.message("msg");
  EXPECT_EQ(FileText(Out), "a\nmsg\n");
  std::fclose(In);
  std::fclose(Out);
}

// The empty pattern accepts whatever is on the error output. The message goes to standard output,
// which the child redirects to a file, so the parent checks the text there.
TEST(YConStreamDeathTest, FatalPrintsAndEndsTheProcess) {
  const std::string Path = testing::TempDir() + "qvx_fatal_stdout.txt";
  EXPECT_EXIT(
      {
        if (std::freopen(Path.c_str(), "w", stdout) == nullptr) std::abort();
        TYConStream S;
        S.fatal("m");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(Slurp(Path), "Fatal error: m\n");
}

TEST(YConStreamDeathTest, PushBackIntoAFullBufferIsFatal) {
  const std::string Path = testing::TempDir() + "qvx_overflow_stdout.txt";
  EXPECT_EXIT(
      {
        std::FILE* Out = std::fopen(Path.c_str(), "w");
        if (Out == nullptr) std::abort();
        TYConStream S(stdin, Out);
        for (int I = 0; I <= TYConStream::BufferSize; ++I) S.unget_char('a');
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(Slurp(Path), "Fatal error: input buffer overflow\n");
}
