// Large zeroed blocks straight from the kernel, for when no huge pages are set aside.
#pragma once

#include "base/types.h"

namespace fwd {

// A private mapping, aligned and advised for transparent huge pages, resident only where it is
// touched. Empty if the kernel refuses.
bytes_span map_pages(size_t size);
void unmap_pages(bytes_span block);

}  // namespace fwd
