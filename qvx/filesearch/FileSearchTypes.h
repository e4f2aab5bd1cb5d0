// The small types of the file search: the attribute, result and date-check
// sets, the file record handed to OnFound, and the event signatures.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <qvx/filesearch/FileSearchError.h>
#include <qvx/platform/DateTime.h>
#include <qvx/platform/Object.h>
#include <qvx/platform/Set.h>

namespace qvx {

enum TQVXKTFileAttribute : uint8_t { fmReadOnly, fmArchive, fmAnyfile, fmSystem, fmHidden };
using TQVXKTFileAttributes = TSet<TQVXKTFileAttribute, uint8_t>;

// Which fields of the file record a search fills.
enum TQVXKTResult : uint8_t {
  srsDir,
  srsFilename,
  srsAttr,
  srsSize,
  srsCreateDate,
  srsLastAccessDate,
  srsLastModifiedDate
};
using TQVXKTResults = TSet<TQVXKTResult, uint8_t>;

// Which of the six date bounds are in force.
enum TQVXKTCheckDate : uint8_t {
  scdCreateAfter,
  scdCreateBefore,
  scdAccessedAfter,
  scdAccessedBefore,
  scdModifiedAfter,
  scdModifiedBefore
};
using TQVXKTCheckDates = TSet<TQVXKTCheckDate, uint8_t>;

// One found entry. Fields that ResultValues does not ask for are empty or 0.
struct TQVXKTFileRecord {
  std::string Dir;                  // the directory walked, with a trailing "/"
  std::string FileName;             // the entry's name
  TQVXKTFileAttributes Attributes;  // never fmAnyfile
  std::string AttributeText;        // "r", "a", "s", "v", "d", "h", in this order, for the bits it has
  int64_t Size = 0;                 // bytes, the full 64-bit size
  TDateTime CreateDate = 0;         // local time, two-second resolution; 0 when not expressible
  TDateTime LastAccessDate = 0;
  TDateTime LastModifiedDate = 0;
  // What the content was read as (qvx/platform/TextEncoding.h), where the
  // application learnt it and fills it in; the search leaves it empty.
  std::string Encoding;

  void Clear() { *this = TQVXKTFileRecord(); }
};
using PQVXKTFileRecord = TQVXKTFileRecord*;

// The record is valid only during the call.
using TQVXKTOnFoundEvent = std::function<void(TObject* Sender, PQVXKTFileRecord filedata)>;
using TQVXKTOnFileChangeEvent = std::function<void(TObject* Sender, const std::string& filename)>;
// A file that the content test could not open, read or search, or a
// directory that could not be listed (FileSearchError.h). The file fails
// the test, the directory is not walked, and the search goes on.
using TQVXKTOnFileErrorEvent = std::function<void(TObject* Sender, const TQVXKTFileError& Error)>;

}  // namespace qvx
