// The code value: one cell of a code segment.
//
// A tagged value that is empty, a signed 32-bit integer, a double, a
// single-byte string or a position list. Values have value semantics: a
// segment stores copies and hands out copies.
//
// The conversions follow the framework's variant rules: empty reads as 0 or
// as the empty string, a float converts to an integer by rounding half to
// even, a string converts to a number only when it spells one; anything else
// raises EConvertError.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

namespace qvx {

// A non-empty list of 0-based byte offsets with the framework's 1-based
// indexing: Low() is 1, High() is Count(). Offsets are 64-bit, as stream
// positions are, so that a hit beyond 2 GiB keeps its offset; the count and
// the indexes stay 32-bit.
class TPositionList {
public:
  TPositionList() = default;
  TPositionList(std::initializer_list<int64_t> Items) : FItems(Items) {}
  explicit TPositionList(std::vector<int64_t> Items) : FItems(std::move(Items)) {}

  int32_t Low() const { return 1; }
  int32_t High() const { return Count(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // 1-based, as the framework indexes such arrays.
  int64_t operator[](int32_t Index) const { return FItems[static_cast<size_t>(Index - 1)]; }
  void Append(int64_t Offset) { FItems.push_back(Offset); }

  const std::vector<int64_t>& Items() const { return FItems; }
  std::vector<int64_t>& Items() { return FItems; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  bool operator==(const TPositionList&) const = default;

private:
  std::vector<int64_t> FItems;
};

using TCodeValue = std::variant<std::monostate, int32_t, double, std::string, TPositionList>;

// The kinds, in the order of the variant's alternatives.
enum class TCodeKind { ckEmpty, ckInteger, ckFloat, ckString, ckPositionList };

inline TCodeKind CodeKind(const TCodeValue& V) { return static_cast<TCodeKind>(V.index()); }
inline bool CodeIsEmpty(const TCodeValue& V) { return V.index() == 0; }

// Raise EConvertError where the framework's variant conversion would fail.
int32_t CodeToInteger(const TCodeValue& V);
std::string CodeToString(const TCodeValue& V);

}  // namespace qvx
