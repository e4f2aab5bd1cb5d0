// The scanner and parser runtime as one unit: the code segment and its
// values, the character streams, the scanner engine and the parser engine.
// Generated scanners and parsers (the search-expression language in
// qvx/language/ is one pair) include this and nothing else of the runtime.
#pragma once

#include <qvx/runtime/CodeValue.h>
#include <qvx/runtime/Segment.h>
#include <qvx/runtime/YLex.h>
#include <qvx/runtime/YParser.h>
#include <qvx/runtime/YStream.h>
