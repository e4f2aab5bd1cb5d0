// The unit QVXSearchFileGrep: the file search.
//
//   FileSearchTypes.h  attribute, result and date-check sets, the file
//                      record, the event types
//   DateBound.h        TQVXKTDateTime, one date bound as six fields
//   FileFilters.h      list splitting, size / attribute / date filters,
//                      the date comparison, the record's file times
//   MaskGlob.h         the glob syntax of masks: {a,b}, [...]
//   PathGlob.h         masks holding "/", matched against the path below
//   FileTypes.h        the table of common file types and their globs
//   ContentKey.h       what one compilation of the content test searches with
//   ContentPrefilter.h what an index tells the content test
//   PassedContent.h    work done with a passing file's bytes at hand
//   DirectoryWalk.h    the walk, plain and production forms
//   WalkReach.h        what the walk examines, judged from a path
//   FileGrep.h         TQVXSearchFileGrep, the component
//
// and, behind them and not installed (internal/):
//
//   ContentTester.h    the content test, plain and production forms
//   WalkAhead.h        the walker and workers of a parallel content test
//   KnownFilesPlan.h   what a search examines of the files a prefilter names
//   KnownFilesRun.h    the workers that test those files ahead of the search
//   SearchThread.h     TQVXSSearchThread, the worker of a threaded search
#pragma once

#include <qvx/filesearch/ContentKey.h>
#include <qvx/filesearch/ContentPrefilter.h>
#include <qvx/filesearch/DateBound.h>
#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/FileFilters.h>
#include <qvx/filesearch/FileGrep.h>
#include <qvx/filesearch/FileSearchTypes.h>
#include <qvx/filesearch/FileTypes.h>
#include <qvx/filesearch/MaskGlob.h>
#include <qvx/filesearch/PathGlob.h>
#include <qvx/filesearch/PassedContent.h>
#include <qvx/filesearch/WalkReach.h>
