// The published properties of TQVXSearchFileGrep, in their declared order:
// the inherited About, the component's own properties and events, then the
// SearchOptions, SearchString and builder settings it publishes from its
// base. The six date bounds and SearchOptions are owned objects, stored as
// nested properties; FoundList and the walk mode are not published.
#include <qvx/components/SearchBaseProperties.h>
#include <qvx/filesearch/FileGrep.h>
#include <qvx/platform/PublishedProperty.h>
#include <qvx/platform/TextModel.h>

namespace qvx {

namespace {

using G = TQVXSearchFileGrep;

// The list holds no values, so a name's position is all that ties it to its member. Insert, drop
// or reorder a name only together with the enumeration, or names and bits part company.
const std::vector<std::string> ResultNames = {
    "srsDir", "srsFilename", "srsAttr", "srsSize", "srsCreateDate", "srsLastAccessDate", "srsLastModifiedDate"};
// The order is neither alphabetical nor that of the attribute word getAttr builds; fmAnyfile, the
// default, stands third.
const std::vector<std::string> AttributeNames = {"fmReadOnly", "fmArchive", "fmAnyfile", "fmSystem", "fmHidden"};
// These run in the order of SetDateTime's indexes, 0 CreatedAfter to 5 ModifiedBefore. The first
// two are spelled "Create", not "Created" as the properties are.
const std::vector<std::string> CheckDateNames = {"scdCreateAfter",    "scdCreateBefore",  "scdAccessedAfter",
                                                 "scdAccessedBefore", "scdModifiedAfter", "scdModifiedBefore"};
// Runs from lowest to highest; tpNormal, the default, is the fourth.
const std::vector<std::string> PriorityNames = {"tpIdle",   "tpLowest",  "tpLower",       "tpNormal",
                                                "tpHigher", "tpHighest", "tpTimeCritical"};

// TListingOrder's members, by their names in a stored form.
const std::vector<std::string> OrderNames = {"loName", "loModified", "loSize"};

}  // namespace

// The list is built on the first call and shared by all instances. That works because its entries
// hold member pointers and constants, not values read from one component.
const TPropertyList& TQVXSearchFileGrep::PublishedProperties() const {
  // The captured this serves only the base call inside, while the list is being built; the
  // language runs this initialiser once, even with concurrent first callers.
  static const TPropertyList List = [this] {
    // The qualified name makes this a non-virtual call; a virtual one would come back here and
    // re-enter the static's initialisation. L is a copy, so the additions below leave the base's
    // list alone.
    TPropertyList L = this->TQVXSearchBaseComponent::PublishedProperties();
    // Each call in the chain adds to L, so the order of calls is the published order. The defaults
    // repeat the initial values in FileGrep.h, such as 1 for ContentThreads and QVXKTNoDepthLimit
    // for MaxDepth; change both together. Object entries take a getter only, since the component
    // never replaces those objects. TextModel needs StoredWhen because its initial value is
    // "UTF-8", not an empty string.
    TPublish<G>(L)
        .Boolean("InternalFoundList", &G::InternalFoundList, &G::SetInternalFoundList, true)
        .Set("ResultValues", &G::ResultValues, &G::SetResultValues, ResultNames,
             TQVXKTResults{srsDir, srsFilename}.ToBits())
        .Object("AccessedAfter", &G::AccessedAfter)
        .Object("AccessedBefore", &G::AccessedBefore)
        .Set("Attributes", &G::Attributes, &G::SetAttributes, AttributeNames, TQVXKTFileAttributes{fmAnyfile}.ToBits())
        .Set("CheckDates", &G::CheckDates, &G::SetCheckDates, CheckDateNames, 0)
        .Object("CreatedAfter", &G::CreatedAfter)
        .Object("CreatedBefore", &G::CreatedBefore)
        .String("Dirs", &G::Dirs, &G::SetDirs)
        .String("FileMasks", &G::FileMasks, &G::SetFileMasks)
        .Integer("MinSize", &G::MinSize, &G::SetMinSize, 0)
        .Integer("MaxSize", &G::MaxSize, &G::SetMaxSize, 0)
        .Object("ModifiedAfter", &G::ModifiedAfter)
        .Object("ModifiedBefore", &G::ModifiedBefore)
        .Boolean("ThreadedSearch", &G::ThreadedSearch, &G::SetThreadedSearch, true)
        .Enumeration("ThreadPriority", &G::ThreadPriority, &G::SetThreadPriority, PriorityNames, tpNormal)
        .Boolean("RecurseSubDirs", &G::RecurseSubDirs, &G::SetRecurseSubDirs, true)
        .Integer("ContentThreads", &G::ContentThreads, &G::SetContentThreads, 1)
        .String("ExcludeMasks", &G::ExcludeMasks, &G::SetExcludeMasks)
        .String("ExcludeDirMasks", &G::ExcludeDirMasks, &G::SetExcludeDirMasks)
        .Boolean("SkipHidden", &G::SkipHidden, &G::SetSkipHidden, false)
        .Boolean("IgnoreFiles", &G::IgnoreFiles, &G::SetIgnoreFiles, false)
        .Integer("MaxDepth", &G::MaxDepth, &G::SetMaxDepth, QVXKTNoDepthLimit)
        .Boolean("SkipBinaryFiles", &G::SkipBinaryFiles, &G::SetSkipBinaryFiles, false)
        .String("Encoding", &G::Encoding, &G::SetEncoding)
        .Boolean("FollowLinks", &G::FollowLinks, &G::SetFollowLinks, false)
        .Enumeration("Order", &G::Order, &G::SetOrder, OrderNames, static_cast<int64_t>(TListingOrder::Name))
        .Boolean("ReverseOrder", &G::ReverseOrder, &G::SetReverseOrder, false)
        .String("TextModel", &G::TextModel, &G::SetTextModel)
        .StoredWhen([](const G& Grep) { return Grep.TextModel() != QVXKTUtf8TextModel; })
        .Event("OnFinished")
        .Event("OnCancel")
        .Event("OnFound")
        .Event("OnDirChange")
        .Event("OnEnd")
        .Event("OnFileChange")
        .Event("OnFileError")
        .Object("SearchOptions", &G::SearchOptions)
        .String("SearchString", &G::SearchString, &G::SetSearchString)
        .Set("DlgBuilderOptions", &G::DlgBuilderOptions, &G::SetDlgBuilderOptions, QVXKTDialogOptionNames(),
             QVXKTDefaultDialogOptions.ToBits())
        .Event("OnDlgHelpClick")
        .Event("OnDlgCustomize");
    return L;
  }();
  // The reference stays valid until static objects are destroyed at program exit, so callers need
  // not copy the list.
  return List;
}

}  // namespace qvx
