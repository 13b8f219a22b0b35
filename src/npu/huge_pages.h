// The plug-in's large allocations, taken at start-up and listed by "show dpa memory huge-pages".
#pragma once

#include <string_view>

#include "base/types.h"

namespace fwd {

// Both give zeroed memory on that CPU socket, or report the failure and end the process. With
// `samepage` the block is kept inside one 1 GiB page if a few tries can manage it.
bytes_span huge_page_calloc(std::string_view name, size_t num, size_t size, unsigned align, int socket);
bytes_span huge_page_malloc(std::string_view name, size_t size, unsigned align, int socket, bool samepage);

// Lists memory that was allocated elsewhere.
void huge_page_store_entry(std::string_view name, size_t size, unsigned align, int socket,
                           const void* mem_ptr);

void huge_page_free(void* mem_ptr);

}  // namespace fwd
