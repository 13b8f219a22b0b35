// Memory for large tables.
#pragma once

#include <cstddef>

#include "base/types.h"
#include "host/error.h"

namespace fwd {

// Zeroed memory, or null. With huge pages it comes from DPDK's heap on that CPU socket. With
// "no-huge" it is a private mapping that costs nothing until it is touched and that the kernel may
// back with transparent huge pages; DPDK's own heap is then small. From the init functions on.
void* dpdk_allocate(std::size_t size, std::size_t align, int socket);
void dpdk_free(void* memory);

// Starts DPDK now, unless it runs already, for a section that needs its memory.
maybe_error dpdk_start();

// Takes away DPDK's files of this host, its runtime folder and huge page files, for a host that ends
// without its exit handlers: the pages are the kernel's again once the process has gone. What is mapped
// stays usable until then.
void dpdk_remove_files();

// The lowest address of DPDK's memory; 0 before it has started.
std::uintptr_t dpdk_memory_start();

// While on, the C heap scribbles over what is allocated and what is freed, so that a stale or
// uninitialised read shows at once.
void heap_set_validation(bool on);

// Walks the C heap's free lists and DPDK's heap; damage ends the process.
void heap_validate();

}  // namespace fwd
