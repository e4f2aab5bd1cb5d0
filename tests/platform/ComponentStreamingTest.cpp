// The form writer and reader, on sample components with one property of
// every kind (SampleComponents.h).
#include "SampleComponents.h"

#include <qvx/platform/ComponentStreaming.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/FormText.h>
#include <qvx/platform/Stream.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace qvx;
using namespace sample;

namespace {

// Takes ints so that values above 127 can be listed without a narrowing error. Each is cut to one
// byte, so 0xFF ends up as the single byte FF, and zeros are kept because the string grows by
// appending and is not built from a C string.
std::string Bytes(std::initializer_list<int> B) {
  std::string S;
  for (int C : B) S += static_cast<char>(C);
  return S;
}
// A short string without a tag, as names are stored.
std::string Str(const std::string& S) { return static_cast<char>(S.size()) + S; }

// Returns the whole stream as a string, so the tests can compare a stored form byte for byte.
std::string Write(TComponent& C) {
  TMemoryStream S;
  WriteComponentToStream(S, &C);
  return S.DataString();
}

// Into must not be null here: with nullptr the reader hands back a new component that the caller
// owns, and this helper drops the result.
void Read(const std::string& Form, TComponent* Into) {
  TMemoryStream S(Form);
  ReadComponentFromStream(S, Into);
}

// The fixed offsets in the expected messages come from this layout: the signature takes bytes 0 to
// 3, the class name's length byte is at 4, and after the eight bytes of a stored "TSample" the
// component name starts at 12.
std::string Header(const std::string& ClassName, const std::string& Name) {
  return "TPF0" + Str(ClassName) + Str(Name);
}

// The property items of a TSample named S1, ended as a form ends.
std::string SampleForm(const std::string& Properties) { return Header("TSample", "S1") + Properties + Bytes({0, 0}); }

// Tag has no default, so it is stored even when it is 0: the name, then value tag 2 (an 8-bit
// integer) and the byte 0, six bytes in all. Its place in an expected form follows the order in
// which the properties are written: Count, Big and Word come before it, the others after it.
const std::string TagZero = Str("Tag") + Bytes({2, 0});

class ComponentStreaming : public ::testing::Test {
protected:
  // Runs before every test, so registering the samples has to bear being repeated. The setter log
  // is shared by all samples and outlives them; without the clear a test would see the entries of
  // the one before.
  void SetUp() override {
    RegisterSamples();
    SetterLog().clear();
  }
};

// Of all the properties only Tag is expected. Hidden and OnClick are given values first, so their
// absence shows that they are left out even when set; the name travels in the header, not as a
// property.
TEST_F(ComponentStreaming, ANewComponentStoresOnlyWhatHasNoDefault) {
  TSample S(nullptr);
  S.SetName("S1");
  S.SetHidden("never stored");
  S.OnClick = [](TObject*) {};
  EXPECT_EQ(Write(S), SampleForm(TagZero));
}

// An integer takes the smallest item that holds its value, whatever the property's declared type:
// -5 in the 64-bit Big is tag 2 and one byte. The 16-bit item is signed, so 65535 needs the 32-bit
// one. Numbers are little-endian: 300 is 1 * 256 + 44, stored as 44, 1. The float is an 80-bit
// extended, 1.5 being the mantissa C000000000000000 followed by the exponent 3FFF.
TEST_F(ComponentStreaming, EachKindIsStoredAsItsValueItem) {
  struct Case {
    const char* What;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*Configure)(TSample&);
    std::string Expected;  // the property items
  } Cases[] = {
      {"small integer", [](TSample& S) { S.SetCount(-1); }, Str("Count") + Bytes({2, 0xFF}) + TagZero},
      {"16-bit integer", [](TSample& S) { S.SetCount(300); }, Str("Count") + Bytes({3, 44, 1}) + TagZero},
      {"32-bit integer", [](TSample& S) { S.SetCount(70000); }, Str("Count") + Bytes({4, 0x70, 0x11, 1, 0}) + TagZero},
      {"64-bit integer", [](TSample& S) { S.SetBig(5000000000); },
       Str("Big") + Bytes({19, 0x00, 0xF2, 0x05, 0x2A, 0x01, 0, 0, 0}) + TagZero},
      {"64-bit property, small value", [](TSample& S) { S.SetBig(-5); }, Str("Big") + Bytes({2, 0xFB}) + TagZero},
      {"word", [](TSample& S) { S.SetWord(65535); }, Str("Word") + Bytes({4, 0xFF, 0xFF, 0, 0}) + TagZero},
      {"Boolean off its default", [](TSample& S) { S.SetEnabled(false); }, TagZero + Str("Enabled") + Bytes({8})},
      {"string", [](TSample& S) { S.SetCaption("ab"); }, TagZero + Str("Caption") + Bytes({6, 2, 'a', 'b'})},
      {"long string", [](TSample& S) { S.SetCaption(std::string(256, 'x')); },
       TagZero + Str("Caption") + Bytes({12, 0, 1, 0, 0}) + std::string(256, 'x')},
      {"float", [](TSample& S) { S.SetRatio(1.5); },
       TagZero + Str("Ratio") + Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F})},
      {"enumeration", [](TSample& S) { S.SetColor(clBlue); }, TagZero + Str("Color") + Bytes({7}) + Str("clBlue")},
      {"empty set", [](TSample& S) { S.SetFlags({}); }, TagZero + Str("Flags") + Bytes({11, 0})},
      {"set",
       [](TSample& S) {
         // Given as flC, flB but stored as flB, flC: a set keeps no order of insertion. The member
         // names are followed by an empty name, the single 0, which ends the set.
         S.SetFlags({flC, flB});
       },
       TagZero + Str("Flags") + Bytes({11}) + Str("flB") + Str("flC") + Bytes({0})},
      {"nested", [](TSample& S) { S.Inner()->SetWidth(7); }, TagZero + Str("Inner.Width") + Bytes({2, 7})},
      {"values equal to their defaults",
       [](TSample& S) {
         // What counts is the value, not whether a setter was called. These are the defaults, and
         // since that of Flags is {flA}, the empty set above differs from it and has to be stored.
         S.SetCount(0);
         S.SetEnabled(true);
         S.SetFlags({flA});
         S.Inner()->SetWidth(5);
       },
       TagZero},
  };
  // Each row gets a new component; a shared one would carry the properties set by earlier rows
  // into the later forms.
  for (const Case& C : Cases) {
    TSample S(nullptr);
    S.SetName("S1");
    C.Configure(S);
    EXPECT_EQ(Write(S), SampleForm(C.Expected)) << C.What;
  }
}

// Every stored property is given a value other than its default, so all ten are in the form and
// each setter has to show up in the log exactly once.
TEST_F(ComponentStreaming, ReadingAppliesEachSetterInTheStoredOrder) {
  TSample S(nullptr);
  S.SetName("S1");
  S.SetCount(-7);
  S.SetBig(INT64_MIN);
  S.SetWord(65535);
  S.SetTag(42);
  S.SetEnabled(false);
  // 306 bytes, so it takes the long string form, and it holds a quote and a line break as well.
  S.SetCaption("it's\r\n" + std::string(300, 'y'));
  // 0.1 has no exact binary form, but the 64-bit mantissa of the stored extended holds all 53 bits
  // of the double, so the comparison below can be exact.
  S.SetRatio(0.1);
  S.SetColor(clGreen);
  S.SetFlags({flB});
  S.Inner()->SetWidth(-3);
  const std::string Form = Write(S);

  // Setting up S has gone through the same setters; without this clear its entries would stand in
  // front of those made by reading.
  SetterLog().clear();
  TSample Back(nullptr);
  Read(Form, &Back);
  EXPECT_EQ(SetterLog(), (std::vector<std::string>{"Count", "Big", "Word", "Tag", "Enabled", "Caption", "Ratio",
                                                   "Color", "Flags", "Inner.Width=-3"}));
  EXPECT_EQ(Back.Name(), "S1");
  EXPECT_EQ(Back.Count(), -7);
  EXPECT_EQ(Back.Big(), INT64_MIN);
  EXPECT_EQ(Back.Word(), 65535);
  EXPECT_EQ(Back.Tag(), 42);
  EXPECT_FALSE(Back.Enabled());
  EXPECT_EQ(Back.Caption(), S.Caption());
  EXPECT_EQ(Back.Ratio(), 0.1);
  EXPECT_EQ(Back.Color(), clGreen);
  EXPECT_EQ(Back.Flags(), TFlags{flB});
  EXPECT_EQ(Back.Inner()->Width(), -3);
  // Writing the copy again also catches a difference that the getters above would not show.
  EXPECT_EQ(Write(Back), Form);
}

// A string property holds bytes: UTF-8 in any script, invalid bytes and a
// character across the short string's 255-byte limit are stored as they are
// (a vaString or vaLString of exactly those bytes) and read back whole.
TEST_F(ComponentStreaming, StringsKeepEveryByteOfUtf8AndOfInvalidText) {
  std::string Across(254, 'x');
  Across += "é";  // 256 bytes: the long form, the letter whole
  // The second caption has a lone Latin-1 byte and ends in a lead byte without its continuation;
  // the third is an encoded surrogate followed by a code above U+10FFFF. A conversion or a check
  // for valid UTF-8 on the way would change or refuse them.
  for (const std::string& Caption : {std::string("größe ФАЙЛ 日本語 😀"), std::string("caf\xE9 \xC3\xA9\xC3"),
                                     std::string("\xED\xA0\x80\xF4\x90\x80\x80"), Across}) {
    TSample S(nullptr);
    S.SetName("S1");
    S.SetCaption(Caption);
    const std::string Form = Write(S);
    // Up to 255 bytes the length is one byte after tag 6. From 256 on it is four bytes,
    // little-endian, after tag 12: 256 is 0, 1, 0, 0. The length counts bytes, not characters.
    const std::string Stored =
        Caption.size() < 256
            ? Bytes({6, static_cast<int>(Caption.size())}) + Caption
            : Bytes({12, static_cast<int>(Caption.size() & 255), static_cast<int>(Caption.size() >> 8), 0, 0}) +
                  Caption;
    // The property name is part of what is searched for, so the item must follow its own name
    // directly.
    EXPECT_NE(Form.find(Str("Caption") + Stored), std::string::npos) << Caption;
    TSample Back(nullptr);
    Read(Form, &Back);
    EXPECT_EQ(Back.Caption(), Caption);
    EXPECT_EQ(Write(Back), Form);
  }
}

// Reading assigns what is stored and resets nothing first: Count goes from 9 to 1 while Caption
// stays. As defaults are not stored, a form written with Count at 0 would leave the 9 in place, so
// an exact copy needs a new component to read into.
TEST_F(ComponentStreaming, ReadingLeavesWhatTheFormDoesNotHold) {
  TSample S(nullptr);
  S.SetCaption("kept");
  S.SetCount(9);
  Read(SampleForm(Str("Count") + Bytes({2, 1})), &S);
  EXPECT_EQ(S.Count(), 1);
  EXPECT_EQ(S.Caption(), "kept");
}

// With no component given, the class name in the form decides what is made, and the caller owns
// the result. With one given, its class has to fit the stored name.
TEST_F(ComponentStreaming, TheRegistryCreatesTheStoredClass) {
  TSample S(nullptr);
  S.SetName("S1");
  S.SetCount(3);
  TMemoryStream Stream(Write(S));
  std::unique_ptr<TComponent> Made(ReadComponentFromStream(Stream, nullptr));
  auto* Back = dynamic_cast<TSample*>(Made.get());
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->Count(), 3);

  TSampleForm Other(nullptr);
  EXPECT_THROW(Read(Write(S), &Other), EReadError);  // a TSample is no TSampleForm
  // The offset in the message is that of the class name, which follows the four signature bytes.
  TMemoryStream Unknown(Header("TNoSuchClass", "") + Bytes({0, 0}));
  try {
    ReadComponentFromStream(Unknown, nullptr);
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_STREQ(E.what(), "Class TNoSuchClass not found at offset 4");
  }
}

TEST_F(ComponentStreaming, AContainerStoresItsNamedComponentsAsChildren) {
  TSampleForm Form(nullptr);
  Form.SetName("Form1");
  // The form passed to the constructor owns the sample, so nothing here deletes it.
  auto* A = new TSample(&Form);
  A->SetName("A");
  A->SetCount(1);
  auto* B = new TSample(&Form);
  B->SetName("B");
  B->SetColor(clBlue);
  new TSample(&Form);  // unnamed: part of the form, not a child of its form
  const std::string Stored = Write(Form);
  // The first lone 0 ends the form's own properties, and the children follow. Each child ends in
  // two zeros, one for its properties and one for its empty list of children; the last 0 ends the
  // form's list.
  EXPECT_EQ(Stored, Header("TSampleForm", "Form1") + Bytes({0}) +                                             //
                        Str("TSample") + Str("A") + Str("Count") + Bytes({2, 1}) + TagZero + Bytes({0, 0}) +  //
                        Str("TSample") + Str("B") + TagZero + Str("Color") + Bytes({7}) + Str("clBlue") +
                        Bytes({0, 0}) + Bytes({0}));

  // Into nothing: the form and its children are made from the registry.
  TMemoryStream S(Stored);
  // Two components, not three: the unnamed sample was not stored and so cannot come back.
  std::unique_ptr<TComponent> Made(ReadComponentFromStream(S, nullptr));
  ASSERT_EQ(Made->ComponentCount(), 2);
  EXPECT_EQ(static_cast<TSample*>(Made->FindComponent("A"))->Count(), 1);
  EXPECT_EQ(static_cast<TSample*>(Made->FindComponent("B"))->Color(), clBlue);

  // Into a form that has one of them already: that one is read into.
  TSampleForm Existing(nullptr);
  // Children are matched by name. A is found and read into, so the pointer stays the same, while B
  // is missing and is made, which brings the count to two.
  auto* OldA = new TSample(&Existing);
  OldA->SetName("A");
  Read(Stored, &Existing);
  EXPECT_EQ(Existing.ComponentCount(), 2);
  EXPECT_EQ(Existing.FindComponent("A"), OldA);
  EXPECT_EQ(OldA->Count(), 1);
}

// An event is stored as an identifier item, tag 7 and the handler's name. The name means nothing
// to the reader by itself, so without a hook that resolves it the read fails, naming the
// component, the event and the handler.
TEST_F(ComponentStreaming, EventsAreNeverWrittenAndBoundOnlyThroughTheHook) {
  const std::string Form = SampleForm(Str("OnClick") + Bytes({7}) + Str("ButtonClick"));
  TSample S(nullptr);
  try {
    Read(Form, &S);
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_NE(std::string(E.what()).find("S1.OnClick: no handler named ButtonClick"), std::string::npos) << E.what();
  }

  // The hook is a member of the reader, so the reader is made here directly instead of through
  // Read.
  TMemoryStream Stream(Form);
  TReader R(Stream);
  std::string Bound;
  // The hook does the binding itself and returns true to say so; the reader only passes on the
  // instance and the two names.
  R.OnFindMethod = [&](TPersistent& Instance, const std::string& Property, const std::string& Method) {
    static_cast<TSample&>(Instance).OnClick = [](TObject*) {};
    Bound = Property + "->" + Method;
    return true;
  };
  R.ReadComponent(&S);
  EXPECT_EQ(Bound, "OnClick->ButtonClick");
  EXPECT_TRUE(static_cast<bool>(S.OnClick));

  TSample Plain(nullptr);
  // Tag 13 stands for nil and names no handler, so it reads without a hook.
  Read(SampleForm(Str("OnClick") + Bytes({13})), &Plain);  // nil: no handler
  EXPECT_FALSE(static_cast<bool>(Plain.OnClick));
}

TEST_F(ComponentStreaming, DamagedFormsAreReadErrorsThatSayWhereAndWhat) {
  // Each level is a class name, a component name and the 0 that ends its properties, so the next
  // level is read as its child. The loop makes MaxFormDepth + 2 levels and closes none of them:
  // the depth limit has to stop the reader before the data runs out, or the message would be
  // another one.
  std::string Deep;
  for (int I = 0; I <= MaxFormDepth + 1; ++I) Deep += Str("TSampleForm") + Str("F") + Bytes({0});
  struct Case {
    const char* What;
    std::string Form;
    // Offsets count from the signature. The properties start at 15; "Nope" takes five bytes with
    // its length, so its value is at 20, and "Count" takes six, which gives 21.
    std::string Message;  // a part of the message
  } Cases[] = {
      {"no signature", "TPF1" + Str("TSample") + Str("S1") + Bytes({0, 0}), "Invalid stream format"},
      {"empty stream", "", "Invalid stream format"},
      {"unknown property", SampleForm(Str("Nope") + Bytes({2, 0})),
       "Error reading S1.Nope: a TSample has no property 'Nope' at offset 20"},
      {"wrong kind", SampleForm(Str("Count") + Bytes({6, 1, 'x'})),
       "Error reading S1.Count: Invalid property value at offset 21"},
      {"out of range", SampleForm(Str("Word") + Bytes({4, 0x70, 0x11, 1, 0})),
       "Error reading S1.Word: value 70000 is out of range (0 to 65535) at offset 20"},
      {"Boolean as integer", SampleForm(Str("Enabled") + Bytes({2, 1})), "S1.Enabled: Invalid property value"},
      {"unknown member", SampleForm(Str("Color") + Bytes({7}) + Str("clPink")), "'clPink' is no member"},
      {"unknown set member", SampleForm(Str("Flags") + Bytes({11}) + Str("flZ") + Bytes({0})), "'flZ' is no member"},
      {"path through a non-object", SampleForm(Str("Count.X") + Bytes({2, 0})), "S1.Count.X: Count is no object"},
      {"unknown nested property", SampleForm(Str("Inner.Nope") + Bytes({2, 0})), "a TInner has no property 'Nope'"},
      {"empty path segment", SampleForm(Str("Inner.") + Bytes({2, 0})), "the property name 'Inner.' is no identifier"},
      {"value for an object", SampleForm(Str("Inner") + Bytes({2, 0})), "S1.Inner: an object's properties"},
      {"unknown tag", SampleForm(Str("Count") + Bytes({99})), "S1.Count: Invalid property value"},
      {"string longer than the stream", SampleForm(Str("Caption") + Bytes({12, 0xFF, 0xFF, 0xFF, 0x7F})),
       "S1.Caption: Stream read error"},
      {"negative string length", SampleForm(Str("Caption") + Bytes({12, 0xFF, 0xFF, 0xFF, 0xFF})),
       "S1.Caption: Stream read error"},
      {"truncated value", Header("TSample", "S1") + Str("Count") + Bytes({4, 1}), "S1.Count: Stream read error"},
      {"children of a non-container",
       Header("TSample", "S1") + Bytes({0}) + Str("TSample") + Str("C") + Bytes({0, 0, 0}),
       "a TSample has no child components"},
      {"inherited flags", "TPF0" + Bytes({0xF1, 0}) + Str("TSample") + Str("S1") + Bytes({0, 0}), "Inherited"},
      {"no class name", Header("", "S1") + Bytes({0, 0}), "no class name"},
      {"children nested too deep", "TPF0" + Deep, "nested deeper than"},
  };
  for (const Case& C : Cases) {
    TSample S(nullptr);
    TSampleForm F(nullptr);
    // The deep form starts with a TSampleForm, which a TSample cannot take in: the read would end
    // at the class check without reaching the depth limit.
    TComponent* Into = C.What == std::string("children nested too deep") ? static_cast<TComponent*>(&F) : &S;
    try {
      Read(C.Form, Into);
      ADD_FAILURE() << C.What << ": no error";
    } catch (const EReadError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << C.What << ": " << E.what();
    }
  }
}

// A name the text form could not carry is refused by the binary reader too,
// at the offset where the name starts, and no component is left over.
TEST_F(ComponentStreaming, NamesThatAreNoIdentifiersAreRefusedWhereTheyStart) {
  // The component name starts at offset 12, SampleForm's properties at 15.
  struct Case {
    std::string Form;
    // The whole message, not a part as above. A control character in a name is shown as # and its
    // decimal code, so "S\n1" becomes S#101: #10 for the line feed, then the digit 1.
    std::string Message;
  } Cases[] = {
      {"TPF0" + Str("T,Sample") + Str("S1") + Bytes({0, 0}), "The class name 'T,Sample' is no identifier at offset 4"},
      {Header("TSample", "a,b") + Bytes({0, 0}), "The component name 'a,b' is no identifier at offset 12"},
      {Header("TSample", std::string("a\0b", 3)) + Bytes({0, 0}),
       "The component name 'a#0b' is no identifier at offset 12"},
      {Header("TSample", "S\n1") + Bytes({0, 0}), "The component name 'S#101' is no identifier at offset 12"},
      {Header("TSample", "1S") + Bytes({0, 0}), "The component name '1S' is no identifier at offset 12"},
      {SampleForm(Str("a,b") + Bytes({2, 0})),
       "Error reading S1: the property name 'a,b' is no identifier at offset 15"},
      {SampleForm(Str(std::string("Count\0", 6)) + Bytes({2, 0})),
       "Error reading S1: the property name 'Count#0' is no identifier at offset 15"},
      {SampleForm(TagZero + Str("Cou\nnt") + Bytes({2, 0})),
       "Error reading S1: the property name 'Cou#10nt' is no identifier at offset 21"},
      {SampleForm(Str(".Count") + Bytes({2, 0})),
       "Error reading S1: the property name '.Count' is no identifier at offset 15"},
      {SampleForm(Str("Inner..Width") + Bytes({2, 0})),
       "Error reading S1: the property name 'Inner..Width' is no identifier at offset 15"},
  };
  for (const Case& C : Cases) {
    TMemoryStream S(C.Form);
    try {
      // Read into nothing, so the names are checked on the way to a new component. Should one be
      // made after all, the pointer frees it before the failure is reported.
      std::unique_ptr<TComponent> Made(ReadComponentFromStream(S, nullptr));
      ADD_FAILURE() << C.Message << ": no error";
    } catch (const EFormReadError& E) {
      EXPECT_EQ(E.what(), C.Message);
    }
    // The conversion to text must refuse the same bytes, or a form could pass one way and not the
    // other.
    EXPECT_THROW(FormBinaryToText(C.Form), EReadError) << C.Message;
  }

  // Identifiers with underscores and digits, and dotted paths, still read.
  TSample S(nullptr);
  Read(Header("TSample", "_s1") + Str("Inner.Width") + Bytes({2, 7}) + Bytes({0, 0}), &S);
  EXPECT_EQ(S.Name(), "_s1");
  EXPECT_EQ(S.Inner()->Width(), 7);
}

// Whatever a damaged form holds, reading it ends in the form or a read
// error: every truncation, and every byte replaced by every other value.
TEST_F(ComponentStreaming, EveryTruncationAndEveryByteDamageEndsCleanly) {
  // The child holds a string, a set, an enumeration, a float and a 32-bit integer, so the damage
  // below reaches the tags, lengths and contents of several kinds of item.
  TSampleForm Form(nullptr);
  Form.SetName("F");
  auto* A = new TSample(&Form);
  A->SetName("A");
  A->SetCaption("text");
  A->SetFlags({flB, flC});
  A->SetColor(clGreen);
  A->SetRatio(2.5);
  A->Inner()->SetWidth(100000);
  const std::string Good = Write(Form);
  // Stops short of the full length, which would read well. Even one byte less is an error, because
  // the last byte is the 0 that ends the form's children.
  for (size_t Length = 0; Length < Good.size(); ++Length) {
    TSampleForm Into(nullptr);
    EXPECT_THROW(Read(Good.substr(0, Length), &Into), EReadError) << Length;
  }
  for (size_t At = 0; At < Good.size(); ++At) {
    // No error is demanded here: the original value is among the 256, and another letter in the
    // caption still makes a good form. Only EReadError is caught, so any other exception fails the
    // test.
    for (int Value = 0; Value < 256; ++Value) {
      std::string Bad = Good;
      Bad[At] = static_cast<char>(Value);
      TSampleForm Into(nullptr);
      try {
        Read(Bad, &Into);
      } catch (const EReadError&) {
      }
    }
  }
}

TEST_F(ComponentStreaming, WritingFailsForWhatAFormCannotHold) {
  TSample S(nullptr);
  S.SetName("S1");
  // Enumerations and sets are stored by member name, and neither the value 7 nor the set bit 7
  // (0x80) has one. Each fault is undone before the next, so that every throw has a single cause.
  S.SetColor(static_cast<TColor>(7));
  EXPECT_THROW(Write(S), EWriteError);
  S.SetColor(clRed);
  S.SetFlags(TFlags::FromBits(0x80));
  EXPECT_THROW(Write(S), EWriteError);
  S.SetFlags({});
  // One more than the single length byte in front of a name can count.
  S.SetName(std::string(256, 'n'));
  EXPECT_THROW(Write(S), EWriteError);
}

}  // namespace
