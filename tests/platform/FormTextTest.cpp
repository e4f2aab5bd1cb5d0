// The text form of a stored form and the converters between it and the
// binary form.
#include "SampleComponents.h"

#include <qvx/platform/ComponentStreaming.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Extended.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/FormText.h>
#include <qvx/platform/Stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace qvx;
using namespace sample;

namespace {

// Goes through the component writer itself, so its bytes are the reference that FormTextToBinary's
// result is held against.
std::string Write(TComponent& C) {
  TMemoryStream S;
  WriteComponentToStream(S, &C);
  return S.DataString();
}

// A form of a TSample named S1 whose properties Body writes.
std::string BinaryForm(const std::function<void(TWriter&)>& Body) {
  // The form is put together by hand, so a test can store values and names that a real TSample
  // would not write. Nothing here checks Body: it must write whole pairs of a property name and a
  // value, or the two list ends below are read as something else.
  TMemoryStream S;
  TWriter W(S);
  W.WriteSignature();
  // The binary form has the class name before the component name, the other way round from the
  // text's "S1: TSample".
  W.WriteStr("TSample");
  W.WriteStr("S1");
  Body(W);
  // The first end closes the properties, the second the list of child components, which is empty
  // here.
  W.WriteListEnd();
  W.WriteListEnd();
  return S.DataString();
}

class FormText : public ::testing::Test {
protected:
  // Runs before each test of the fixture, so RegisterSamples has to bear being called many times
  // in one process.
  void SetUp() override { RegisterSamples(); }
};

TEST_F(FormText, TheTextFormSpellsEachKind) {
  TSampleForm Form(nullptr);
  Form.SetName("Form1");
  // Made with the form as its owner, S1 comes out nested in Form1's block. Tag is never set below,
  // yet "Tag = 0" is expected in the text.
  auto* S = new TSample(&Form);
  S->SetName("S1");
  S->SetCount(-7);
  // Too large for 32 bits, so the value has to pass through as a 64-bit integer.
  S->SetBig(5000000000);
  S->SetEnabled(false);
  // An apostrophe is doubled inside the quotes, while control characters leave the quotes as #n.
  // The lone byte E9 is not valid UTF-8, so it becomes #233.
  S->SetCaption("it's\r\nok\xE9");
  // The literal is a double, which lies slightly above a tenth. The text shows that difference in
  // its last digits, 555, instead of rounding it to 0.1.
  S->SetRatio(0.1);
  S->SetColor(clGreen);
  S->SetFlags({flB, flC});
  S->Inner()->SetWidth(7);
  // Without a name the colon goes too, and only the class name follows "object".
  TSampleForm Unnamed(nullptr);
  EXPECT_EQ(ComponentToFormText(&Form),
            "object Form1: TSampleForm\n"
            "  object S1: TSample\n"
            "    Count = -7\n"
            "    Big = 5000000000\n"
            "    Tag = 0\n"
            "    Enabled = False\n"
            "    Caption = 'it''s'#13#10'ok'#233\n"
            "    Ratio = 0.10000000000000000555\n"
            "    Color = clGreen\n"
            "    Flags = [flB, flC]\n"
            "    Inner.Width = 7\n"
            "  end\n"
            "end\n");
  EXPECT_EQ(ComponentToFormText(&Unnamed), "object TSampleForm\nend\n");
}

TEST_F(FormText, LongStringsContinueOnTheNextLine) {
  TSample S(nullptr);
  S.SetName("S1");
  // The caption has 74 characters before the line feed. The first 64 fill one quoted piece, and
  // the ten b's go on the next line together with #10 and 'ccc'.
  S.SetCaption(std::string(64, 'a') + std::string(10, 'b') + "\n" + std::string(3, 'c'));
  EXPECT_EQ(ComponentToFormText(&S),
            "object S1: TSample\n"
            "  Tag = 0\n"
            "  Caption = '" +
                std::string(64, 'a') +
                "' +\n"
                "    'bbbbbbbbbb'#10'ccc'\n"
                "end\n");
}

// Valid UTF-8 stands in the apostrophes as it is; an invalid byte, a C1
// control and a lone surrogate's bytes are #n; a long string breaks between
// characters; and a form that spells every byte from 128 up as #n, as older
// forms do, reads as the same text.
TEST_F(FormText, Utf8StringsAreWrittenAsTheyStand) {
  // Each letter takes two bytes, so this is 140 bytes. The break expected after byte 128 comes
  // after 64 characters, which shows that the limit counts characters and not bytes.
  std::string Long;
  for (int I = 0; I < 70; ++I) Long += "ж";
  // The literal with U+0085 is written in two parts because the b would otherwise be read as one
  // more hex digit of \x85.
  struct Case {
    std::string Caption;
    std::string Text;  // the value as the text form writes it
  } Cases[] = {
      {"größe ФАЙЛ 日本語 😀", "'größe ФАЙЛ 日本語 😀'"},
      {"l’été «Ärger»", "'l’été «Ärger»'"},
      {"caf\xE9", "'caf'#233"},
      {"\xC3\xA9\xC3", "'é'#195"},
      {"a\xC2\x85"
       "b",
       "'a'#194#133'b'"},                // U+0085, a control
      {"\xC2\xA0", "'\xC2\xA0'"},        // U+00A0, the first printable after them
      {"\xED\xA0\x80", "#237#160#128"},  // a surrogate is no character
      {"it’s 'x'", "'it’s ''x'''"},
      {Long, "'" + Long.substr(0, 128) + "' +\n    '" + Long.substr(128) + "'"},
  };
  for (const Case& C : Cases) {
    TSample S(nullptr);
    S.SetName("S1");
    S.SetCaption(C.Caption);
    const std::string Text = ComponentToFormText(&S);
    EXPECT_EQ(Text, "object S1: TSample\n  Tag = 0\n  Caption = " + C.Text + "\nend\n") << C.Caption;
    TSample Back(nullptr);
    // The text has to give back the exact caption, invalid bytes included, and then the same
    // binary form as the component written directly.
    ComponentFromFormText(Text, &Back);
    EXPECT_EQ(Back.Caption(), C.Caption);
    EXPECT_EQ(FormTextToBinary(Text), Write(S));
  }
  // The codes are bytes, not code points: #195#182 together make ö and #195#159 make ß.
  TSample Old(nullptr);
  ComponentFromFormText("object S1: TSample\n  Caption = 'gr'#195#182#195#159'e'\nend", &Old);
  EXPECT_EQ(Old.Caption(), "größe");
}

TEST_F(FormText, BinaryToTextAndBackGivesTheSameBytes) {
  // Values where digits or sign are easily lost: 0.1L and the double 0.1 are different numbers
  // here, -0.0L differs from zero only in its sign, and 1e4000L lies outside the range of a
  // double.
  const long double Floats[] = {0.1L,
                                -0.0L,
                                1.0L,
                                100.0L,
                                -2.5e-300L,
                                1e4000L,
                                static_cast<long double>(0.1),
                                std::numeric_limits<long double>::denorm_min(),
                                std::numeric_limits<long double>::min(),
                                std::numeric_limits<long double>::max()};
  std::vector<std::string> Forms;
  for (long double F : Floats)
    Forms.push_back(BinaryForm([F](TWriter& W) {
      W.WriteStr("Ratio");
      W.WriteFloat(F);
    }));
  std::string Every;
  for (int C = 0; C < 256; ++C) Every += static_cast<char>(C);
  std::string Scripts;
  // Valid characters, invalid bytes and apostrophes alternate. One round is 20 characters, so the
  // 800 of them must be split over many lines.
  for (int I = 0; I < 40; ++I) Scripts += "größe ФАЙЛ 日本語 😀 \xFF\xC3'";
  // The lengths 255 and 256 lie on either side of what a one-byte length can hold. The string with
  // a zero byte needs its length given, or it would end after the a.
  for (const std::string& Caption : {std::string(), std::string("''"), Every, std::string(1000, '\''),
                                     std::string(255, 'x'), std::string(256, 'x'), std::string("a\0b", 3), Scripts})
    Forms.push_back(BinaryForm([&Caption](TWriter& W) {
      W.WriteStr("Caption");
      W.WriteString(Caption);
    }));
  // These lie at the limits of 8, 16, 32 and 64 bits. The bytes agree only if the way back stores
  // each number in the same width as WriteInteger did. The cast comes before the + 1 so that the
  // sum does not overflow 32 bits.
  for (int64_t I : {int64_t(0), int64_t(-128), int64_t(127), int64_t(128), int64_t(-32769), int64_t(INT32_MIN),
                    int64_t(INT32_MAX) + 1, INT64_MIN, INT64_MAX})
    Forms.push_back(BinaryForm([I](TWriter& W) {
      W.WriteStr("Big");
      W.WriteInteger(I);
    }));
  // The kinds do not suit the properties, such as a boolean for Inner.Width and an identifier for
  // Tag. The converters have no component at hand and must keep the kind that was stored.
  Forms.push_back(BinaryForm([](TWriter& W) {
    W.WriteStr("Flags");
    W.WriteSet({});
    W.WriteStr("Inner.Width");
    W.WriteBoolean(true);
    W.WriteStr("OnClick");
    W.WriteIdent("nil");
    W.WriteStr("Color");
    W.WriteIdent("Null");
    W.WriteStr("Tag");
    W.WriteIdent("any_Ident9");
  }));
  // A form with two children covers nested objects, which BinaryForm cannot make.
  TSampleForm Form(nullptr);
  Form.SetName("F");
  for (const char* Name : {"A", "B"}) {
    auto* S = new TSample(&Form);
    S->SetName(Name);
    S->SetCaption(Name);
  }
  Forms.push_back(Write(Form));

  for (const std::string& Binary : Forms) {
    const std::string Text = FormBinaryToText(Binary);
    EXPECT_EQ(FormTextToBinary(Text), Binary) << Text;
  }
}

TEST_F(FormText, TheTextReaderTakesTheFrameworksSpellings) {
  // Keywords and property names are taken in any case, line ends may be mixed, and blanks may
  // stand around signs and commas. The caption joins 'one', #39, 'two', ' three' and #10 into a
  // single string.
  const std::string Text =
      "OBJECT S1 : TSample\r\n"
      "\tcount = +12\r\n"
      "  ENABLED = false\n"
      "  Caption = 'one'#39'two' +\n"
      "     ' three'   +   #10\n"
      "  Ratio = 2.5E1\n"
      "  Flags = [ flA ,flC ]\n"
      "  inner.width = -4\n"
      "End";
  TSample S(nullptr);
  ComponentFromFormText(Text, &S);
  EXPECT_EQ(S.Name(), "S1");
  EXPECT_EQ(S.Count(), 12);
  EXPECT_FALSE(S.Enabled());
  EXPECT_EQ(S.Caption(), "one'two three\n");
  EXPECT_EQ(S.Ratio(), 25.0);
  EXPECT_EQ(S.Flags(), (TFlags{flA, flC}));
  EXPECT_EQ(S.Inner()->Width(), -4);
}

TEST_F(FormText, AComponentReadFromTextNamesTheLineOfAnError) {
  const std::string Head = "object S1: TSample\n  Count = 1\n";
  struct Case {
    std::string Text;
    const char* Message;
  } Cases[] = {
      {Head + "  Nope = 1\nend", "Error reading S1.Nope: a TSample has no property 'Nope' on line 3"},
      {Head + "\n  Inner.Width = 'x'\nend", "Error reading S1.Inner.Width: Invalid property value on line 4"},
      {"object S1: TSampleForm\nend", "The form holds a TSampleForm where a TSample is read on line 1"},
  };
  for (const Case& C : Cases) {
    TSample S(nullptr);
    try {
      ComponentFromFormText(C.Text, &S);
      ADD_FAILURE() << C.Text;
    } catch (const EReadError& E) {
      EXPECT_EQ(std::string(E.what()), C.Message);
    }
  }
}

TEST_F(FormText, TextThatDoesNotParseNamesItsLine) {
  struct Case {
    std::string Text;
    const char* Message;
  } Cases[] = {
      {"", "line 1: expected 'object'"},
      {"thing S1: TSample\nend", "line 1: expected 'object'"},
      {"object S1: TSample\n  Count 3\nend", "line 2: expected '=' after Count"},
      {"object S1: TSample\n  Count =\nend", "line 3: expected a value"},
      {"object S1: TSample\n\n  Caption = 'open\nend", "line 3: unterminated string"},
      {"object S1: TSample\n  Caption = #256\nend", "line 2: a character code"},
      {"object S1: TSample\n  Caption = 'a' +\nend", "line 3: expected a string after '+'"},
      {"object S1: TSample\n  Count = 1x\nend", "line 2: invalid integer '1x'"},
      {"object S1: TSample\n  Count = 1.2.3\nend", "line 2: invalid float '1.2.3'"},
      {"object S1: TSample\n  Big = 99999999999999999999\nend", "line 2: invalid integer"},
      {"object S1: TSample\n  Flags = [flA flB]\nend", "line 2: expected ']'"},
      {"object S1: TSample\n  Lines = ('a')\nend", "line 2: lists, binary data and collections are not supported"},
      {"object S1: TSample\n  Count = 1\n", "line 3: expected a property, 'object' or 'end'"},
      {"object S1: TSample\nend\nend", "line 3: text after the final 'end'"},
      {"inherited S1: TSample\nend", "inherited and inline components are not supported"},
      // Names the binary form cannot hold: at most 255 bytes.
      {"object " + std::string(256, 'N') + ": TSample\nend",
       "line 1: a component name or class name longer than 255 bytes"},
      {"object " + std::string(256, 'T') + "\nend", "line 1: a component name or class name longer than 255 bytes"},
      {"object S1: TSample\n  Inner." + std::string(250, 'W') + " = 1\nend", "line 2: property name longer than 255"},
      {"object S1: TSample\n  Flags = [" + std::string(300, 'f') + "]\nend", "line 2: Invalid set member name"},
      {"object S1: TSample\n\n  Color = " + std::string(300, 'c') + "\nend", "line 3: Name too long for a form"},
  };
  for (const Case& C : Cases) {
    try {
      FormTextToBinary(C.Text);
      ADD_FAILURE() << C.Text;
    } catch (const EParserError& E) {
      // Message need only be part of the error's text, so a case can leave out the line number or
      // the end of the wording.
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << C.Text << "\n" << E.what();
    }
  }
}

TEST_F(FormText, BinaryTheTextCannotCarryIsRefusedAndLeavesTheOutputAlone) {
  TExtended80 PseudoInfinity{};  // exponent all ones, integer bit clear: no value at all
  // Bytes 8 and 9 hold the sign and exponent, low byte first, and give 7FFF. The bytes left at
  // zero keep the integer bit clear.
  PseudoInfinity[8] = 0xFF;
  PseudoInfinity[9] = 0x7F;
  struct Case {
    const char* What;
    // The last case gives its length because a literal would otherwise end at the first of its two
    // closing zeros: 1 + 7 + 1 + 3 + 2 = 14 bytes.
    std::string Binary;
  } Cases[] = {
      {"infinity", BinaryForm([](TWriter& W) {
         W.WriteStr("Ratio");
         W.WriteFloat(std::numeric_limits<long double>::infinity());
       })},
      {"pseudo-infinity", BinaryForm([&](TWriter& W) {
         W.WriteStr("Ratio");
         // The kind and the ten bytes are written separately, so the pattern reaches the form
         // without passing through a long double.
         W.WriteValue(TValueType::vaExtended);
         W.Write(PseudoInfinity.data(), 10);
       })},
      {"True as an identifier", BinaryForm([](TWriter& W) {
         W.WriteStr("Color");
         // As text this would be "Color = True", which reads back as a boolean and no longer as an
         // identifier.
         W.WriteValue(TValueType::vaIdent);
         W.WriteStr("True");
       })},
      {"property name with a blank", BinaryForm([](TWriter& W) {
         W.WriteStr("Count X");
         W.WriteInteger(1);
       })},
      {"set member with a blank", BinaryForm([](TWriter& W) {
         // Written as [fl A], the one member would read back as two words with no comma between
         // them.
         W.WriteStr("Flags");
         W.WriteSet({"fl A"});
       })},
      {"a list", BinaryForm([](TWriter& W) {
         W.WriteStr("Count");
         W.WriteListBegin();
         W.WriteListEnd();
       })},
      {"component name with a dot", "TPF0" + std::string("\x07TSample\x03S.1\0\0", 14)},
  };
  for (const Case& C : Cases) {
    TReadOnlyMemoryStream In(C.Binary.data(), static_cast<int64_t>(C.Binary.size()));
    TMemoryStream Out;
    EXPECT_THROW(ObjectBinaryToText(In, Out), EReadError) << C.What;
    // The faults come after the object's header or inside it, so Out stays empty only if nothing
    // is written to it before the whole form has been converted.
    EXPECT_EQ(Out.Size(), 0) << C.What;
  }

  TSample S(nullptr);
  S.SetName("S1");
  S.SetCaption("some text");
  const std::string Good = Write(S);
  // Tries every cut from no bytes at all to one byte short. In the last of these only the final
  // list end is lacking, and that too must be refused.
  for (size_t Length = 0; Length < Good.size(); ++Length)
    EXPECT_THROW(FormBinaryToText(Good.substr(0, Length)), EReadError) << Length;
}

}  // namespace
