// The six date bounds of TQVXSearchFileGrep, listed once: for each, its
// member of TQVXKTCheckDate, the name of its published property, the
// component's accessor and a stem for the names an application makes from
// it (an option "--created-after", a label). The table is in the order of
// TQVXKTCheckDate, so QVXKTDateBounds[scdModifiedAfter] is ModifiedAfter's.
//
// Code that treats the bounds alike (setting them from a command line,
// checking them before they are stored) walks this table instead of naming
// the six itself. Which values a bound takes effect with is
// QVXKTDateBoundInForce (DateBound.h).
//
// Kept apart from DateBound.h, which FileGrep.h includes: the accessors
// need the whole component.
#pragma once

#include <array>
#include <cstddef>

#include <qvx/filesearch/DateBound.h>
#include <qvx/filesearch/FileGrep.h>
#include <qvx/filesearch/FileSearchTypes.h>

namespace qvx {

struct TQVXKTDateBoundInfo {
  TQVXKTCheckDate Check;
  const char* Property;  // "CreatedAfter"
  TQVXKTDateTime* (TQVXSearchFileGrep::*Bound)() const;
  const char* Stem;  // "created-after"
};

inline constexpr std::array<TQVXKTDateBoundInfo, 6> QVXKTDateBounds = {{
    {scdCreateAfter, "CreatedAfter", &TQVXSearchFileGrep::CreatedAfter, "created-after"},
    {scdCreateBefore, "CreatedBefore", &TQVXSearchFileGrep::CreatedBefore, "created-before"},
    {scdAccessedAfter, "AccessedAfter", &TQVXSearchFileGrep::AccessedAfter, "accessed-after"},
    {scdAccessedBefore, "AccessedBefore", &TQVXSearchFileGrep::AccessedBefore, "accessed-before"},
    {scdModifiedAfter, "ModifiedAfter", &TQVXSearchFileGrep::ModifiedAfter, "modified-after"},
    {scdModifiedBefore, "ModifiedBefore", &TQVXSearchFileGrep::ModifiedBefore, "modified-before"},
}};

static_assert(
    [] {
      for (size_t I = 0; I < QVXKTDateBounds.size(); ++I)
        if (QVXKTDateBounds[I].Check != static_cast<TQVXKTCheckDate>(I)) return false;
      return QVXKTDateBounds.size() == size_t(scdModifiedBefore) + 1;
    }(),
    "QVXKTDateBounds follows TQVXKTCheckDate");

}  // namespace qvx
