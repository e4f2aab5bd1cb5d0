// A stream over input that comes through a descriptor (standard input, a
// pipe, a process substitution), in a form a search can read as often as
// it needs: the search reads its text once for every term, so the stream
// must be one that can be read again, and it must not have to fit in
// memory.
//
// A regular file read from its start is searched where it lies; anything
// else is first copied into a file that has no name, so that nothing is
// left behind however the program ends. A copy that cannot be made in full
// is an error, never a shorter text searched.
#pragma once

#include <memory>
#include <cstdint>
#include <string>
#include <string_view>

#include <qvx/platform/Stream.h>

namespace qvx {

// Whether standard input (Fd) is worth searching when nothing else is
// named, as rg decides: when it is a regular file, a pipe or a socket. A
// terminal, /dev/null, another device or a closed descriptor is not.
bool QVXKTInputWorthSearching(int Fd);

// A stream over what is left to read from Fd, named What in messages: a
// regular file read from its start is searched where it lies, and its
// offset is moved to its end, as if it had been read; anything else (a
// pipe, a terminal, a file read part-way or one that reports no size, as
// /proc files do) is first copied by QVXKTCopyInput into
// QVXKTTemporaryFolder(). Fd stays the caller's. Raises EInOutError with
// the system's reason.
// Head: bytes already read from Fd, which come first (the input is then
// copied, whatever it is).
std::unique_ptr<TStream> QVXKTOpenInput(int Fd, const std::string& What, std::string_view Head = {});

// Copies the rest of Fd into a file in Folder that has no name (O_TMPFILE,
// or with Anonymous false, or where the file system cannot make one, a file
// unlinked as soon as it is made) and answers a stream over the copy.
// Raises EInOutError, with the system's reason, when Fd cannot be read or
// the copy cannot be written in full (a full disk, a file size limit).
// The messages are serviced (Application().ProcessMessages) between reads
// and every 100 ms while the input is idle: what the calling thread's pump
// hook raises (a search cancelled) ends the copy.
std::unique_ptr<TStream> QVXKTCopyInput(int Fd, const std::string& What, const std::string& Folder,
                                        bool Anonymous = true, std::string_view Head = {});

// One read of what Fd gives, for a reader that takes input as it comes:
// waits at most 100 ms for it, servicing the messages (as the copy does),
// and answers the bytes read into Buffer (at most Size), 0 at the end of
// the input, -1 when nothing came meanwhile. Raises EInOutError with the
// system's reason.
int64_t QVXKTReadInput(int Fd, char* Buffer, int64_t Size, const std::string& What);

// A file with no name in QVXKTTemporaryFolder(), open for reading and
// writing, for what is too much to hold in memory (What names it in
// messages); and bytes appended to one. Both raise EInOutError with the
// system's reason, the latter for a write not made in full.
int QVXKTOpenTemporaryFile(const std::string& What);
void QVXKTAppendToTemporary(int Fd, const char* Bytes, size_t Size, const std::string& What);

// $TMPDIR when it is set, else /tmp.
std::string QVXKTTemporaryFolder();

}  // namespace qvx
