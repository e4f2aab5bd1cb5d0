// The whole core API of qvxsearch in one include: every public header of the
// platform stand-ins, the code segment, the components, the expression
// compiler, the search engine, the file search, the line search and the index, folder by folder in layer
// order. These and this header are what is installed of qvx::search (the
// install test checks that); the Qt builder has its own, <qvx/builder.h>.
#pragma once

// platform
#include <qvx/platform/Application.h>
#include <qvx/platform/AtomicFile.h>
#include <qvx/platform/CaseFold.h>
#include <qvx/platform/Component.h>
#include <qvx/platform/ComponentStreaming.h>
#include <qvx/platform/DateTime.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/DirectoryEnumeration.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Extended.h>
#include <qvx/platform/FileAttributes.h>
#include <qvx/platform/FileStream.h>
#include <qvx/platform/FileTime.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/FormText.h>
#include <qvx/platform/AvailableCores.h>
#include <qvx/platform/HugePages.h>
#include <qvx/platform/HookSlot.h>
#include <qvx/platform/InputCopy.h>
#include <qvx/platform/LongPath.h>
#include <qvx/platform/MessageDialog.h>
#include <qvx/platform/Object.h>
#include <qvx/platform/ParentForm.h>
#include <qvx/platform/Persistent.h>
#include <qvx/platform/ReusedBuffer.h>
#include <qvx/platform/PublishedProperty.h>
#include <qvx/platform/ResourceString.h>
#include <qvx/platform/Set.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/StreamRange.h>
#include <qvx/platform/Strings.h>
#include <qvx/platform/TextEncoding.h>
#include <qvx/platform/TextModel.h>
#include <qvx/platform/Thread.h>
#include <qvx/platform/TickCount.h>
#include <qvx/platform/UpperCase.h>
#include <qvx/platform/Utf8.h>
#include <qvx/platform/WordChar.h>

// runtime
#include <qvx/runtime/CodeFold.h>
#include <qvx/runtime/CodeValue.h>
#include <qvx/runtime/QVXYParser.h>
#include <qvx/runtime/Segment.h>
#include <qvx/runtime/YLex.h>
#include <qvx/runtime/YParser.h>
#include <qvx/runtime/YStream.h>

// components
#include <qvx/components/QVXSearchBase.h>
#include <qvx/components/Qvxsearchconsts.h>
#include <qvx/components/SearchBaseProperties.h>

// language
#include <qvx/language/CountedTerms.h>
#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/ExpressionTokens.h>
#include <qvx/language/PresenceAnswer.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/QVXREFINEParser.h>
#include <qvx/language/QVXREFINETokens.h>
#include <qvx/language/SomeLineExpression.h>
#include <qvx/language/SyntaxErrorPlace.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/language/WrittenTerms.h>

// engine
#include <qvx/engine/LineVerdicts.h>
#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/engine/RegexTerm.h>
#include <qvx/engine/TermCursor.h>
#include <qvx/engine/WildcardTokens.h>

// filesearch
#include <qvx/filesearch/ContentKey.h>
#include <qvx/filesearch/ContentPrefilter.h>
#include <qvx/filesearch/DateBound.h>
#include <qvx/filesearch/DateBoundTable.h>
#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/filesearch/FileGrep.h>
#include <qvx/filesearch/FileSearchError.h>
#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/filesearch/FileTypes.h>
#include <qvx/filesearch/IgnoreRules.h>
#include <qvx/filesearch/IgnoreScope.h>
#include <qvx/filesearch/MaskGlob.h>
#include <qvx/filesearch/PassedContent.h>
#include <qvx/filesearch/PathGlob.h>
#include <qvx/filesearch/QVXSearchFileGrep.h>
#include <qvx/filesearch/WalkReach.h>

// lines
#include <qvx/lines/FoundFileWork.h>
#include <qvx/lines/LineHits.h>
#include <qvx/lines/LineQuery.h>
#include <qvx/lines/LineScan.h>
#include <qvx/lines/LineSink.h>
#include <qvx/lines/MatchingLines.h>

// index
#include <qvx/index/FileIndex.h>
#include <qvx/index/IndexError.h>
