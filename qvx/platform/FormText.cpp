#include <qvx/platform/FormText.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <locale.h>
#include <stdlib.h>

#include <qvx/platform/ComponentStreaming.h>
#include <qvx/platform/Extended.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Utf8.h>

namespace qvx {

namespace {

// A line of the text form holds at most this many characters of string
// before it is continued.
constexpr size_t StringLineWidth = 64;

// A finite decimal float in the C locale's spelling. The library's
// from_chars calls a subnormal result out of range, although it is exactly
// what the binary form held, so those go through strtold_l instead; a value
// that really overflows or vanishes to zero is refused.
bool ParseFloat(const std::string& Text, long double& Value) {
  auto [Ptr, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The whole text must be used up: for "1.5.2" from_chars stops at the second point, so the
  // pointer test refuses it.
  if (Ec == std::errc()) return Ptr == Text.data() + Text.size() && std::isfinite(Value);
  if (Ec != std::errc::result_out_of_range) return false;
  // Made once and kept for the life of the program. Plain strtold would follow the process locale,
  // where the decimal sign may be a comma.
  static const locale_t CLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (CLocale == static_cast<locale_t>(0)) return false;
  char* End = nullptr;
  Value = strtold_l(Text.c_str(), &End, CLocale);
  // With an 80-bit long double, "1e-4940" gives a nonzero subnormal and passes, "1e-5000" becomes
  // 0 and "1e5000" infinite, and both of these are refused.
  return End == Text.c_str() + Text.size() && std::isfinite(Value) && Value != 0;
}

// Compares without regard to ASCII letter case, but folds only A, so B must be given in lower
// case.
bool SameWord(const std::string& A, const char* B) {
  size_t I = 0;
  for (; I < A.size() && B[I] != '\0'; ++I) {
    unsigned char X = static_cast<unsigned char>(A[I]);
    if (X >= 'A' && X <= 'Z') X = static_cast<unsigned char>(X - 'A' + 'a');
    if (X != static_cast<unsigned char>(B[I])) return false;
  }
  return I == A.size() && B[I] == '\0';
}

std::string ReadAll(TStream& Input) {
  int64_t Left = Input.Size() - Input.Position();
  // Also catches a position past the end, where the negative count would turn into a huge size in
  // the cast below.
  if (Left <= 0) return {};
  std::string S(static_cast<size_t>(Left), '\0');
  Input.ReadBuffer(S.data(), Left);
  return S;
}

// ---- Binary to text ----

class TBinaryToText {
public:
  explicit TBinaryToText(TReader& R) : FR(R) {}

  std::string Convert() {
    FR.ReadSignature();
    ConvertObject(0);
    // Moves the text out, so a converter is good for one call.
    return std::move(FOut);
  }

private:
  [[noreturn]] void Fail(const std::string& What, int64_t At) {
    throw EReadError(What + " at offset " + std::to_string(At));
  }

  std::string ReadName(bool MayBeEmpty, bool Dotted, const char* What) {
    // Taken before the read, so that an error points at the start of the name and not behind it.
    const int64_t At = FR.Position();
    std::string S = FR.ReadStr();
    if (S.empty() && MayBeEmpty) return S;
    if (!(Dotted ? IsFormPropertyPath(S) : IsFormIdent(S)))
      Fail(std::string("The ") + What + " " + QuotedFormName(S) + " is no identifier", At);
    return S;
  }

  void ConvertObject(int Depth) {
    const int64_t At = FR.Position();
    // The root has depth 0, so MaxFormDepth levels of children are accepted. The limit also bounds
    // the recursion on damaged input.
    if (Depth > MaxFormDepth) Fail("Child components nested deeper than " + std::to_string(MaxFormDepth), At);
    if (FR.Remaining() > 0) {
      uint8_t First = 0;
      FR.Read(&First, 1);
      // The peeked byte belongs to the class name, so the stream goes back for ReadName to read it
      // again.
      FR.Stream().SetPosition(At);
      if ((First & 0xF0) == 0xF0) Fail("Inherited and inline components are not supported", At);
    }
    const std::string Indent(static_cast<size_t>(2 * Depth), ' ');
    const std::string ClassName = ReadName(false, false, "class name");
    const std::string Name = ReadName(true, false, "component name");
    // The binary form holds the class name first, the text the component name first; hence both
    // are read before the line is written.
    FOut += Indent + "object " + (Name.empty() ? "" : Name + ": ") + ClassName + "\n";
    while (!FR.EndOfList()) {
      const std::string Property = ReadName(false, true, "property name");
      FOut += Indent + "  " + Property + " = ";
      ConvertValue(Indent + "  ");
      FOut += "\n";
    }
    // This marker closes the properties and the one after the next loop closes the children. Both
    // are read even when their list is empty.
    FR.ReadListEnd();
    while (!FR.EndOfList()) ConvertObject(Depth + 1);
    FR.ReadListEnd();
    FOut += Indent + "end\n";
  }

  // NextValue only looks at the tag. ReadInt64, ReadString and ReadIdent are called with the tag
  // still unread, while the other cases take it with ReadValue before they read the contents.
  void ConvertValue(const std::string& Indent) {
    const int64_t At = FR.Position();
    switch (FR.NextValue()) {
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
      // The text doesn't record the stored width: a 5 held as vaInt64 is written as "5" and comes
      // back in whatever width the writer picks for 5.
      case TValueType::vaInt64: FOut += std::to_string(FR.ReadInt64()); return;
      case TValueType::vaExtended: ConvertFloat(At); return;
      case TValueType::vaString:
      case TValueType::vaLString: ConvertString(FR.ReadString(), Indent); return;
      case TValueType::vaIdent: {
        FR.ReadValue();
        std::string Ident = FR.ReadStr();
        // These four have tags of their own; as identifiers they would not
        // come back as the same bytes.
        if (!IsFormIdent(Ident) || SameWord(Ident, "false") || SameWord(Ident, "true") || SameWord(Ident, "nil") ||
            SameWord(Ident, "null"))
          Fail("The identifier " + QuotedFormName(Ident) + " has no text form", At);
        FOut += Ident;
        return;
      }
      case TValueType::vaFalse:
      case TValueType::vaTrue:
      case TValueType::vaNil:
      case TValueType::vaNull: FOut += FR.ReadIdent(); return;
      case TValueType::vaSet: {
        FR.ReadValue();
        FOut += "[";
        // The members are plain names without a count, ended by an empty name; two members
        // therefore take three reads.
        for (bool First = true;; First = false) {
          const int64_t MemberAt = FR.Position();
          std::string Member = FR.ReadStr();
          if (Member.empty()) break;
          if (!IsFormIdent(Member)) Fail("The set member " + QuotedFormName(Member) + " is no identifier", MemberAt);
          FOut += (First ? "" : ", ") + Member;
        }
        FOut += "]";
        return;
      }
      default: Fail("Value of kind " + std::to_string(static_cast<int>(FR.NextValue())) + " has no text form", At);
    }
  }

  void ConvertFloat(int64_t At) {
    FR.ReadValue();
    TExtended80 Bytes;
    FR.Read(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    const long double V = DecodeExtended(Bytes);
    // Only a value that encodes to the very same bytes has a faithful text.
    if (!std::isfinite(V) || EncodeExtended(V) != Bytes) Fail("Float value has no text form", At);
    char Buf[64];
    // Without a precision to_chars gives the shortest digits that read back as the same value, in
    // fixed or exponent form, whichever is shorter, so the buffer is ample even for huge
    // exponents.
    auto [End, Ec] = std::to_chars(Buf, Buf + sizeof Buf, V);
    if (Ec != std::errc()) Fail("Float value has no text form", At);
    std::string S(Buf, End);
    // to_chars spells 3.0 as "3", which ConvertNumber would store as an integer. The added ".0"
    // keeps it a float; "1e+30" already shows that it is one.
    if (S.find_first_of(".e") == std::string::npos) S += ".0";
    FOut += S;
  }

  void ConvertString(const std::string& S, const std::string& Indent) {
    if (S.empty()) {
      FOut += "''";
      return;
    }
    // Pieces: quoted runs of printable characters, at most a line wide,
    // and #n for every other byte. Printable are the ASCII graphic
    // characters and the blank, and every character of valid UTF-8 from
    // U+00A0 up, written as it stands so that text in any script reads as
    // itself; an invalid byte, a control character (C1 ones included) and
    // DEL are #n, byte by byte. Two quoted pieces never meet on one line,
    // where they would read as one piece with an apostrophe inside.
    struct Piece {
      std::string Text;
      bool Quoted;
    };
    // The bytes of the printable character at I, 0 for none.
    auto PrintableAt = [&S](size_t I) -> size_t {
      const TQVXKTUtf8Char C = QVXKTDecodeUtf8(S, I);
      const bool Printable = C.Valid && ((C.Code >= 32 && C.Code <= 126) || C.Code >= 0xA0);
      return Printable ? static_cast<size_t>(C.Length) : 0;
    };
    std::vector<Piece> Pieces;
    for (size_t I = 0; I < S.size();) {
      if (PrintableAt(I) == 0) {
        Pieces.push_back({"#" + std::to_string(static_cast<unsigned char>(S[I])), false});
        ++I;
        continue;
      }
      std::string Run = "'";
      size_t Width = 0;
      for (size_t Length; I < S.size() && Width < StringLineWidth && (Length = PrintableAt(I)) > 0;
           I += Length, ++Width) {
        Run.append(S, I, Length);
        if (S[I] == '\'') Run += '\'';
      }
      Pieces.push_back({Run + "'", true});
    }
    size_t LineLength = 0;
    bool LastQuoted = false;
    for (size_t I = 0; I < Pieces.size(); ++I) {
      const Piece& P = Pieces[I];
      if (I > 0 && (LineLength + QVXKTUtf8CharCount(P.Text) > StringLineWidth + 2 || (LastQuoted && P.Quoted))) {
        FOut += " +\n" + Indent + "  ";
        LineLength = 0;
      }
      FOut += P.Text;
      LineLength += QVXKTUtf8CharCount(P.Text);
      LastQuoted = P.Quoted;
    }
  }

  TReader& FR;
  std::string FOut;
};

// ---- Text to binary ----

// Where each object and property of the text went in the binary form, by
// ascending offset, so that a read error's offset can be told as a line.
using TLineMap = std::vector<std::pair<int64_t, int>>;

// A recursive descent parser that writes while it reads, so a failure leaves a partial form in the
// writer's stream; the callers give it a memory stream of their own. The text is held by reference
// and must outlive the converter.
class TTextToBinary {
public:
  TTextToBinary(const std::string& Text, TWriter& W, TLineMap* Lines = nullptr) : FText(Text), FW(W), FLines(Lines) {}

  void Convert() {
    try {
      SkipSpace();
      FW.WriteSignature();
      ConvertObject(0);
      SkipSpace();
      if (FPos < FText.size()) Fail("text after the final 'end'");
    } catch (const EWriteError& E) {
      // Whatever the binary form cannot hold (a name longer than 255 bytes)
      // is the text's fault, on the line being read.
      Fail(E.what());
    }
  }

private:
  [[noreturn]] void Fail(const std::string& What) {
    throw EParserError("Form text, line " + std::to_string(FLine) + ": " + What);
  }

  // Must be called just before the part it stands for is written, as it pairs the writer's current
  // offset with the current line. Offsets ascend because the writer only appends.
  void MarkLine() {
    if (FLines != nullptr) FLines->emplace_back(FW.Stream().Position(), FLine);
  }

  // The one place that advances FLine, so no other method may step over a newline. A carriage
  // return counts as a blank, and CR LF is thus one line.
  void SkipSpace() {
    while (FPos < FText.size()) {
      char C = FText[FPos];
      if (C == '\n') {
        ++FLine;
      } else if (C != ' ' && C != '\t' && C != '\r') {
        break;
      }
      ++FPos;
    }
  }

  bool AtEnd() const { return FPos >= FText.size(); }
  // Gives 0 at the end of the text, which lets the scanning loops stop without a bounds check of
  // their own.
  unsigned char Peek() const { return AtEnd() ? 0 : static_cast<unsigned char>(FText[FPos]); }

  std::string Ident(const char* What) {
    SkipSpace();
    if (!IsFormIdentStart(Peek())) Fail(std::string("expected ") + What);
    size_t Start = FPos;
    while (IsFormIdentChar(Peek())) ++FPos;
    return FText.substr(Start, FPos - Start);
  }

  void Expect(char C, const char* What) {
    SkipSpace();
    if (Peek() != static_cast<unsigned char>(C)) Fail(std::string("expected ") + What);
    ++FPos;
  }

  // A class or component name, which the binary form holds in at most 255 bytes.
  std::string FormName(const char* What) {
    std::string S = Ident(What);
    if (S.size() > 255) Fail(std::string(What) + " longer than 255 bytes");
    return S;
  }

  void ConvertObject(int Depth) {
    if (Depth > MaxFormDepth) Fail("child components nested deeper than " + std::to_string(MaxFormDepth));
    std::string Word = Ident("'object'");
    if (SameWord(Word, "inherited") || SameWord(Word, "inline"))
      Fail("inherited and inline components are not supported");
    if (!SameWord(Word, "object")) Fail("expected 'object'");
    MarkLine();
    // Whether this is the component or the class name shows only at the colon, so nothing is
    // written until that has been checked.
    std::string First = FormName("a component name or class name");
    SkipSpace();
    std::string Name, ClassName = First;
    if (Peek() == ':') {
      ++FPos;
      Name = First;
      ClassName = FormName("a class name");
    }
    FW.WriteStr(ClassName);
    FW.WriteStr(Name);
    // Properties, then children, then "end".
    while (true) {
      std::string Word2 = Ident("a property, 'object' or 'end'");
      if (SameWord(Word2, "object") || SameWord(Word2, "end") || SameWord(Word2, "inherited") ||
          SameWord(Word2, "inline")) {
        // Puts the word back for the child loop below. Ident leaves FPos right behind the word, so
        // its length leads back to its start without crossing a newline.
        FPos -= Word2.size();
        break;
      }
      std::string Property = Word2;
      // The dot must touch the word before it, though Ident permits blanks after it. The path is
      // stored as one name, so the limit of 255 covers all its parts and dots.
      while (Peek() == '.') {
        ++FPos;
        Property += "." + Ident("a property name after '.'");
      }
      if (Property.size() > 255) Fail("property name longer than 255 bytes");
      Expect('=', "'=' after " + Property);
      FW.WriteStr(Property);
      // Marks the offset where the value begins, so an error raised while the value is read is
      // told with this property's line.
      MarkLine();
      ConvertValue();
    }
    FW.WriteListEnd();
    while (true) {
      // Blanks are skipped before the position is saved; otherwise going back would pass the same
      // newlines twice and FLine would run ahead.
      SkipSpace();
      size_t Save = FPos;
      std::string Word3 = Ident("'object' or 'end'");
      if (SameWord(Word3, "end")) break;
      FPos = Save;
      // Any word but "end" goes here, so a property placed after a child is refused with "expected
      // 'object'".
      ConvertObject(Depth + 1);
    }
    FW.WriteListEnd();
  }

  void Expect(char C, const std::string& What) { Expect(C, What.c_str()); }

  void ConvertValue() {
    SkipSpace();
    unsigned char C = Peek();
    if (C == '\'' || C == '#') {
      ConvertString();
    } else if (C == '-' || C == '+' || (C >= '0' && C <= '9')) {
      ConvertNumber();
    } else if (C == '[') {
      ++FPos;
      std::vector<std::string> Members;
      SkipSpace();
      if (Peek() != ']') {
        while (true) {
          Members.push_back(Ident("a set member"));
          SkipSpace();
          if (Peek() == ',') {
            ++FPos;
            // A comma demands another member: "[]" is an empty set, but "[fmHidden,]" fails at the
            // bracket.
            continue;
          }
          break;
        }
      }
      Expect(']', "']' after the set members");
      FW.WriteSet(Members);
    } else if (IsFormIdentStart(C)) {
      std::string Word = Ident("a value");
      // Keywords of the text form, never a value (a missing one, rather).
      if (SameWord(Word, "end") || SameWord(Word, "object")) {
        FPos -= Word.size();
        Fail("expected a value");
      }
      // The framework spells these with any letter case.
      if (SameWord(Word, "false"))
        Word = "False";
      else if (SameWord(Word, "true"))
        Word = "True";
      else if (SameWord(Word, "nil"))
        Word = "nil";
      else if (SameWord(Word, "null"))
        Word = "Null";
      // The four special words arrive here in one spelling, so FALSE and false are written alike;
      // other identifiers keep their letter case.
      FW.WriteIdent(Word);
    } else if (C == '(' || C == '{' || C == '<') {
      Fail("lists, binary data and collections are not supported");
    } else {
      Fail("expected a value");
    }
  }

  // Collects everything that could belong to the number first and leaves the judgement to
  // from_chars or ParseFloat, so an error message quotes the whole faulty word.
  void ConvertNumber() {
    size_t Start = FPos;
    if (Peek() == '-' || Peek() == '+') ++FPos;
    bool IsFloat = false;
    while (true) {
      unsigned char C = Peek();
      if (C >= '0' && C <= '9') {
        ++FPos;
      } else if (C == '.' || C == 'e' || C == 'E') {
        IsFloat = true;
        ++FPos;
        // A sign belongs to the number only right after the exponent letter: "1e-5" is one number,
        // whereas "1-5" ends before the minus.
        if ((C == 'e' || C == 'E') && (Peek() == '-' || Peek() == '+')) ++FPos;
      } else {
        break;
      }
    }
    // "1x" is no number followed by a name.
    while (IsFormIdentChar(Peek()) || Peek() == '.') ++FPos;
    std::string Number = FText.substr(Start, FPos - Start);
    // from_chars accepts a leading minus but no plus, so the plus is dropped.
    const char* B = Number.data() + (Number[0] == '+' ? 1 : 0);
    const char* E = Number.data() + Number.size();
    if (IsFloat) {
      long double V = 0;
      if (!ParseFloat(std::string(B, E), V)) Fail("invalid float '" + Number + "'");
      FW.WriteFloat(V);
      return;
    }
    int64_t V = 0;
    auto [Ptr, Ec] = std::from_chars(B, E, V);
    // Refuses values outside 64 bits too, such as 9223372036854775808, as well as a lone sign.
    if (Ec != std::errc() || Ptr != E) Fail("invalid integer '" + Number + "'");
    FW.WriteInteger(V);
  }

  // Pieces that touch make one string; "+" joins strings across lines.
  void ConvertString() {
    std::string S;
    while (true) {
      SkipSpace();
      if (Peek() != '\'' && Peek() != '#') Fail("expected a string after '+'");
      while (Peek() == '\'' || Peek() == '#') {
        if (Peek() == '#') {
          ++FPos;
          size_t Start = FPos;
          while (Peek() >= '0' && Peek() <= '9') ++FPos;
          int Code = -1;
          // At most three digits reach stoi, so it can't overflow. No digits or more than three
          // leave -1, which fails below together with 256 to 999.
          if (FPos > Start && FPos - Start <= 3) Code = std::stoi(FText.substr(Start, FPos - Start));
          if (Code < 0 || Code > 255) Fail("a character code after '#' is a number from 0 to 255");
          S += static_cast<char>(Code);
          continue;
        }
        ++FPos;
        while (true) {
          // Tested before each byte is taken, which keeps the index in range and stops a missing
          // apostrophe from swallowing the following lines.
          if (AtEnd() || Peek() == '\n' || Peek() == '\r') Fail("unterminated string");
          char C = FText[FPos++];
          if (C == '\'') {
            // A second apostrophe right behind the first stands for one in the string: 'dog''s'
            // gives dog's.
            if (Peek() != '\'') break;
            ++FPos;
          }
          S += C;
        }
      }
      SkipSpace();
      if (Peek() != '+') break;
      ++FPos;
    }
    FW.WriteString(S);
  }

  const std::string& FText;
  TWriter& FW;
  TLineMap* FLines;
  size_t FPos = 0;
  int FLine = 1;
};

}  // namespace

void ObjectBinaryToText(TStream& Input, TStream& Output) {
  TReader R(Input);
  std::string Text = TBinaryToText(R).Convert();
  // Reached only after the whole conversion has succeeded.
  Output.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

void ObjectTextToBinary(TStream& Input, TStream& Output) {
  const std::string Text = ReadAll(Input);
  TMemoryStream Binary;
  TWriter W(Binary);
  TTextToBinary(Text, W).Convert();
  Output.WriteBuffer(Binary.Memory(), Binary.Size());
}

std::string FormBinaryToText(const std::string& Binary) {
  TReadOnlyMemoryStream In(Binary.data(), static_cast<int64_t>(Binary.size()));
  TMemoryStream Out;
  ObjectBinaryToText(In, Out);
  return Out.DataString();
}

std::string FormTextToBinary(const std::string& Text) {
  TReadOnlyMemoryStream In(Text.data(), static_cast<int64_t>(Text.size()));
  TMemoryStream Out;
  ObjectTextToBinary(In, Out);
  return Out.DataString();
}

std::string ComponentToFormText(TComponent* Instance) {
  TMemoryStream Binary;
  WriteComponentToStream(Binary, Instance);
  return FormBinaryToText(Binary.DataString());
}

TComponent* ComponentFromFormText(const std::string& Text, TComponent* Instance) {
  TMemoryStream Binary;
  TWriter W(Binary);
  TLineMap Lines;
  TTextToBinary(Text, W, &Lines).Convert();
  // The writer left the stream at its end; reading starts from the signature.
  Binary.SetPosition(0);
  try {
    return ReadComponentFromStream(Binary, Instance);
  } catch (const EFormReadError& E) {
    // The offset means nothing to whoever wrote the text; its line does.
    int Line = 1;
    for (const auto& [Offset, L] : Lines)
      if (Offset <= E.Offset()) Line = L;
    throw EReadError(E.Reason() + " on line " + std::to_string(Line));
  }
}

}  // namespace qvx
