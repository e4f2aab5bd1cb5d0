/*
 * Implements the list operations of the abstract class on top of its virtual Count, Get, Insert
 * and Clear, and a concrete list over a vector. The concrete Put, Insert, Add and Delete change
 * the vector first and then call Changed, so an OnChange handler sees the new content.
 */
#include <qvx/platform/Strings.h>

#include <qvx/platform/Exceptions.h>

namespace qvx {

int32_t TStrings::Add(const std::string& S) {
  int32_t Index = Count();
  Insert(Index, S);
  return Index;
}

void TStrings::AddStrings(const TStrings& Other) {
  // The count is taken once, so adding a list to itself doubles it instead of running forever.
  for (int32_t I = 0, N = Other.Count(); I < N; ++I) Add(Other.Get(I));
}

int32_t TStrings::IndexOf(const std::string& S) const {
  for (int32_t I = 0, N = Count(); I < N; ++I)
    if (Get(I) == S) return I;
  return -1;
}

std::string TStrings::Text() const {
  std::string Result;
  for (int32_t I = 0, N = Count(); I < N; ++I) {
    Result += Get(I);
    Result += '\n';
  }
  return Result;
}

void TStrings::SetText(const std::string& Text) {
  Clear();
  size_t Start = 0, I = 0;
  while (I < Text.size()) {
    char C = Text[I];
    if (C == '\n' || C == '\r') {
      Add(Text.substr(Start, I - Start));
      // Skips the second half of a pair: "a\r\nb\n" gives "a" and "b", and Start then equals the
      // size, so no empty line follows.
      if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
      Start = ++I;
    } else {
      ++I;
    }
  }
  if (Start < Text.size()) Add(Text.substr(Start));
}

void TStrings::Assign(const TPersistent* Source) {
  if (auto* Other = dynamic_cast<const TStrings*>(Source)) {
    // Without this test, clearing would empty the source as well.
    if (Other == this) return;
    Clear();
    AddStrings(*Other);
    return;
  }
  TPersistent::Assign(Source);
}

std::vector<std::string> TStrings::ToVector() const {
  std::vector<std::string> Result;
  for (int32_t I = 0, N = Count(); I < N; ++I) Result.push_back(Get(I));
  return Result;
}

void TStringList::CheckIndex(int32_t Index, int32_t Limit) const {
  // Limit is itself allowed: Insert passes Count so that it can append, the others Count - 1,
  // which is -1 for an empty list and rejects every index.
  if (Index < 0 || Index > Limit) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

std::string TStringList::Get(int32_t Index) const {
  CheckIndex(Index, Count() - 1);
  return FItems[static_cast<size_t>(Index)];
}

void TStringList::Put(int32_t Index, const std::string& S) {
  CheckIndex(Index, Count() - 1);
  FItems[static_cast<size_t>(Index)] = S;
  Changed();
}

void TStringList::Insert(int32_t Index, const std::string& S) {
  CheckIndex(Index, Count());
  FItems.insert(FItems.begin() + Index, S);
  Changed();
}

int32_t TStringList::Add(const std::string& S) {
  FItems.push_back(S);
  Changed();
  return Count() - 1;
}

void TStringList::Delete(int32_t Index) {
  CheckIndex(Index, Count() - 1);
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStringList::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace qvx
