// The binary filer: TWriter and TReader write and read tagged values in the
// framework's binary value format.
//
// Each value is a one-byte tag (TValueType) followed by its data, numbers
// little-endian. Integers take the smallest of the 1-, 2- and 4-byte forms,
// floats are 80-bit extended, strings up to 255 bytes are short strings and
// longer ones long strings. Lists are a list-begin tag, their items and a
// list-end tag.
//
// TReader checks every length against what the stream still holds before it
// allocates anything, so a damaged or hostile stream raises EReadError
// instead of claiming memory it does not back.
//
// WriteComponent and ReadComponent store a component with its published
// properties as a form, in the framework's binary form format; they are
// defined with the rest of that machinery in ComponentStreaming.cpp, whose
// header describes the format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <qvx/platform/Object.h>

namespace qvx {

class TComponent;
class TPersistent;
class TStream;

enum class TValueType : uint8_t {
  vaNull = 0,  // list end
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

class TWriter : public TObject {
public:
  explicit TWriter(TStream& Stream) : FStream(Stream) {}
  std::string ClassName() const override { return "TWriter"; }

  void WriteListBegin() { WriteValue(TValueType::vaList); }
  void WriteListEnd() { WriteValue(TValueType::vaNull); }
  void WriteInteger(int32_t Value);
  void WriteInteger(int64_t Value);  // 64-bit form only when it does not fit in 32 bits
  void WriteFloat(long double Value);
  void WriteString(const std::string& Value);
  // False, True, nil and Null have tags of their own; any other identifier
  // is a short string after its tag, EWriteError beyond 255 bytes.
  void WriteIdent(const std::string& Ident);
  void WriteBoolean(bool Value) { WriteValue(Value ? TValueType::vaTrue : TValueType::vaFalse); }
  // A set value: its members' names, each a short string without a tag,
  // then an empty one.
  void WriteSet(const std::vector<std::string>& Members);
  // A short string without a tag (the names of a form); EWriteError beyond
  // 255 bytes rather than a cut name.
  void WriteStr(const std::string& Value);
  // "TPF0", which opens a binary form.
  void WriteSignature();

  // Writes Instance as a form: the signature, then the component.
  void WriteComponent(TComponent* Instance);

  void WriteValue(TValueType Value);
  void Write(const void* Buffer, int64_t Count);
  TStream& Stream() { return FStream; }

private:
  TStream& FStream;
};

class TReader : public TObject {
public:
  explicit TReader(TStream& Stream) : FStream(Stream) {}
  std::string ClassName() const override { return "TReader"; }

  // Each Read* raises EReadError when the next value is not of its kind or
  // the stream ends early.
  void ReadListBegin() { CheckValue(TValueType::vaList); }
  void ReadListEnd() { CheckValue(TValueType::vaNull); }
  bool EndOfList();  // the next tag is list end (the tag is not consumed)
  int32_t ReadInteger();
  int64_t ReadInt64();
  long double ReadFloat();
  std::string ReadString();
  std::string ReadIdent();
  bool ReadBoolean();
  std::vector<std::string> ReadSet();
  std::string ReadStr();
  // EReadError "Invalid stream format" unless the next four bytes are "TPF0".
  void ReadSignature();

  // Reads a form into Instance, which must be of the stored class, and
  // answers it. With nullptr, creates a component of the stored class
  // (RegisterClass, ComponentStreaming.h) without an owner and hands it to
  // the caller; after an error nothing created is left over.
  TComponent* ReadComponent(TComponent* Instance);

  // Binds an event property that a form names a handler for: Method is the
  // stored name. Answers whether it bound one. Without this hook (or when it
  // answers false), a form that names a handler is a read error.
  std::function<bool(TPersistent& Instance, const std::string& Property, const std::string& Method)> OnFindMethod;

  TValueType ReadValue();
  TValueType NextValue();  // the next tag, left unread
  // Skips one value, lists included; lists nested deeper than 256 levels
  // are a read error rather than a risk to the machine stack.
  void SkipValue(int Depth = 0);
  void CheckValue(TValueType Expected);
  void Read(void* Buffer, int64_t Count);
  TStream& Stream() { return FStream; }
  int64_t Position();

  // The number of bytes left in the stream.
  int64_t Remaining();

private:
  [[noreturn]] void Error(const std::string& What);
  std::string ReadCounted(int64_t Length);
  TStream& FStream;
};

}  // namespace qvx
