// The snapshot of an index file (IndexStore.h): its files table
// (IndexedFiles.h) in one blob, written in every transaction that changes
// the table, so that a search loads it in one read instead of stepping over
// every row. The blob is a header, the records as they lie in memory, then
// the paths: fast, but only this machine's form; the header's marker and
// record size show another byte order or layout, and such a blob, or one
// whose sizes do not add up, is refused (the store then reads the table).
#pragma once

#include <string>
#include <string_view>

#include <qvx/index/internal/IndexedFiles.h>

namespace qvx {

std::string QVXKTSnapshotOf(const TQVXKTIndexedFiles& Files);

// Files' records and paths from Data (its table not built: Index is the
// caller's); false, with Files left unspecified, when Data is no snapshot
// of this machine's form.
bool QVXKTReadSnapshot(std::string_view Data, TQVXKTIndexedFiles& Files);

}  // namespace qvx
