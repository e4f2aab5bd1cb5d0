// The text a file is indexed as: the text its search reads from it, so
// that the index's trigrams are those of what the engine searches. The one
// place the index turns a file's bytes into text (FileIndex.cpp reads the
// file whole and hands its bytes here).
//
// A search with the default encoding reads a file with a byte-order mark
// of UTF-16 as the UTF-8 text it decodes to, and any other file as its
// bytes (after a UTF-8 mark, which the bytes with the mark bound as well:
// their trigrams are a superset). Until this is routed through the
// search's own decoder, a UTF-16 file is not indexed as something the
// search does not read: it is kept in the index as a candidate of every
// search (TrigramQuery.h), always scanned, never ruled out.
#pragma once

#include <string>
#include <string_view>

namespace qvx {

// The text of a file whose content is Bytes, in Text (which may point into
// Bytes or into Decoded); false when the index cannot read it as the
// search does.
bool QVXKTIndexText(std::string_view Bytes, std::string& Decoded, std::string_view& Text);

}  // namespace qvx
