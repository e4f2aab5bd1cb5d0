/*
 * Starts from one bit chosen by the file type, then adds read-only from the mode and hidden from
 * the name, independently.
 */
#include <qvx/platform/FileAttributes.h>

#include <sys/stat.h>

namespace qvx {

uint16_t FileAttributesOf(const std::string& Name, mode_t Mode) {
  uint16_t Attr = 0;
  if (S_ISDIR(Mode))
    Attr |= faDirectory;
  else if (S_ISREG(Mode))
    Attr |= faArchive;
  else
    Attr |= faSysFile;
  if ((Mode & S_IWUSR) == 0) Attr |= faReadOnly;
  if (!Name.empty() && Name[0] == '.' && Name != "." && Name != "..") Attr |= faHidden;
  return Attr;
}

}  // namespace qvx
