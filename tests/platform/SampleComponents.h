// Components with one published property of every kind, for the tests of
// the form writer, reader and text converter.
#pragma once

#include <qvx/platform/Component.h>
#include <qvx/platform/ComponentStreaming.h>
#include <qvx/platform/PublishedProperty.h>
#include <qvx/platform/Set.h>

#include <memory>
#include <string>
#include <vector>

namespace sample {

using namespace qvx;

// The position of an enumerator is its stored meaning: the name lists in
// TSample::PublishedProperties are matched by index, so a change of order here needs the same
// change there.
enum TColor : uint8_t { clRed, clGreen, clBlue };
enum TFlag : uint8_t { flA, flB, flC };
using TFlags = TSet<TFlag, uint8_t>;

// Every setter call, "Name=value", so that a test sees the order.
inline std::vector<std::string>& SetterLog() {
  // One log for the whole program, since an inline function shares its static between source
  // files. Nothing in this header empties it, so a test that checks the order has to clear it
  // first.
  static std::vector<std::string> Log;
  return Log;
}

// The nested object behind TSample's Inner property; its width is stored under the dotted name
// Inner.Width.
class TInner : public TPersistent {
public:
  std::string ClassName() const override { return "TInner"; }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t V) {
    SetterLog().push_back("Inner.Width=" + std::to_string(V));
    FWidth = V;
  }
  const TPropertyList& PublishedProperties() const override {
    // Built on the first call and shared by all instances, so the returned reference stays valid.
    // It may hold only what is true of the class, not of one object.
    static const TPropertyList List = [] {
      TPropertyList L;
      // The default 5 must equal the initial FWidth. A value equal to its default is left out of
      // the form, so with two different numbers a width could be lost between writing and reading.
      TPublish<TInner>(L).Integer("Width", &TInner::Width, &TInner::SetWidth, 5);
      return L;
    }();
    return List;
  }

private:
  int32_t FWidth = 5;
};

class TSample : public TComponent {
public:
  // The inner object is made here and lives as long as the sample, so Inner() is never null.
  explicit TSample(TComponent* AOwner) : TComponent(AOwner), FInner(std::make_unique<TInner>()) {}
  std::string ClassName() const override { return "TSample"; }

// SAMPLE_PROPERTY(int32_t, Count, 0) yields Count(), SetCount() and the public field FCount. The
// setter logs the name alone, while TInner logs the value too, and it logs even when the value
// does not change. An Init with a comma outside parentheses would be split into two macro
// arguments.
#define SAMPLE_PROPERTY(Type, Name, Init) \
  Type Name() const { return F##Name; }   \
  void Set##Name(Type V) {                \
    SetterLog().push_back(#Name);         \
    F##Name = V;                          \
  }                                       \
  Type F##Name = Init;
  // Where the published list below gives a default, it repeats the initial value given here;
  // change both together.
  SAMPLE_PROPERTY(int32_t, Count, 0)
  SAMPLE_PROPERTY(int64_t, Big, 0)
  SAMPLE_PROPERTY(uint16_t, Word, 0)
  SAMPLE_PROPERTY(int32_t, Tag, 0)
  SAMPLE_PROPERTY(bool, Enabled, true)
  SAMPLE_PROPERTY(std::string, Caption, "")
  SAMPLE_PROPERTY(double, Ratio, 0)
  SAMPLE_PROPERTY(TColor, Color, clRed)
  SAMPLE_PROPERTY(TFlags, Flags, TFlags{flA})
  SAMPLE_PROPERTY(std::string, Hidden, "")
#undef SAMPLE_PROPERTY
  TInner* Inner() const { return FInner.get(); }
  TNotifyEvent OnClick;

  // Properties are written in the order of this list, which the expected texts of the tests rely
  // on. NotStored applies to the entry just before it, Hidden. Caption and Ratio are declared
  // without a default value.
  const TPropertyList& PublishedProperties() const override {
    static const TPropertyList List = [] {
      TPropertyList L;
      TPublish<TSample>(L)
          .Integer("Count", &TSample::Count, &TSample::SetCount, 0)
          .Integer("Big", &TSample::Big, &TSample::SetBig, 0)
          .Integer("Word", &TSample::Word, &TSample::SetWord, 0)
          .Integer("Tag", &TSample::Tag, &TSample::SetTag, std::nullopt)  // no default: always stored
          .Boolean("Enabled", &TSample::Enabled, &TSample::SetEnabled, true)
          .String("Caption", &TSample::Caption, &TSample::SetCaption)
          .Float("Ratio", &TSample::Ratio, &TSample::SetRatio)
          .Enumeration("Color", &TSample::Color, &TSample::SetColor, {"clRed", "clGreen", "clBlue"}, clRed)
          .Set("Flags", &TSample::Flags, &TSample::SetFlags, {"flA", "flB", "flC"}, TFlags{flA}.ToBits())
          .Object("Inner", &TSample::Inner)
          .String("Hidden", &TSample::Hidden, &TSample::SetHidden)
          .NotStored()
          .Event("OnClick");
      return L;
    }();
    return List;
  }

private:
  std::unique_ptr<TInner> FInner;
};

// A container: it stores the named components it owns as children.
class TSampleForm : public TComponent {
public:
  explicit TSampleForm(TComponent* AOwner) : TComponent(AOwner) {}
  std::string ClassName() const override { return "TSampleForm"; }
  const TPropertyList& PublishedProperties() const override {
    static const TPropertyList List = [] {
      TPropertyList L;
      // Set only here and not in TSample. The form publishes no properties of its own, so its
      // stored content is just its children.
      L.StoresChildren = true;
      return L;
    }();
    return List;
  }
};

// A stored form names its classes as text; registration ties those names to types that can be
// created. Call it before reading a form with children.
inline void RegisterSamples() {
  RegisterClass<TSample>();
  RegisterClass<TSampleForm>();
}

}  // namespace sample
