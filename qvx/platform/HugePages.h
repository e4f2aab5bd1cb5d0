// Asks the system to back a large buffer with huge pages where it can
// (Linux's transparent huge pages, madvise mode): a buffer that a whole
// file is read or decoded into is mostly first touches of fresh memory,
// which cost a fraction page by huge page of what they do page by page.
// Only whole huge pages inside the buffer are advised; a buffer under two
// of them, or a system without them, is left as it is.
#pragma once

#include <cstddef>

namespace qvx {

void QVXKTAdviseHugePages(void* Buffer, size_t Size);

}  // namespace qvx
