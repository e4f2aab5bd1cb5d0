// The scope in its plainest sound form: a text that keeps every setting,
// and a coverage test that holds only for a search of the scope's
// directories (or below them) under the same ignore settings, so that the
// ignore rules and what they pass over agree.
#include <qvx/index/internal/IndexScope.h>

#include <nlohmann/json.hpp>

#include <qvx/filesearch/FileFilters.h>
#include <qvx/filesearch/WalkReach.h>

namespace qvx {

namespace {

bool Under(const std::string& Dir, const std::string& Top) {
  const std::string D = Dir.empty() || Dir.back() != '/' ? Dir + "/" : Dir;
  const std::string T = Top.empty() || Top.back() != '/' ? Top + "/" : Top;
  return D.compare(0, T.size(), T) == 0;
}

}  // namespace

bool TQVXKTIndexScope::operator==(const TQVXKTIndexScope& O) const {
  return QVXKTScopeText(*this) == QVXKTScopeText(O);
}

std::string QVXKTScopeText(const TQVXKTIndexScope& Scope) {
  const TQVXKTWalkSettings& S = Scope.Settings;
  nlohmann::json Bounds = nlohmann::json::array();
  for (TDateTime B : S.Bounds.Bound) Bounds.push_back(B);
  nlohmann::json J = {{"dirs", Scope.Dirs},
                      {"masks", S.Masks},
                      {"recurse", S.RecurseSubDirs},
                      {"min", S.MinSize},
                      {"max", S.MaxSize},
                      {"bounds", Bounds},
                      {"attr", S.RequiredAttr},
                      {"content", S.ContentTest},
                      {"exclude", S.Exclusions.Masks},
                      {"exclude_dirs", S.Exclusions.DirMasks},
                      {"skip_hidden", S.Exclusions.SkipHidden},
                      {"depth", S.MaxDepth},
                      {"skip_binary", S.SkipBinary},
                      {"ignore_files", S.IgnoreFiles}};
  return J.dump();
}

std::optional<TQVXKTIndexScope> QVXKTParseScope(std::string_view Text) {
  const nlohmann::json J = nlohmann::json::parse(Text, nullptr, false);
  if (J.is_discarded() || !J.is_object()) return std::nullopt;
  try {
    TQVXKTIndexScope Scope;
    TQVXKTWalkSettings& S = Scope.Settings;
    Scope.Dirs = J.at("dirs").get<std::vector<std::string>>();
    S.Masks = J.at("masks").get<std::vector<std::string>>();
    S.RecurseSubDirs = J.at("recurse").get<bool>();
    S.MinSize = J.at("min").get<int64_t>();
    S.MaxSize = J.at("max").get<int64_t>();
    const auto Bounds = J.at("bounds").get<std::vector<double>>();
    for (size_t I = 0; I < Bounds.size() && I < 6; ++I) S.Bounds.Bound[I] = Bounds[I];
    S.RequiredAttr = J.at("attr").get<uint16_t>();
    S.ContentTest = J.at("content").get<bool>();
    S.Exclusions.Masks = J.at("exclude").get<std::vector<std::string>>();
    S.Exclusions.DirMasks = J.at("exclude_dirs").get<std::vector<std::string>>();
    S.Exclusions.SkipHidden = J.at("skip_hidden").get<bool>();
    S.MaxDepth = J.at("depth").get<int32_t>();
    S.SkipBinary = J.at("skip_binary").get<bool>();
    S.IgnoreFiles = J.at("ignore_files").get<bool>();
    return Scope;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

bool QVXKTScopeHolds(const TQVXKTIndexScope& Scope, const std::string& Path, const TSearchRec& Entry) {
  const TQVXKTWalkSettings& S = Scope.Settings;
  TQVXKTCheckDates All;
  for (int C = scdCreateAfter; C <= scdModifiedBefore; ++C) All.Include(static_cast<TQVXKTCheckDate>(C));
  for (const std::string& Dir : Scope.Dirs)
    if (!QVXKTWalkExaminations(Dir, Path, S).empty())
      return QVXKTPassesFilters(Entry, S.MinSize, S.MaxSize, S.RequiredAttr, S.Bounds, All);
  return false;
}

bool QVXKTScopeCovers(const TQVXKTIndexScope& Scope, const std::vector<std::string>& Dirs,
                      const TQVXKTWalkSettings& Settings) {
  if (Scope.Settings.IgnoreFiles != Settings.IgnoreFiles) return false;
  for (const std::string& Dir : Dirs) {
    bool Covered = false;
    for (const std::string& Top : Scope.Dirs) Covered = Covered || Under(Dir, Top);
    if (!Covered) return false;
  }
  return !Dirs.empty();
}

}  // namespace qvx
