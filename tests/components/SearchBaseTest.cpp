/*
 * Checks how search options store their values and announce changes, and how a dialog component
 * builds on them. A setter that really changes a value notifies at once, unless an update bracket
 * is open; the bracket then holds notifications back until it is closed, and the flag given at
 * closing decides whether one is sent. Copying options follows the same rules. In the component
 * tests a change travels from the component's own options object to its virtual GetChange, and the
 * search string travels through virtual template accessors, which a recording descendant overrides
 * to make both paths visible.
 */
#include <qvx/components/QVXSearchBase.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Strings.h>

namespace qvx {
namespace {

// Records every notification together with the values the receiver saw at
// that moment, so a test can tell "once, after both values were stored" from
// "once per value".
struct NotificationLog {
  struct Seen {
    TObject* Sender;
    int32_t NearestLength;
    bool MatchCase;
    bool WholeWordsOnly;
  };
  std::vector<Seen> Calls;

  // The handler keeps the addresses of this log and of Options, so neither may be moved or
  // destroyed while a notification can still arrive. Attaching after the setup calls keeps their
  // notifications out of the log.
  void Attach(TQVXSearchOptions& Options) {
    Options.OnChange = [this, &Options](TObject* Sender) {
      Calls.push_back({Sender, Options.NearestLength(), Options.MatchCase(), Options.WholeWordsOnly()});
    };
  }
};

TEST(SearchOptionsTest, StartsWithTheDefaultsAndNoBracket) {
  TQVXSearchOptions Options(nullptr);
  EXPECT_EQ(Options.NearestLength(), 50);
  EXPECT_FALSE(Options.MatchCase());
  EXPECT_FALSE(Options.WholeWordsOnly());
  EXPECT_FALSE(Options.Updating());
  EXPECT_FALSE(Options.OnChange);
  Options.Change();  // unassigned: nothing to call, nothing to fail
}

TEST(SearchOptionsTest, SettersNotifyOnlyOnARealChange) {
  struct Case {
    const char* Name;
    std::function<void(TQVXSearchOptions&)> SetDefault, SetOther;
  };
  // SetDefault writes the value a new object already holds (50, false, false) and must stay
  // silent; SetOther writes a different one. If a default changes, its row must change with it.
  const Case Cases[] = {
      {"NearestLength", [](auto& O) { O.SetNearestLength(50); }, [](auto& O) { O.SetNearestLength(51); }},
      {"MatchCase", [](auto& O) { O.SetMatchCase(false); }, [](auto& O) { O.SetMatchCase(true); }},
      {"WholeWordsOnly", [](auto& O) { O.SetWholeWordsOnly(false); }, [](auto& O) { O.SetWholeWordsOnly(true); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TQVXSearchOptions Options;
    NotificationLog Log;
    Log.Attach(Options);
    C.SetDefault(Options);
    EXPECT_TRUE(Log.Calls.empty());
    C.SetOther(Options);
    // Fatal on a mismatch, because the next check reads Calls[0].
    ASSERT_EQ(Log.Calls.size(), 1u);
    EXPECT_EQ(Log.Calls[0].Sender, &Options);
    // Repeating the value just stored is no change either, so the count stays at 1.
    C.SetOther(Options);
    EXPECT_EQ(Log.Calls.size(), 1u);
  }
}

TEST(SearchOptionsTest, NearestLengthAcceptsEveryValue) {
  TQVXSearchOptions Options;
  // Zero, negatives and both ends of the 32-bit range come back as given: the setter neither
  // clamps nor rejects.
  for (int32_t V : {0, -1, INT32_MIN, INT32_MAX}) {
    Options.SetNearestLength(V);
    EXPECT_EQ(Options.NearestLength(), V);
  }
}

TEST(SearchOptionsTest, BracketGivesOneNotificationAfterAllValuesAreStored) {
  TQVXSearchOptions Options;
  NotificationLog Log;
  Log.Attach(Options);
  Options.BeginUpdate();
  EXPECT_TRUE(Options.Updating());
  Options.SetMatchCase(true);
  Options.SetWholeWordsOnly(true);
  EXPECT_TRUE(Log.Calls.empty());
  // Both setters ran silently, so this call is the sole source of the notification, and its record
  // shows both new values.
  Options.EndUpdate(true);
  ASSERT_EQ(Log.Calls.size(), 1u);
  EXPECT_TRUE(Log.Calls[0].MatchCase);
  EXPECT_TRUE(Log.Calls[0].WholeWordsOnly);
}

// The argument alone decides: true notifies even when no setter ran inside the bracket.
TEST(SearchOptionsTest, EndUpdateTrueNotifiesEvenWithoutAChange) {
  TQVXSearchOptions Options;
  NotificationLog Log;
  Log.Attach(Options);
  Options.BeginUpdate();
  Options.EndUpdate(true);
  EXPECT_EQ(Log.Calls.size(), 1u);
}

TEST(SearchOptionsTest, BracketIsAFlagNotACounter) {
  TQVXSearchOptions Options;
  NotificationLog Log;
  Log.Attach(Options);
  Options.BeginUpdate();
  Options.BeginUpdate();
  Options.SetNearestLength(7);
  // One EndUpdate closes two BeginUpdate calls, so nested brackets don't protect an outer one.
  // Passing false closes without notifying.
  Options.EndUpdate(false);
  EXPECT_FALSE(Options.Updating());
  EXPECT_TRUE(Log.Calls.empty());  // the change inside was dropped
  // 8 differs from the default 50 and from the 7 set inside the bracket, so this is a real change
  // that must notify now that the bracket is closed.
  Options.SetNearestLength(8);
  EXPECT_EQ(Log.Calls.size(), 1u);
}

TEST(SearchOptionsTest, AssignCopiesAllThreeWithOneNotification) {
  TQVXSearchOptions Source, Dest;
  // The three values all differ from the defaults in Dest, so a value left out of the copy would
  // show in the record below.
  Source.SetNearestLength(12);
  Source.SetMatchCase(true);
  Source.SetWholeWordsOnly(true);
  NotificationLog Log;
  Log.Attach(Dest);
  Dest.Assign(&Source);
  ASSERT_EQ(Log.Calls.size(), 1u);
  EXPECT_EQ(Log.Calls[0].NearestLength, 12);
  EXPECT_TRUE(Log.Calls[0].MatchCase);
  EXPECT_TRUE(Log.Calls[0].WholeWordsOnly);
  EXPECT_FALSE(Dest.Updating());

  // Unlike EndUpdate(true), Assign stays silent when nothing differs, so the count remains 1.
  Dest.Assign(&Source);  // the same values again
  EXPECT_EQ(Log.Calls.size(), 1u);
}

TEST(SearchOptionsTest, AssignInsideTheCallersBracketLeavesTheBracketOpen) {
  TQVXSearchOptions Source, Dest;
  Source.SetMatchCase(true);
  NotificationLog Log;
  Log.Attach(Dest);
  Dest.BeginUpdate();
  Dest.Assign(&Source);
  EXPECT_TRUE(Dest.Updating());
  EXPECT_TRUE(Log.Calls.empty());
  // A setter that is still silent here proves that Assign left the bracket working, beyond what
  // Updating() reports.
  Dest.SetWholeWordsOnly(true);
  EXPECT_TRUE(Log.Calls.empty());
  Dest.EndUpdate(true);
  EXPECT_EQ(Log.Calls.size(), 1u);
}

TEST(SearchOptionsTest, AssignFromAnythingElseRaisesAndChangesNothing) {
  TStringList NotOptions;
  // The message names the class of the rejected source, or "nil" for a null pointer. It is held as
  // std::string so that the comparison with what() is by content and not by address.
  const std::vector<std::tuple<const char*, const TPersistent*, std::string>> Sources = {
      {"nullptr", nullptr, "Cannot assign a nil to a TQVXSearchOptions"},
      {"string list", &NotOptions, "Cannot assign a TStringList to a TQVXSearchOptions"},
  };
  for (const auto& [Name, Source, Message] : Sources) {
    SCOPED_TRACE(Name);
    TQVXSearchOptions Dest;
    // 9 and true differ from the defaults, so a failed Assign that reset the object would be
    // noticed as well as one that copied something.
    Dest.SetNearestLength(9);
    Dest.SetMatchCase(true);
    NotificationLog Log;
    Log.Attach(Dest);
    try {
      Dest.Assign(Source);
      // Without this line an Assign that returned normally and changed nothing would pass the
      // test.
      ADD_FAILURE() << "no assignment error";
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.what(), Message);
    }
    EXPECT_EQ(Dest.NearestLength(), 9);
    EXPECT_TRUE(Dest.MatchCase());
    EXPECT_FALSE(Dest.WholeWordsOnly());
    EXPECT_TRUE(Log.Calls.empty());
  }
}

TEST(SearchBaseComponentTest, AboutIsEmptyUntilTheHostWritesIt) {
  TQVXSearchBaseComponent Component(nullptr);
  EXPECT_EQ(Component.About(), "");
  Component.SetAbout("v1.0");
  EXPECT_EQ(Component.About(), "v1.0");
}

TEST(DialogOptionsTest, MembersAreTheirBits) {
  // 0x153 is 256 + 64 + 16 + 2 + 1, bits 8, 6, 4, 1 and 0: simple interface, centred dialog,
  // options page, cancel button and evaluate button.
  EXPECT_EQ(QVXKTDefaultDialogOptions.ToBits(), 0x153);
  // The order is what is tested: the index of a member is its expected bit, so vboCenterDialog at
  // index 6 must give 64. Reordering the enumeration would change the meaning of stored bit
  // values.
  const TQVXKTDialogOption All[] = {vboShowEvaluateButton, vboShowCancelButton, vboShowHelpButton,
                                    vboShowGlyphs,         vboShowOptionsPage,  vboAutoSelect,
                                    vboCenterDialog,       vboCenterOwnerForm,  vboSimpleInterface};
  for (unsigned Bit = 0; Bit < 9; ++Bit)
    EXPECT_EQ(static_cast<unsigned>(TQVXKTDialogOptions{All[Bit]}.ToBits()), 1u << Bit) << "member " << Bit;
}

TEST(SearchBaseDlgComponentTest, NewComponentHasTheDefaults) {
  TQVXSearchBaseDlgComponent Component(nullptr);
  EXPECT_EQ(Component.DlgBuilderOptions().ToBits(), 0x153);
  ASSERT_NE(Component.SearchOptions(), nullptr);
  EXPECT_EQ(Component.SearchOptions()->NearestLength(), 50);
  EXPECT_FALSE(Component.SearchOptions()->MatchCase());
  EXPECT_FALSE(Component.SearchOptions()->WholeWordsOnly());
  EXPECT_FALSE(Component.OnDlgCustomize);
  EXPECT_FALSE(Component.OnDlgHelpClick);
  EXPECT_EQ(Component.SearchString(), "");
  Component.SetSearchString("cat AND dog");  // nothing keeps it here
  EXPECT_EQ(Component.SearchString(), "");
}

// A descendant that keeps an expression and counts what reaches GetChange.
class RecordingComponent : public TQVXSearchBaseDlgComponent {
public:
  using TQVXSearchBaseDlgComponent::TQVXSearchBaseDlgComponent;
  void SetTemplate(const TQVXSearchTemplate& Value) override { Kept = Value; }
  TQVXSearchTemplate GetTemplate() const override { return Kept; }

  std::string Kept;
  std::vector<TObject*> Changes;
  std::vector<bool> MatchCaseSeen;

protected:
  // Reads the option during the call, which shows whether the new value was already stored when
  // the notification arrived.
  void GetChange(TObject* Sender) override {
    Changes.push_back(Sender);
    MatchCaseSeen.push_back(SearchOptions()->MatchCase());
  }
};

TEST(SearchBaseDlgComponentTest, SearchStringGoesThroughTheVirtualAccessors) {
  RecordingComponent Component(nullptr);
  // Calling through the base type means that Kept can be filled only by virtual dispatch to the
  // overrides.
  TQVXSearchBaseDlgComponent& Base = Component;
  Base.SetSearchString("fox NEAR dog");
  EXPECT_EQ(Component.Kept, "fox NEAR dog");
  EXPECT_EQ(Base.SearchString(), "fox NEAR dog");
}

TEST(SearchBaseDlgComponentTest, OptionChangesReachTheMostDerivedGetChange) {
  RecordingComponent Component(nullptr);
  Component.SearchOptions()->SetMatchCase(true);
  ASSERT_EQ(Component.Changes.size(), 1u);
  // The sender is the options object, not the component that owns it.
  EXPECT_EQ(Component.Changes[0], Component.SearchOptions());
  EXPECT_TRUE(Component.MatchCaseSeen[0]);
}

TEST(SearchBaseDlgComponentTest, SetSearchOptionsCopiesIntoTheOwnObject) {
  RecordingComponent Component(nullptr);
  TQVXSearchOptions* Own = Component.SearchOptions();
  TQVXSearchOptions Other;
  Other.SetNearestLength(3);
  Other.SetMatchCase(true);
  Other.SetWholeWordsOnly(true);
  Component.SetSearchOptions(&Other);
  // The values are copied into the existing object, so pointers obtained earlier from
  // SearchOptions() stay valid.
  EXPECT_EQ(Component.SearchOptions(), Own);
  EXPECT_EQ(Own->NearestLength(), 3);
  EXPECT_TRUE(Own->MatchCase());
  EXPECT_TRUE(Own->WholeWordsOnly());
  // Three values changed, yet GetChange ran once.
  EXPECT_EQ(Component.Changes.size(), 1u);
  EXPECT_FALSE(Other.OnChange);  // the source is not hooked up by the copy

  // A null source raises instead of clearing the options, and the earlier values survive.
  EXPECT_THROW(Component.SetSearchOptions(nullptr), EConvertError);
  EXPECT_EQ(Own->NearestLength(), 3);
}

TEST(SearchBaseDlgComponentTest, OwnerDestroysTheComponentAndItsOptions) {
  auto* Owner = new TComponent(nullptr);
  // Must be on the heap, since the owner deletes it; the pointer dangles once Owner is gone.
  auto* Component = new RecordingComponent(Owner);
  EXPECT_EQ(Component->Owner(), Owner);
  EXPECT_EQ(Owner->ComponentCount(), 1);
  delete Owner;  // frees Component; the sanitizer build checks for leaks
}

}  // namespace
}  // namespace qvx
