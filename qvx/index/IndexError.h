// EQVXIndexError: what the index raises (FileIndex.h) for a file it cannot
// use, with the file's name and the reason; the store (IndexStore.h) is
// where nearly every one of them is made, from SQLite's codes.
#pragma once

#include <qvx/platform/Exceptions.h>

namespace qvx {

class EQVXIndexError : public Exception {
  using Exception::Exception;
};

// The index file cannot be written (a read-only file, folder or disk, a
// full disk, a file size limit): as it stands it may still be read, and a
// search may go through it without updating it.
class EQVXIndexUnwritable : public EQVXIndexError {
  using EQVXIndexError::EQVXIndexError;
};

}  // namespace qvx
