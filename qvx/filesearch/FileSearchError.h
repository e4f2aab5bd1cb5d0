// What went wrong with one path of a file search, as a value: the path,
// what could not be done, the system's error number where a call failed,
// and the message in words.
//
// A file search never stops for such an error: the file fails the content
// test (or the directory is not walked) and the search goes on. OnFileError
// hands the value to the application, which can tell by Kind what it meets
// (a device or a FIFO that the search does not read, a file it may not
// open, a directory it may not list) without reading the message.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <cstdint>
#include <string>

namespace qvx {

struct TQVXKTIgnoreProblem;

enum class TQVXKTFileErrorKind : uint8_t {
  NotRegularFile,       // a device, FIFO or socket: never opened, by design
  CannotOpen,           // the file exists but could not be opened
  CannotRead,           // reading failed, or the file shrank while it was read
  CannotListDirectory,  // a directory (or a Dirs entry) could not be opened or read to its end
  CannotSearch,         // the evaluation broke (a list too long, memory)
  BadIgnoreFile,        // an ignore file could not be read, or holds a line that is no rule: its other rules apply
};

struct TQVXKTFileError {
  std::string Path;  // the file's full path; a directory's without its trailing "/"
  TQVXKTFileErrorKind Kind = TQVXKTFileErrorKind::CannotOpen;
  int Errno = 0;        // the system's error number; 0 where no system call failed
  std::string Reason;   // the cause alone: the system's text for Errno, or the search's own words
  std::string Message;  // the whole sentence: 'Cannot open file "PATH". REASON', and so on by Kind

  // True when this holds an error (a default value holds none).
  bool Failed() const { return !Message.empty(); }
  void Clear() { *this = TQVXKTFileError(); }
};

// The error of Kind at Path for the system's error number Errno (not 0).
TQVXKTFileError QVXKTFileError(TQVXKTFileErrorKind Kind, const std::string& Path, int Errno);
// The error of Kind at Path for a cause in words, no system call behind it.
TQVXKTFileError QVXKTFileError(TQVXKTFileErrorKind Kind, const std::string& Path, const std::string& Reason);
// The BadIgnoreFile error of an ignore file's problem (IgnoreRules.h): the
// file's path, the system's error number where reading it failed, and a
// reason that names the line where one holds no rule ("line 3: ...").
TQVXKTFileError QVXKTFileError(const TQVXKTIgnoreProblem& Problem);

}  // namespace qvx
