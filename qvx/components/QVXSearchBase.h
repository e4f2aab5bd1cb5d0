// The ground every search component stands on: the match-option object
// TQVXSearchOptions, the root component TQVXSearchBaseComponent and the
// dialog-capable TQVXSearchBaseDlgComponent from which the refine component
// (engine/QVXRefineUnit.h) and the file search derive.
//
// A dialog component owns one option object for its whole life and hears of
// every change to it through the virtual GetChange, so the most derived
// class can react (the file search copies the values into its inner refine).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <qvx/platform/Component.h>
#include <qvx/platform/Object.h>
#include <qvx/platform/Persistent.h>
#include <qvx/platform/Set.h>

namespace qvx {

using TQVXSearchAboutVar = std::string;
// The type of every search-expression property.
using TQVXSearchTemplate = std::string;

// Match case, whole words and the NEAR distance. Setters compare first and
// notify only on a real change; BeginUpdate/EndUpdate fold several changes
// into one notification.
class TQVXSearchOptions : public TPersistent {
public:
  static constexpr int32_t DefaultNearestLength = 50;

  // The owner is accepted for symmetry with the framework's constructor and
  // not used: the owning component frees the object itself.
  explicit TQVXSearchOptions(TComponent* AOwner = nullptr);
  std::string ClassName() const override { return "TQVXSearchOptions"; }
  const TPropertyList& PublishedProperties() const override;

  int32_t NearestLength() const { return FNearestLength; }
  void SetNearestLength(int32_t Value);
  bool MatchCase() const { return FMatchCase; }
  void SetMatchCase(bool Value);
  bool WholeWordsOnly() const { return FWholeWordsOnly; }
  void SetWholeWordsOnly(bool Value);

  bool Updating() const { return FUpdating; }
  // The bracket is a flag, not a counter: a second BeginUpdate adds nothing
  // and the first EndUpdate closes the bracket.
  void BeginUpdate();
  // Notify asks for one notification, whether or not anything changed.
  void EndUpdate(bool Notify);
  // Raises OnChange unless an update bracket is open.
  void Change();

  // Copies the three values from another option object, with at most one
  // notification and none when nothing differs. Any other source (nullptr
  // included) raises the framework's assignment error and changes nothing.
  void Assign(const TPersistent* Source) override;

  // Set by the owning component.
  TNotifyEvent OnChange;

private:
  int32_t FNearestLength = DefaultNearestLength;
  bool FMatchCase = false;
  bool FWholeWordsOnly = false;
  bool FUpdating = false;
};

// The root of the library's components. About is for the host's use only:
// no code of the library reads or writes it, and it is never stored.
class TQVXSearchBaseComponent : public TComponent {
public:
  explicit TQVXSearchBaseComponent(TComponent* AOwner) : TComponent(AOwner) {}
  std::string ClassName() const override { return "TQVXSearchBaseComponent"; }
  const TPropertyList& PublishedProperties() const override;

  const TQVXSearchAboutVar& About() const { return FAbout; }
  void SetAbout(const TQVXSearchAboutVar& Value) { FAbout = Value; }

private:
  TQVXSearchAboutVar FAbout;
};

// The options that steer the visual search builder; member n is bit n.
enum TQVXKTDialogOption : uint8_t {
  vboShowEvaluateButton = 0,
  vboShowCancelButton = 1,
  vboShowHelpButton = 2,
  vboShowGlyphs = 3,
  vboShowOptionsPage = 4,
  vboAutoSelect = 5,
  vboCenterDialog = 6,
  vboCenterOwnerForm = 7,
  vboSimpleInterface = 8,
};
using TQVXKTDialogOptions = TSet<TQVXKTDialogOption, uint16_t>;

inline constexpr TQVXKTDialogOptions QVXKTDefaultDialogOptions{vboShowEvaluateButton, vboShowCancelButton,
                                                               vboShowOptionsPage, vboCenterDialog, vboSimpleInterface};
static_assert(QVXKTDefaultDialogOptions.ToBits() == 0x153);

// A component that can open the builder dialog and owns a TQVXSearchOptions.
class TQVXSearchBaseDlgComponent : public TQVXSearchBaseComponent {
public:
  explicit TQVXSearchBaseDlgComponent(TComponent* AOwner);
  ~TQVXSearchBaseDlgComponent() override;
  std::string ClassName() const override { return "TQVXSearchBaseDlgComponent"; }

  TQVXKTDialogOptions DlgBuilderOptions() const { return FDlgBuilderOptions; }
  void SetDlgBuilderOptions(TQVXKTDialogOptions Value) { FDlgBuilderOptions = Value; }

  // Raised with the builder form as sender before the form is shown.
  TNotifyEvent OnDlgCustomize;
  // Becomes the click handler of the builder's Help button.
  TNotifyEvent OnDlgHelpClick;

  // Never null: the object lives as long as the component.
  TQVXSearchOptions* SearchOptions() const { return FSearchOptions.get(); }
  // Copies Value's three values into the component's own object, which stays
  // the same object; nullptr raises the assignment error.
  void SetSearchOptions(const TQVXSearchOptions* Value);

  TQVXSearchTemplate SearchString() const { return GetTemplate(); }
  void SetSearchString(const TQVXSearchTemplate& Value) { SetTemplate(Value); }

  // The search expression as a descendant keeps it; here there is none, so
  // writes are ignored and reads give the empty string.
  virtual void SetTemplate(const TQVXSearchTemplate& Value);
  virtual TQVXSearchTemplate GetTemplate() const;

protected:
  // Receives every change notification of SearchOptions.
  virtual void GetChange(TObject* Sender);

private:
  TQVXKTDialogOptions FDlgBuilderOptions = QVXKTDefaultDialogOptions;
  std::unique_ptr<TQVXSearchOptions> FSearchOptions;
};

}  // namespace qvx
