// qvxgrep --save and --load: a search kept in a file as the text form of
// the TQVXSearchFileGrep that holds it (qvx/platform/FormText.h).
//
//   object Search: TQVXSearchFileGrep
//     Dirs = '/home/ann/notes;/home/ann/mail'
//     FileMasks = '*.txt'
//     ThreadedSearch = False
//     SearchOptions.MatchCase = True
//     SearchString = 'cat NEAR dog'
//   end
//
// --save FILE writes the component as the command line configures it
// (ConfigureSearch with every option) and then searches as usual; with
// --builder it writes what the builder confirmed. A search that would not
// start (an expression that does not compile, an empty directory name) is
// not written; one of a directory that is not there is, since the search
// runs all the same, says so and may find the directory when it is loaded
// again. Directories are kept as absolute paths, so that the search finds
// the same places wherever it is loaded (the run that saves prints them as
// given); standard input (-) cannot be kept, and is refused.
//
// --load FILE reads such a file into a new component, lets the options
// given on the command line go over it (ConfigureSearch with OnlyGiven), and
// runs it; every operand is then a PATH, and PATHs given replace the stored
// directories, -e EXPR the stored expression, a flag's --no- form (or the
// other of a pair: -i, --recurse) a stored flag. A file written before
// directories were made absolute loads as it is, its relative directories
// taken from where it is loaded. --load and --save together update a saved
// search.
//
// What is refused, with a message and status 2: a file that cannot be read
// or is not a stored TQVXSearchFileGrep (the reader's message names the
// property or the offset), a stored SearchString that does not compile
// (the component would keep no expression and search names only), a bound
// with milliseconds for --save (a stored bound keeps whole seconds), and
// either option in a text mode.
//
// A search saved before a hyphen between letters became part of the word
// (read-only was read AND NOT only) loads with a warning on standard error
// naming such words, unless -e replaces its expression: it runs with the
// reading of today, which may not be what was saved. --save writes such
// words as phrases ("read-only"), which read alike before and now.
//
// Output options (--fields, --json, --progress) shape one run's output and
// are not part of a saved search.
#pragma once

#include <string>

#include <qvx/filesearch/FileGrep.h>

#include "FileSearch.h"
#include "Options.h"

namespace qvxgrep {

// A saved search larger than this is refused before it is read.
constexpr long MaxSavedSearchBytes = 1 << 20;

// Raise std::runtime_error with a message for standard error (without the
// program name) that begins with the file's name.
void LoadSearch(const std::string& Path, qvx::TQVXSearchFileGrep& Search);
void SaveSearch(qvx::TQVXSearchFileGrep& Search, const std::string& Path);

// The warning (without the program name) for a search loaded from Path whose
// stored expression holds words joined by hyphens, which read otherwise
// before; empty when there are none.
std::string HyphenWarning(const std::string& Path, const qvx::TQVXSearchFileGrep& Search);
// The same for a stored expression holding a phrase in which a backslash
// escapes something, where before it stood for itself. A file does not say
// when it was written, so a search saved with such an escape now warns too.
std::string EscapeWarning(const std::string& Path, const qvx::TQVXSearchFileGrep& Search);

// The file mode with --save or --load; answers the exit status. Raises, as
// above, for what it refuses.
int RunSavedSearch(const GrepOptions& O, const OutputStreams& Streams, const BuilderStep& OpenBuilder = {});

}  // namespace qvxgrep
