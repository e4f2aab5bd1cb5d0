// The binary form reader on arbitrary bytes, and the writer and the text
// converters on what it read.
//
// Input: a binary form ("TPF0", then a TQVXRefine or a TQVXSearchFileGrep).
//
// Promised: reading answers a component or raises EReadError, leaving
// nothing behind (the leak checker sees to that). A component read writes a
// form that reads back into a component writing the very same bytes; that
// form, converted to text and back, gives the same bytes again (or, for a
// value the text cannot carry, EReadError). Any binary form that converts
// to text converts back, and the text of that binary is the same text.
#include <cstdint>
#include <memory>
#include <string>

#include <qvx/platform/ComponentStreaming.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FormText.h>
#include <qvx/platform/Stream.h>

#include "FormComponents.h"
#include "FuzzSupport.h"

using namespace qvx;
using qvx::fuzz::Require;

namespace {

std::unique_ptr<TComponent> ReadForm(const std::string& Form) {
  TReadOnlyMemoryStream In(Form.data(), static_cast<int64_t>(Form.size()));
  return std::unique_ptr<TComponent>(ReadComponentFromStream(In, nullptr));
}

std::string WriteForm(TComponent& C) {
  TMemoryStream Out;
  WriteComponentToStream(Out, &C);
  return Out.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  qvx::fuzz::RegisterFormComponents();
  const std::string Input(reinterpret_cast<const char*>(Data), Size);

  std::unique_ptr<TComponent> Read;
  try {
    Read = ReadForm(Input);
  } catch (const EReadError&) {
  }
  if (Read) {
    const std::string First = WriteForm(*Read);
    std::unique_ptr<TComponent> Again;
    try {
      Again = ReadForm(First);
    } catch (const EReadError& E) {
      qvx::fuzz::Broken(std::string("a written form does not read back: ") + E.what());
    }
    Require(WriteForm(*Again) == First, "read, write, read and write again gives other bytes");
    try {
      const std::string Text = FormBinaryToText(First);
      Require(FormTextToBinary(Text) == First, "a written form converted to text and back gives other bytes");
    } catch (const EReadError&) {
      // A value without a text form.
    }
  }

  std::string Text;
  try {
    Text = FormBinaryToText(Input);
  } catch (const EReadError&) {
    return 0;
  }
  std::string Binary;
  try {
    Binary = FormTextToBinary(Text);
  } catch (const EReadError& E) {
    qvx::fuzz::Broken(std::string("the text of a binary form does not convert back: ") + E.what());
  }
  Require(FormBinaryToText(Binary) == Text, "binary, text, binary and text again gives another text");
  return 0;
}
