// The readable text form of a stored form, and the converters between it
// and the binary form of ComponentStreaming.h.
//
//   object Grep: TQVXSearchFileGrep
//     Dirs = '/home/ann/notes'
//     Attributes = [fmReadOnly, fmHidden]
//     ThreadPriority = tpLower
//     SearchOptions.MatchCase = True
//     SearchString = 'cat AND dog''s'
//   end
//
// One "object Name: TClass" line opens a component ("object TClass" when it
// has no name), one line per property follows, then its children, each an
// object block of its own, and "end" closes it; nesting is shown by two
// spaces per level. Values: integers in decimal; floats in decimal with a
// point or an exponent, in the fewest digits that give back the same 80-bit
// value; identifiers, False and True as they are; sets as the members'
// names in brackets; strings between apostrophes, an apostrophe doubled,
// valid UTF-8 as it stands ('größe'), every other byte that is no printable
// ASCII (an invalid byte, a control character) as #n outside the apostrophes
// ('one'#10'two', 'caf'#233), and a string longer than a line continued on
// the next one after a "+". A text form reads a string's bytes as they are,
// so one that writes the bytes from 128 up as #n (as older ones do) reads
// the same.
//
// Converting the binary form to text and back gives the same bytes for
// every form TWriter writes (the smallest integer and string forms); a value
// the text cannot carry (a non-finite float, a name that is no identifier,
// a value kind that forms of this library never hold) is an EReadError, not
// a text that reads back differently. Either converter leaves its output
// untouched when it fails.
#pragma once

#include <string>

#include <qvx/platform/Exceptions.h>

namespace qvx {

class TComponent;
class TStream;

// A text form that does not parse: the message names the line.
class EParserError : public EReadError {
  using EReadError::EReadError;
};

// Input from its position to the end; the result is written at Output's
// position.
void ObjectBinaryToText(TStream& Input, TStream& Output);
void ObjectTextToBinary(TStream& Input, TStream& Output);

std::string FormBinaryToText(const std::string& Binary);
std::string FormTextToBinary(const std::string& Text);

// A component written as a text form, and read back from one
// (TReader::ReadComponent, with the same Instance rules). A read error of
// the component names the line of the text instead of an offset.
std::string ComponentToFormText(TComponent* Instance);
TComponent* ComponentFromFormText(const std::string& Text, TComponent* Instance);

}  // namespace qvx
