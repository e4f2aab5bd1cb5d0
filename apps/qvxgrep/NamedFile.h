// The PATHs of a file search that are not walked: a file named on the
// command line, and standard input ("-").
//
// A named file is examined as the walk examines an entry it found
// (QVXKTExamineEntry, DirectoryWalk.h): the size, attribute and date
// filters, then the content test, then the record, whose directory is the
// PATH's own part before its last "/" so that the path prints as it was
// given. Only the masks, what the walk passes over (exclusions, hidden
// names, ignore rules, the depth) and the binary test do not apply: a file
// named explicitly is searched whatever its name and content, as rg
// searches one. A regular file is tested as the walk tests one; any
// other (a pipe, a process substitution, a device) is read once, as
// standard input is (OpenInput, TextSearch.h), and then searched.
//
// Standard input has no name, no size and no dates; only the content test
// applies, and its record is named "(standard input)".
//
// What cannot be read is told through Events.Error with the path and the
// reason, as the walk tells it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <qvx/filesearch/FileGrep.h>
#include <qvx/filesearch/FileSearchError.h>
#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/platform/Stream.h>

namespace qvxgrep {

// Found's Content is the stream that was searched where the file was read
// once into a copy (standard input, a pipe), so that it can be read again;
// nullptr for a regular file, which can be opened again by its path.
struct NamedFileEvents {
  std::function<void(const std::string& Name)> FileChange;
  std::function<void(qvx::TQVXKTFileRecord& Rec, qvx::TStream* Content)> Found;
  std::function<void(const qvx::TQVXKTFileError& Error)> Error;
};

// The name standard input's record carries.
inline constexpr const char* StandardInputName = "(standard input)";

// Path is a file that is there (not a directory). Search gives the
// expression, the options and the filters; it is not run.
void SearchNamedFile(qvx::TQVXSearchFileGrep& Search, const std::string& Path, const NamedFileEvents& Events);
void SearchStandardInput(qvx::TQVXSearchFileGrep& Search, const NamedFileEvents& Events);

}  // namespace qvxgrep
