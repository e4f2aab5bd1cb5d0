/*
 * Feeds a scanner single characters and carries its output, over C files in one class and memory
 * streams in the other. The console class keeps the current line reversed in FBuffer and uses it
 * as a stack: get_char pops, unget_char pushes, and ReadLine refills it when empty. The memory
 * class moves its input position instead. The console counts a line when reading it, the memory
 * class when handing out its line feed.
 */
#include <qvx/runtime/YStream.h>

#include <cstdlib>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>

namespace qvx {

// ---------------------------------------------------------------------------
// TYConStream

TYConStream::TYConStream() : TYConStream(stdin, stdout) {}

TYConStream::TYConStream(std::FILE* Input, std::FILE* Output) : FInput(Input), FOutput(Output) {}

TYConStream::~TYConStream() {
  // A destructor must not throw; a failing flush has nobody left to tell.
  if (FOutput != nullptr) std::fflush(FOutput);
}

void TYConStream::IOError(const char* What) {
  throw EInOutError(std::string("I/O error: cannot ") + What + " the console");
}

void TYConStream::Flush() {
  if (std::fflush(FOutput) != 0) IOError("write to");
}

void TYConStream::fatal(const std::string& msg) {
  std::fputs("Fatal error: ", FOutput);
  std::fputs(msg.c_str(), FOutput);
  std::fputc('\n', FOutput);
  std::fflush(FOutput);
  std::exit(1);
}

bool TYConStream::ReadLine() {
  // Reading one character before changing anything lets end of input return false with the line
  // counter and FInLine untouched.
  int C = std::getc(FInput);
  if (C == EOF) {
    if (std::ferror(FInput)) IOError("read from");
    return false;
  }
  FLine.clear();
  bool Ended = false;
  for (;;) {
    if (C == EOF) {
      if (std::ferror(FInput)) IOError("read from");
      Ended = true;  // a last line without its line end
      break;
    }
    if (C == '\n') {
      Ended = true;
      break;
    }
    // Stopping at 2047 characters leaves one of the 2048 places for the line feed. A line of 3000
    // comes as 2047 characters, then 953 and the line feed.
    if (static_cast<int32_t>(FLine.size()) == BufferSize - 1) {
      std::ungetc(C, FInput);  // the rest of the line is the next piece
      break;
    }
    FLine.push_back(static_cast<char>(C));
    C = std::getc(FInput);
  }
  if (Ended && !FLine.empty() && FLine.back() == '\r') FLine.pop_back();

  // FInLine still describes the previous piece here, so a continuation neither counts a new line
  // nor restarts the column.
  if (!FInLine) {
    ++yylineno;
    yycolno = 1;
  }
  FInLine = !Ended;
  // Stored reversed, so that the line's first character lies on top.
  int32_t N = 0;
  // The line "ab" is stored as line feed, b, a in positions 1 to 3.
  if (Ended) FBuffer[++N] = '\n';
  for (size_t I = FLine.size(); I > 0; --I) FBuffer[++N] = FLine[I - 1];
  FBufCount = N;
  return true;
}

char TYConStream::get_char() {
  // The result can be ignored: a successful read stores at least one character, so an empty buffer
  // means end of input.
  if (FBufCount == 0) ReadLine();
  if (FBufCount > 0) {
    ++yycolno;
    return FBuffer[FBufCount--];
  }
  return '\0';
}

void TYConStream::unget_char(char c) {
  if (FBufCount == BufferSize) {
    fatal("input buffer overflow");
    return;  // only a derived stream's fatal comes back; the buffer stays whole
  }
  ++FBufCount;
  --yycolno;
  FBuffer[FBufCount] = c;
}

void TYConStream::put_char(char c) {
  if (c == '\0') return;
  if (std::fputc(static_cast<unsigned char>(c), FOutput) == EOF) IOError("write to");
  Flush();
}

void TYConStream::message(const std::string& msg) {
  if (std::fputs(msg.c_str(), FOutput) == EOF || std::fputc('\n', FOutput) == EOF) IOError("write to");
  Flush();
}

// ---------------------------------------------------------------------------
// TYVCLStream

TYVCLStream::TYVCLStream()
    : FInputStream(std::make_unique<TMemoryStream>()), FOutputStream(std::make_unique<TMemoryStream>()) {}

TYVCLStream::~TYVCLStream() = default;

char TYVCLStream::get_char() {
  unsigned char B = 0;
  if (FInputStream->Read(&B, 1) == 1) {
    FPastEnd = 0;
  } else {
    ++FPastEnd;
  }
  const char C = static_cast<char>(B);
  if (C == '\n') {
    ++yylineno;
    yycolno = 0;
  } else {
    ++yycolno;
  }
  return C;
}

void TYVCLStream::unget_char(char c) {
  // After two made-up zeros, two pushbacks only lower the count; a third moves back over a real
  // byte. The argument is not stored, so it must be the character last read.
  if (FPastEnd > 0) {
    --FPastEnd;  // that zero was never in the stream
  } else if (FInputStream->Position() > 0) {
    FInputStream->Seek(-1, TSeekOrigin::soCurrent);
  }
  if (c == '\n') --yylineno;
  --yycolno;
}

void TYVCLStream::put_char(char c) { FOutputStream->WriteBuffer(&c, 1); }

void TYVCLStream::yyclear() {
  FInputStream->Clear();
  FPastEnd = 0;
}

void TYVCLStream::message(const std::string& msg) {
  if (!msg.empty()) FOutputStream->WriteBuffer(msg.data(), static_cast<int64_t>(msg.size()));
  put_char('\n');
}

void TYVCLStream::LoadFromStrings(const TStrings& Strings) {
  FInputStream->Clear();
  FInputStream->SetPosition(0);
  FPastEnd = 0;
  for (int32_t I = 0, N = Strings.Count(); I < N; ++I) {
    const std::string Line = Strings.Get(I);
    if (!Line.empty()) FInputStream->WriteBuffer(Line.data(), static_cast<int64_t>(Line.size()));
    FInputStream->WriteBuffer("\n", 1);
  }
  // The length is given explicitly because the zero bytes would end an ordinary C string.
  FInputStream->WriteBuffer("\n\0\0", 3);
  FInputStream->SetPosition(0);
}

void TYVCLStream::SaveToStrings(TStrings& Strings) {
  FOutputStream->SetPosition(0);
  Strings.SetText(FOutputStream->DataString());
  // The position was set to 0 above; returning to the end keeps the next message from overwriting
  // earlier text.
  FOutputStream->Seek(0, TSeekOrigin::soEnd);
}

}  // namespace qvx
