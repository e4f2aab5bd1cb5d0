// The text form reader as qvxgrep --load uses it: arbitrary text read into
// a TQVXSearchFileGrep.
//
// Input: the text of a saved search.
//
// Promised: ComponentFromFormText reads the text into the component or
// raises EReadError (EParserError for text that does not parse), nothing
// else. A component that read its text writes a text that reads into a new
// component writing the very same text.
#include <cstdint>
#include <string>

#include <qvx/filesearch/QVXSearchFileGrep.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/FormText.h>

#include "FuzzSupport.h"

using namespace qvx;
using qvx::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Input(reinterpret_cast<const char*>(Data), Size);
  TQVXSearchFileGrep Search(nullptr);
  Search.SetInvalidSearchStringDialog(false);
  try {
    ComponentFromFormText(Input, &Search);
  } catch (const EReadError&) {
    return 0;
  } catch (const std::exception& E) {
    qvx::fuzz::Broken(std::string("a text form raised something other than EReadError: ") + E.what());
  }
  const std::string Written = ComponentToFormText(&Search);
  TQVXSearchFileGrep Again(nullptr);
  Again.SetInvalidSearchStringDialog(false);
  try {
    ComponentFromFormText(Written, &Again);
  } catch (const std::exception& E) {
    qvx::fuzz::Broken(std::string("a written text form does not read back: ") + E.what());
  }
  Require(ComponentToFormText(&Again) == Written, "read, write, read and write again gives another text");
  return 0;
}
