// The whole core API of qvxsearch in one include: the platform stand-ins,
// the code segment, the expression compiler, the search engine, the file
// search and the components. The Qt builder has its own, <qvx/builder.h>.
#pragma once

// platform
#include <qvx/platform/Application.h>
#include <qvx/platform/Component.h>
#include <qvx/platform/DateTime.h>
#include <qvx/platform/DirectoryEnumeration.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Extended.h>
#include <qvx/platform/FileAttributes.h>
#include <qvx/platform/FileStream.h>
#include <qvx/platform/FileTime.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/MessageDialog.h>
#include <qvx/platform/Object.h>
#include <qvx/platform/Persistent.h>
#include <qvx/platform/ResourceString.h>
#include <qvx/platform/Set.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Strings.h>
#include <qvx/platform/Thread.h>
#include <qvx/platform/TickCount.h>
#include <qvx/platform/UpperCase.h>

// runtime: the unit header brings in all of its parts
#include <qvx/runtime/QVXYParser.h>

// language
#include <qvx/language/ExpressionCompiler.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/language/QVXREFINEParser.h>
#include <qvx/language/QVXREFINETokens.h>

// engine
#include <qvx/engine/NearJoin.h>
#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/Qvxstrsupp.h>

// file search (the unit header brings in all of its parts)
#include <qvx/filesearch/QVXSearchFileGrep.h>

// components
#include <qvx/components/QVXSearchBase.h>
#include <qvx/components/Qvxsearchconsts.h>
