/*
 * Takes large blocks from DPDK's allocator and keeps a table of them for a CLI listing.
 * huge_page_calloc and huge_page_malloc both pass through allocate_or_exit, which does not return
 * on failure, and then announce, which records and prints the block. huge_page_store_entry puts
 * memory from elsewhere into the same table, and huge_page_free takes a block out of it before
 * releasing the memory.
 */
#include "npu/huge_pages.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/log.h"
#include "host/cli.h"
#include "host/memory.h"

namespace fwd {

namespace {

// The name is a copy, so the caller's string may go; the memory is not owned, and erasing an entry
// frees nothing.
struct huge_page_entry_st {
    std::string name;
    size_t size;
    unsigned align;
    int socket;
    const void* mem_ptr;
};

// No lock guards the table, so changes must not overlap with each other or with a listing.
std::vector<huge_page_entry_st> huge_page_table;  // sorted by address

constexpr size_t max_name_length = 79;
constexpr size_t max_tries = 5;

uintptr_t gigabyte_page(const void* block, size_t offset = 0) {
    return (reinterpret_cast<uintptr_t>(block) + offset) >> 30;
}

// Compares the pages of the first and last byte, so size must not be 0. A block at 0x3ff00000 of
// 0x100000 bytes ends at 0x3fffffff and stays in page 0; one byte more reaches page 1.
bool crosses_page(const void* block, size_t size) {
    return gigabyte_page(block) != gigabyte_page(block, size - 1);
}

void* allocate_or_exit(std::string_view name, std::string_view call, size_t size, unsigned align,
                       int socket) {
    if (void* const block = dpdk_allocate(size, align, socket)) return block;
    log_error("ERROR: Failed to {} {} {} bytes\n", name, call, size);
    fmt::print("ERROR: Failed to {} {} {} bytes\n", name, call, size);
    // _Exit does not flush stdio, so the message could be lost without this.
    std::fflush(stdout);
    dpdk_remove_files();  // or the pages that it had stay taken
    std::_Exit(1);        // other threads may be running, so nothing is torn down
}

bytes_span announce(std::string_view name, std::string_view verb, void* block, size_t size, unsigned align,
                    int socket) {
    u8* const start = static_cast<u8*>(block);
    huge_page_store_entry(name, size, align, socket, block);
    fmt::print("Huge page {} {} of size {} ({:#x}) from {} to {} on socket {}\n", name, verb, size, size,
               block, static_cast<void*>(start + size), socket);
    return {start, size};
}

maybe_error show_huge_pages(unformat_input_t& in, cli_output& out) {
    if (const auto error = in.expect_end()) return error;
    const uintptr_t first_page = dpdk_memory_start() >> 30;
    // Pages are numbered from the one where DPDK's memory starts; if that is page 0, the column
    // shows 0 throughout.
    const auto page = [&](const huge_page_entry_st& entry, size_t offset) {
        return first_page ? u32(gigabyte_page(entry.mem_ptr, offset) - first_page) : 0;
    };
    size_t total = 0;
    out.line("{:24} {:>12} {:>8} {:>15} {:>8} {:>8}", "Name", "Size", "Align", "Address", "Socket", "Pages");
    for (const huge_page_entry_st& entry : huge_page_table) {
        out.line("{:24} {:12} {:8} {:>15} {:8}    {} - {}", entry.name, entry.size, entry.align,
                 entry.mem_ptr, entry.socket, page(entry, 0), page(entry, entry.size - 1));
        total += entry.size;
    }
    if (total) out.line("{:24} {:12}", "TOTAL", total);
    return {};
}

const cli_command show_huge_pages_command{
    "show dpa memory huge-pages", "show dpa memory huge-pages   show allocated huge page memory entries",
    show_huge_pages};

}  // namespace

bytes_span huge_page_calloc(std::string_view name, size_t num, size_t size, unsigned align, int socket) {
    void* const block = allocate_or_exit(name, "calloc", num * size, align, socket);
    return announce(name, "callocated", block, num * size, align, socket);
}

bytes_span huge_page_malloc(std::string_view name, size_t size, unsigned align, int socket, bool samepage) {
    // A block that crosses is held on to, so that the next try cannot be given the same one.
    std::vector<void*> held;
    void* block = allocate_or_exit(name, "malloc", size, align, socket);
    // The first block counts as a try, so at most four more follow. A block larger than 1 GiB
    // crosses wherever it lies and uses them all up.
    while (samepage && crosses_page(block, size) && held.size() + 1 < max_tries) {
        void* const other = dpdk_allocate(size, align, socket);
        // A failed retry is not fatal: the crossing block in hand is still usable.
        if (!other) break;
        // The new block becomes the candidate and the old one is held, so the block that is
        // returned is never among those freed below.
        held.push_back(std::exchange(block, other));
    }
    std::ranges::for_each(held, dpdk_free);
    if (samepage && crosses_page(block, size))
        log_info("Unable to prevent hugepage crossing with allocation of {} at {}\n", name, block);
    return announce(name, "allocated", block, size, align, socket);
}

void huge_page_store_entry(std::string_view name, size_t size, unsigned align, int socket,
                           const void* mem_ptr) {
    // Inserting at the lower bound keeps the address order that the search itself relies on.
    huge_page_table.insert(
        std::ranges::lower_bound(huge_page_table, mem_ptr, {}, &huge_page_entry_st::mem_ptr),
        {std::string(name.substr(0, max_name_length)), size, align, socket, mem_ptr});
}

void huge_page_free(void* mem_ptr) {
    if (!mem_ptr) return;
    // Drops every entry with this address. The address goes to dpdk_free even if none matched, so
    // it must come from that allocator.
    std::erase_if(huge_page_table, [&](const auto& entry) { return entry.mem_ptr == mem_ptr; });
    dpdk_free(mem_ptr);
}

}  // namespace fwd
