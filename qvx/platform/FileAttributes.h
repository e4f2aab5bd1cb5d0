// The DOS attribute bits of a directory entry, and how a POSIX entry earns
// them.
//
// POSIX knows none of these bits, so they are derived from what an entry is
// and from its name:
//
//   faReadOnly  0x01  the owner may not write it (the owner's write bit is
//                     clear); the owner bit rather than access(2), so that the
//                     answer does not depend on who runs the search
//   faHidden    0x02  the name begins with "." (but "." and ".." are not
//                     hidden: they stand for the directory and its parent)
//   faSysFile   0x04  neither a regular file nor a directory, nor a link to
//                     one: FIFOs, sockets, devices and dangling links
//   faVolumeID  0x08  never
//   faDirectory 0x10  a directory, or a symbolic link to one
//   faArchive   0x20  a regular file, or a symbolic link to one
//
// A symbolic link is described by its target (a link to a file is examined
// as that file); a dangling link by the link itself.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace qvx {

constexpr uint16_t faReadOnly = 0x01;
constexpr uint16_t faHidden = 0x02;
constexpr uint16_t faSysFile = 0x04;
constexpr uint16_t faVolumeID = 0x08;
constexpr uint16_t faDirectory = 0x10;
constexpr uint16_t faArchive = 0x20;
constexpr uint16_t faAnyFile = 0x3F;

// The attribute bits of an entry named Name whose (followed) mode is Mode.
uint16_t FileAttributesOf(const std::string& Name, mode_t Mode);

}  // namespace qvx
