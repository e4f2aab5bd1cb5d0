// The published properties of the option object and of the root component.
//
// TQVXSearchBaseDlgComponent publishes nothing of its own: its
// DlgBuilderOptions, events and SearchOptions are published by the
// descendants that need them, each in its own place in their lists.
#include <qvx/components/SearchBaseProperties.h>

#include <qvx/components/QVXSearchBase.h>
#include <qvx/platform/PublishedProperty.h>

namespace qvx {

const std::vector<std::string>& QVXKTDialogOptionNames() {
  static const std::vector<std::string> Names = {"vboShowEvaluateButton", "vboShowCancelButton", "vboShowHelpButton",
                                                 "vboShowGlyphs",         "vboShowOptionsPage",  "vboAutoSelect",
                                                 "vboCenterDialog",       "vboCenterOwnerForm",  "vboSimpleInterface"};
  return Names;
}

const TPropertyList& TQVXSearchOptions::PublishedProperties() const {
  static const TPropertyList List = [] {
    TPropertyList L;
    TPublish<TQVXSearchOptions>(L)
        .Integer("NearestLength", &TQVXSearchOptions::NearestLength, &TQVXSearchOptions::SetNearestLength,
                 DefaultNearestLength)
        .Boolean("MatchCase", &TQVXSearchOptions::MatchCase, &TQVXSearchOptions::SetMatchCase, false)
        .Boolean("WholeWordsOnly", &TQVXSearchOptions::WholeWordsOnly, &TQVXSearchOptions::SetWholeWordsOnly, false);
    return L;
  }();
  return List;
}

const TPropertyList& TQVXSearchBaseComponent::PublishedProperties() const {
  static const TPropertyList List = [] {
    TPropertyList L;
    // Published for the designer's sake and never stored.
    TPublish<TQVXSearchBaseComponent>(L)
        .String("About", &TQVXSearchBaseComponent::About, &TQVXSearchBaseComponent::SetAbout)
        .NotStored();
    return L;
  }();
  return List;
}

}  // namespace qvx
