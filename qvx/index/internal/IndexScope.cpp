/*
 * Reduces a search's directories and walk settings to a scope, carries that scope to JSON text and
 * back, and judges files and searches against it. QVXKTScopeOf first levels the settings that must
 * not tell scopes apart, and QVXKTScopeHolds relies on that when it applies all the date bounds.
 * Reading is strict: a missing key, a wrong type or another version yields no scope rather than a
 * partly filled one.
 */
#include <qvx/index/internal/IndexScope.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/filesearch/DateBound.h>
#include <qvx/filesearch/WalkReach.h>
#include <qvx/platform/Utf8.h>

namespace qvx {

namespace {

using TJson = nlohmann::json;

// Raised inside the parse for a text that is not a scope of this version.
struct TBadScope {};

// The version of the text below; a text of another version is no scope
// this one can judge by, and the index takes the next refresh's.
constexpr int ScopeTextVersion = 2;

// Paths and masks are any bytes; JSON strings are UTF-8. A string that is
// not UTF-8 is written as {"hex": ...} of its bytes.
TJson Bytes(const std::string& S) {
  // The JSON library's dump raises on a string that is not UTF-8, so such bytes must not reach it
  // raw. A lone byte 0xE9 becomes {"hex": "e9"}.
  if (QVXKTIsValidUtf8(S)) return S;
  static const char Digits[] = "0123456789abcdef";
  std::string Hex;
  for (const unsigned char C : S) {
    Hex += Digits[C >> 4];
    Hex += Digits[C & 15];
  }
  return TJson{{"hex", Hex}};
}

std::string BytesOf(const TJson& J) {
  if (J.is_string()) return J.get<std::string>();
  if (!J.is_object() || !J.contains("hex") || !J["hex"].is_string()) throw TBadScope();
  const std::string Hex = J["hex"].get<std::string>();
  // An odd length would leave the last digit without its partner in the loop below, which takes
  // two at a time.
  if (Hex.size() % 2 != 0) throw TBadScope();
  auto Digit = [](char C) -> int {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    throw TBadScope();
  };
  std::string S;
  // "e9" gives 14 * 16 + 9 = 233, the byte 0xE9 again. Only the lowercase digits that Bytes writes
  // are accepted.
  for (size_t I = 0; I < Hex.size(); I += 2) S += static_cast<char>(Digit(Hex[I]) * 16 + Digit(Hex[I + 1]));
  return S;
}

TJson List(const std::vector<std::string>& Items) {
  TJson A = TJson::array();
  for (const std::string& S : Items) A.push_back(Bytes(S));
  return A;
}

std::vector<std::string> ListOf(const TJson& J) {
  if (!J.is_array()) throw TBadScope();
  std::vector<std::string> Items;
  for (const TJson& E : J) Items.push_back(BytesOf(E));
  return Items;
}

// A bound as text that gives back the same double, also one beyond the
// calendar (infinite, NaN), which JSON numbers cannot hold.
std::string BoundText(TDateTime D) {
  char Buffer[64];
  // Hexadecimal notation writes the double's bits without decimal rounding: 0.5 becomes "0x1p-1".
  // The comparison of scopes uses this text too.
  std::snprintf(Buffer, sizeof Buffer, "%a", D);
  return Buffer;
}

TDateTime BoundOf(const TJson& J) {
  if (!J.is_string()) throw TBadScope();
  const std::string S = J.get<std::string>();
  char* End = nullptr;
  const double D = std::strtod(S.c_str(), &End);
  // Refuses text in which strtod found no number, and text with something left over after it.
  if (End == S.c_str() || *End != '\0') throw TBadScope();
  return D;
}

template <typename T>
T Get(const TJson& J, const char* Key) {
  // The key is looked for first because indexing a const JSON object by a key it lacks is
  // undefined. The type tests then stop the library from converting between kinds, such as a
  // number with a fraction to an integer.
  if (!J.contains(Key)) throw TBadScope();
  const TJson& V = J[Key];
  if constexpr (std::is_same_v<T, bool>) {
    if (!V.is_boolean()) throw TBadScope();
  } else {
    if (!V.is_number_integer()) throw TBadScope();
  }
  return V.get<T>();
}

bool WalkFormsBelow(const std::string& Dir, const std::string& ScopeDir) {
  // Both sides end in a slash before the prefix is compared, so "/src2" is not taken to lie below
  // "/src", while "/src" lies below itself. An empty name stands for the root. The comparison is
  // of spelling alone: no link or relative path is resolved.
  const std::string Root = QVXKTSlashAdd(ScopeDir.empty() ? "/" : ScopeDir);
  const std::string Below = QVXKTSlashAdd(Dir.empty() ? "/" : Dir);
  return Below.compare(0, Root.size(), Root) == 0;
}

}  // namespace

bool TQVXKTIndexScope::operator==(const TQVXKTIndexScope& O) const {
  const TQVXKTWalkSettings &A = Settings, &B = O.Settings;
  // Lists are compared in order, so the same directories or masks in another order make another
  // scope. Bounds are compared as text because a NaN never equals itself as a number, and a scope
  // holding one would then differ from its own copy.
  return Dirs == O.Dirs && A.Masks == B.Masks && A.RecurseSubDirs == B.RecurseSubDirs && A.MinSize == B.MinSize &&
         A.MaxSize == B.MaxSize &&
         std::equal(std::begin(A.Bounds.Bound), std::end(A.Bounds.Bound), std::begin(B.Bounds.Bound),
                    std::end(B.Bounds.Bound), [](TDateTime X, TDateTime Y) { return BoundText(X) == BoundText(Y); }) &&
         A.RequiredAttr == B.RequiredAttr && A.ContentTest == B.ContentTest &&
         A.Exclusions.Masks == B.Exclusions.Masks && A.Exclusions.DirMasks == B.Exclusions.DirMasks &&
         A.Exclusions.SkipHidden == B.Exclusions.SkipHidden && A.MaxDepth == B.MaxDepth &&
         A.SkipBinary == B.SkipBinary && A.IgnoreFiles == B.IgnoreFiles && A.TypeOnly == B.TypeOnly &&
         A.FollowLinks == B.FollowLinks;
}

TQVXKTIndexScope QVXKTScopeOf(const std::vector<std::string>& Dirs, const TQVXKTWalkSettings& Settings,
                              TQVXKTCheckDates CheckDates) {
  TQVXKTIndexScope Scope{Dirs, Settings};
  TQVXKTWalkSettings& S = Scope.Settings;
  // These three are set alike for every scope, so searches that differ only in them give equal
  // scopes.
  S.ContentTest = true;
  S.TypeOnly = false;
  S.SkipBinary = false;
  // A bound that is switched off or not in force may still hold some date. Zeroing it keeps that
  // leftover from making two scopes differ, and lets QVXKTScopeHolds do without the set of checked
  // dates, which the scope does not keep.
  for (size_t I = 0; I < std::size(S.Bounds.Bound); ++I)
    if (!CheckDates.Contains(static_cast<TQVXKTCheckDate>(I)) || !QVXKTDateBoundInForce(S.Bounds.Bound[I]))
      S.Bounds.Bound[I] = 0;
  return Scope;
}

std::string QVXKTScopeText(const TQVXKTIndexScope& Scope) {
  const TQVXKTWalkSettings& S = Scope.Settings;
  TJson Bounds = TJson::array();
  for (const TDateTime B : S.Bounds.Bound) Bounds.push_back(BoundText(B));
  // The keys must stay those QVXKTParseScope reads, with values of the same types. A key added to
  // both makes older text unreadable, since the parse requires each of them.
  const TJson J = {{"version", ScopeTextVersion},
                   {"dirs", List(Scope.Dirs)},
                   {"masks", List(S.Masks)},
                   {"recurse", S.RecurseSubDirs},
                   {"min_size", S.MinSize},
                   {"max_size", S.MaxSize},
                   {"date_bounds", Bounds},
                   {"required_attr", S.RequiredAttr},
                   {"content_test", S.ContentTest},
                   {"exclude", List(S.Exclusions.Masks)},
                   {"exclude_dirs", List(S.Exclusions.DirMasks)},
                   {"skip_hidden", S.Exclusions.SkipHidden},
                   {"max_depth", S.MaxDepth},
                   {"skip_binary", S.SkipBinary},
                   {"ignore_files", S.IgnoreFiles},
                   {"type_only", S.TypeOnly},
                   {"follow_links", S.FollowLinks}};
  return J.dump();
}

std::optional<TQVXKTIndexScope> QVXKTParseScope(std::string_view Text) {
  try {
    const TJson J = TJson::parse(Text);
    // The version is judged before the other keys are read, so text of another layout is turned
    // away whatever else it holds.
    if (!J.is_object() || Get<int>(J, "version") != ScopeTextVersion) return std::nullopt;
    TQVXKTIndexScope Scope;
    TQVXKTWalkSettings& S = Scope.Settings;
    // An absent key gives a null value here, which ListOf refuses because it is not an array; an
    // empty array is accepted as an empty list.
    Scope.Dirs = ListOf(J.value("dirs", TJson()));
    S.Masks = ListOf(J.value("masks", TJson()));
    S.RecurseSubDirs = Get<bool>(J, "recurse");
    S.MinSize = Get<int64_t>(J, "min_size");
    S.MaxSize = Get<int64_t>(J, "max_size");
    const TJson Bounds = J.value("date_bounds", TJson());
    // The count must match exactly: a longer array would have the loop write past the end of
    // Bound, and a shorter one would leave bounds unset.
    if (!Bounds.is_array() || Bounds.size() != std::size(S.Bounds.Bound)) return std::nullopt;
    for (size_t I = 0; I < Bounds.size(); ++I) S.Bounds.Bound[I] = BoundOf(Bounds[I]);
    S.RequiredAttr = Get<uint16_t>(J, "required_attr");
    S.ContentTest = Get<bool>(J, "content_test");
    S.Exclusions.Masks = ListOf(J.value("exclude", TJson()));
    S.Exclusions.DirMasks = ListOf(J.value("exclude_dirs", TJson()));
    S.Exclusions.SkipHidden = Get<bool>(J, "skip_hidden");
    S.MaxDepth = Get<int32_t>(J, "max_depth");
    S.SkipBinary = Get<bool>(J, "skip_binary");
    S.IgnoreFiles = Get<bool>(J, "ignore_files");
    S.TypeOnly = Get<bool>(J, "type_only");
    S.FollowLinks = Get<bool>(J, "follow_links");
    // SkipLinks has no key of its own in the text and is derived from FollowLinks.
    S.Exclusions.SkipLinks = !S.FollowLinks;
    return Scope;
  } catch (const TJson::exception&) {
    // Malformed JSON ends as other unusable text does, in no scope, so callers have one case to
    // handle.
    return std::nullopt;
  } catch (const TBadScope&) {
    return std::nullopt;
  }
}

bool QVXKTScopeHolds(const TQVXKTIndexScope& Scope, const std::string& Path, const TSearchRec& Entry) {
  const TQVXKTWalkSettings& S = Scope.Settings;
  // QVXKTScopeOf left in force only the bounds that were.
  TQVXKTCheckDates All;
  for (uint8_t I = 0; I < std::size(S.Bounds.Bound); ++I) All.Include(static_cast<TQVXKTCheckDate>(I));
  // The entry's own size, dates and attributes are tested first, before any directory is matched
  // against the path.
  if (!QVXKTPassesFilters(Entry, S.MinSize, S.MaxSize, S.RequiredAttr, S.Bounds, All)) return false;
  // One directory from which the scope's walk would examine Path is enough. A scope without
  // directories holds no file.
  return std::any_of(Scope.Dirs.begin(), Scope.Dirs.end(),
                     [&](const std::string& Dir) { return !QVXKTWalkExaminations(Dir, Path, S).empty(); });
}

bool QVXKTScopeCovers(const TQVXKTIndexScope& Scope, const std::vector<std::string>& Dirs,
                      const TQVXKTWalkSettings& Settings) {
  // A walk that honours no ignore file reaches what the scope's ignore
  // rules passed over, and nothing tells which those are.
  if (Scope.Settings.IgnoreFiles && !Settings.IgnoreFiles) return false;
  // Each searched directory needs a scope directory at or above it, though not the same one for
  // all. With a scope of "/a", a search of "/a/b" is covered, but one of "/a/b" and "/c" is not.
  // Masks, sizes and dates are not compared here; QVXKTScopeHolds applies the scope's own to a
  // single file.
  return std::all_of(Dirs.begin(), Dirs.end(), [&](const std::string& Dir) {
    return std::any_of(Scope.Dirs.begin(), Scope.Dirs.end(),
                       [&](const std::string& ScopeDir) { return WalkFormsBelow(Dir, ScopeDir); });
  });
}

}  // namespace qvx
