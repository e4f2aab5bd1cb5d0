// The plain forms of the file search's walk and content test, which the
// production forms must agree with event for event (tests run both over
// generated trees and compare).
//
// - The walk, written on FindFirst / FindNext: one enumeration per mask and
//   one more for the subdirectories, every entry examined afresh, listing
//   errors reported as the production walk reports them.
// - The content test: on every call ParseTemplate(Expression) (a file fails
//   when it does not compile), a TFileStream, SearchTemplateInStream (which
//   compiles the refine's Template again). Only a regular file is opened.
//   With SkipBinary the stream's first block is read and looked at first.
// - What the walk passes over: decided entry by entry on what FindFirst
//   found, by the same rules (FileFilters.h); under IgnoreFiles each
//   directory's ignore scope is entered with the directory's whole listing.
//
// TReferenceWalkMethod hands both to a TQVXSearchFileGrep (SetWalkMethod).
// It is slower than the production forms, and a component destroyed from a
// message serviced inside its content test is not safe.
#pragma once

#include <string>

#include <qvx/filesearch/DirectoryWalk.h>
#include <qvx/filesearch/FileSearchError.h>

namespace qvx {

void QVXKTWalkDirectoryReference(const std::string& Dir, const TQVXKTWalkSettings& Settings, TQVXKTWalkSink& Sink,
                                 TQVXKTFileRecord& Rec);

// Answers whether Path passes; Error receives the reason when the file
// could not be opened, read or searched (and is cleared otherwise).
bool QVXKTContentTestReference(TQVXRefine& Refine, const std::string& Expression, const std::string& Path,
                               bool SkipBinary, TQVXKTFileError& Error);

class TReferenceWalkMethod : public TQVXKTWalkMethod {
public:
  void Walk(const std::string& Dir, const TQVXKTWalkSettings& Settings, TQVXKTWalkSink& Sink,
            TQVXKTFileRecord& Rec) override {
    QVXKTWalkDirectoryReference(Dir, Settings, Sink, Rec);
  }
  bool ContentTest(TQVXRefine& Refine, const std::string& Expression, const std::string& Path, bool SkipBinary,
                   TQVXKTFileError& Error) override {
    return QVXKTContentTestReference(Refine, Expression, Path, SkipBinary, Error);
  }
};

}  // namespace qvx
