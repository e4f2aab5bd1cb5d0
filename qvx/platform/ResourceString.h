// Replaceable user-visible texts.
//
// A resource string has a fixed numeric id and a built-in text. Its text is
// looked up each time it is used, so a translation table installed at run
// time replaces it without new code; ids the table does not hold keep their
// built-in text.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace qvx {

struct TResourceString {
  uint16_t Id;
  const char* Default;

  std::string Text() const;
  operator std::string() const { return Text(); }
};

// Replaces the whole translation table (an empty map restores every
// built-in text). Install it before the texts are used from other threads.
void SetResourceStringTable(std::map<uint16_t, std::string> Table);

// The text for Id: the translation when there is one, else Default.
std::string LoadResString(uint16_t Id, const char* Default);

}  // namespace qvx
