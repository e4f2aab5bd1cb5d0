// The text a file is indexed as: the text its search reads from it, so
// that the index's trigrams are those of what the engine searches. The one
// place the index turns a file's bytes into text (FileIndex.cpp reads the
// file whole and hands its bytes here).
//
// A file is indexed as the search reads it with the default encoding
// (platform/TextEncoding.h): one with a byte-order mark of UTF-16 or UTF-8
// as the UTF-8 text it decodes to, any other as its bytes. A search with
// another encoding does not trust the index (FileIndex.h).
#pragma once

#include <string>
#include <string_view>

namespace qvx {

// The text of a file whose content is Bytes, in Text (which may point into
// Bytes or into Decoded); false when the index cannot read it as the
// search does (a file the search would read otherwise is kept as a
// candidate of every search, TrigramQuery.h).
bool QVXKTIndexText(std::string_view Bytes, std::string& Decoded, std::string_view& Text);

}  // namespace qvx
