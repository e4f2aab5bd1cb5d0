// The published properties of TQVXRefine, in their declared order after the
// inherited About. The refine publishes its own match options, MaxHits and
// Template and leaves the inherited SearchOptions unpublished, since it
// never reads them. MaxHits is stored only when it differs from its
// default, and TextModel only when it is not UTF-8, so forms written before
// they existed read and write as they did.
#include <qvx/components/SearchBaseProperties.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/platform/PublishedProperty.h>

namespace qvx {

const TPropertyList& TQVXRefine::PublishedProperties() const {
  static const TPropertyList List = [this] {
    TPropertyList L = this->TQVXSearchBaseComponent::PublishedProperties();
    TPublish<TQVXRefine>(L)
        .Integer("NearestLength", &TQVXRefine::NearestLength, &TQVXRefine::SetNearestLength,
                 TQVXSearchOptions::DefaultNearestLength)
        .Boolean("MatchCase", &TQVXRefine::MatchCase, &TQVXRefine::SetMatchCase, false)
        .Boolean("WholeWordsOnly", &TQVXRefine::WholeWordsOnly, &TQVXRefine::SetWholeWordsOnly, false)
        .Integer("MaxHits", &TQVXRefine::MaxHits, &TQVXRefine::SetMaxHits, QVXKTDefaultMaxHits)
        .String("TextModel", &TQVXRefine::TextModel, &TQVXRefine::SetTextModel)
        .StoredWhen([](const TQVXRefine& R) { return R.TextModel() != QVXKTUtf8TextModel; })
        .String("Template", &TQVXRefine::Template, [](TQVXRefine& R, const std::string& V) { R.SetTemplate(V); })
        .Set("DlgBuilderOptions", &TQVXRefine::DlgBuilderOptions, &TQVXRefine::SetDlgBuilderOptions,
             QVXKTDialogOptionNames(), QVXKTDefaultDialogOptions.ToBits())
        .Event("OnDlgCustomize")
        .Event("OnDlgHelpClick");
    return L;
  }();
  return List;
}

}  // namespace qvx
