// The published properties of TQVXFileIndex, in their declared order.
#include <qvx/index/FileIndex.h>
#include <qvx/platform/PublishedProperty.h>

namespace qvx {

const TPropertyList& TQVXFileIndex::PublishedProperties() const {
  using I = TQVXFileIndex;
  // The list is built once, by whichever instance asks first, and then shared by all of them, so
  // nothing in it may depend on one instance's values.
  static const TPropertyList List = [this] {
    TPropertyList L = this->TComponent::PublishedProperties();
    // The numbers repeat the field initialisers in FileIndex.h, and the two must change together.
    TPublish<I>(L)
        .String("FileName", &I::FileName, &I::SetFileName)
        .Integer("BusyTimeout", &I::BusyTimeout, &I::SetBusyTimeout, 5000)
        .Integer("ReadThreads", &I::ReadThreads, &I::SetReadThreads, 0)
        .Integer("RacyMargin", &I::RacyMargin, &I::SetRacyMargin, 2000)
        .Integer("MaxFileSize", &I::MaxFileSize, &I::SetMaxFileSize, int64_t(256) << 20)
        .String("TextModel", &I::TextModel, &I::SetTextModel)
        .Boolean("Watch", &I::Watch, &I::SetWatch, false)
        .Integer("WatchTimeout", &I::WatchTimeout, &I::SetWatchTimeout, 1000);
    return L;
  }();
  return List;
}

}  // namespace qvx
