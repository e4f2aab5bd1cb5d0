// Character streams: where a scanner reads its input and writes its output.
//
// The scanner engine (YLex.h) never touches files or memory itself: it reads
// one character at a time, pushes characters back, echoes characters and
// reports messages and fatal errors through a TYStream. The stream also keeps
// the line and column counters that the parser engine (YParser.h) puts into
// its error messages.
//
// TYConStream works on the process's standard input and output, for console
// programs. TYVCLStream works on two in-memory byte streams; the
// search-expression compiler (language/ExpressionCompiler.h) writes the
// expression into its input and collects the parser's messages from its
// output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <qvx/platform/Object.h>

namespace qvx {

class TMemoryStream;
class TStrings;

class TYStream : public TObject {
public:
  std::string ClassName() const override { return "TYStream"; }

  // An error after which scanning cannot go on. What happens next is the
  // stream's business: the console stream ends the process, the in-memory
  // stream only writes the message.
  virtual void fatal(const std::string& msg) = 0;
  // The next input character; the zero character means end of input.
  virtual char get_char() = 0;
  // Pushes back the character just read, so that the next get_char returns it.
  virtual void unget_char(char c) = 0;
  virtual void put_char(char c) = 0;
  // Drops buffered input; the scanner calls it when it resets at end of input.
  virtual void yyclear() = 0;
  // Asked at end of input whether the input is finished.
  virtual bool yywrap() { return true; }
  // Writes one message line.
  virtual void message(const std::string& msg) = 0;

  int32_t yylineno = 0;
  int32_t yycolno = 0;
};

// Standard input, read line by line, and standard output.
//
// A line is handed out character by character, closed by a line feed;
// yylineno is the number of the line being read (the first is 1). A line
// longer than the push-back buffer is handed out in pieces of BufferSize - 1
// characters; only its last piece is closed by the line feed.
class TYConStream : public TYStream {
public:
  static constexpr int32_t BufferSize = 2048;

  TYConStream();
  // The same stream over other open files (which it does not close); the
  // tests use it to feed prepared input.
  TYConStream(std::FILE* Input, std::FILE* Output);
  // Flushes the output. The process's standard files stay open: closing them
  // would take them away from the rest of the program too.
  ~TYConStream() override;
  std::string ClassName() const override { return "TYConStream"; }

  // Prints "Fatal error: " and msg on standard output and ends the process
  // with exit code 1.
  void fatal(const std::string& msg) override;
  char get_char() override;
  void unget_char(char c) override;
  void put_char(char c) override;
  void yyclear() override { FBufCount = 0; }
  void message(const std::string& msg) override;

  int32_t BufCount() const { return FBufCount; }

private:
  // Fills the empty buffer with the next line (or piece of one); false at
  // the end of the input.
  bool ReadLine();
  void Flush();
  [[noreturn]] void IOError(const char* What);

  int32_t FBufCount = 0;
  char FBuffer[BufferSize + 1] = {};  // positions 1 to BufferSize, a stack
  std::FILE* FInput;
  std::FILE* FOutput;
  std::string FLine;
  bool FInLine = false;  // the last piece read did not end its line
};

// Reads InputStream and writes OutputStream, both in memory and owned.
//
// yylineno counts the line feeds read so far (0 on the first line), yycolno
// the characters read since the last one. Input must end in a zero byte, as
// LoadFromStrings leaves it; reading past the last byte gives the zero
// character all the same.
class TYVCLStream : public TYStream {
public:
  TYVCLStream();
  ~TYVCLStream() override;
  std::string ClassName() const override { return "TYVCLStream"; }

  // Writes msg as one more line of OutputStream and returns: the scanner
  // goes on.
  void fatal(const std::string& msg) override { message(msg); }
  char get_char() override;
  void unget_char(char c) override;
  void put_char(char c) override;
  // All remaining input is gone: the stream must be filled again before
  // another scan.
  void yyclear() override;
  void message(const std::string& msg) override;

  // The lines of Strings, each closed by a line feed, then one more line
  // feed and two zero bytes, read from the beginning.
  void LoadFromStrings(const TStrings& Strings);
  // Replaces the lines of Strings with the text written so far. The output
  // keeps its bytes, and later messages are appended after them.
  void SaveToStrings(TStrings& Strings);

  // Public so that callers may fill the input directly: clear it, write the
  // text, a line feed and two zero bytes, and seek back to the beginning.
  TMemoryStream& InputStream() { return *FInputStream; }
  TMemoryStream& OutputStream() { return *FOutputStream; }

private:
  std::unique_ptr<TMemoryStream> FInputStream;
  std::unique_ptr<TMemoryStream> FOutputStream;
  // Zero characters handed out past the last byte: pushing one back must not
  // move the read position, or the last real byte would be read again.
  int32_t FPastEnd = 0;
};

}  // namespace qvx
