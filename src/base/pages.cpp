/*
 * Maps one huge page too many and trims both ends to get an aligned block; unmapping works out the
 * rounded length again from the span's size, so it needs the span just as it was returned.
 */
#include "base/pages.h"

#include <sys/mman.h>

namespace fwd {

namespace {

constexpr size_t huge_page_bytes = 2 << 20;

constexpr size_t whole_huge_pages(size_t size) { return (size + huge_page_bytes - 1) & -huge_page_bytes; }

}  // namespace

bytes_span map_pages(size_t size) {
    // Ask for one huge page more, and give back what lies outside the aligned block.
    const size_t length = whole_huge_pages(size);
    void* const mapping = mmap(nullptr, length + huge_page_bytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) return {};

    // Bytes up to the next boundary: a mapping at 3 MiB gives 1 MiB here and leaves 1 MiB to trim
    // at the end.
    const size_t before = -reinterpret_cast<uintptr_t>(mapping) % huge_page_bytes;
    u8* const block = static_cast<u8*>(mapping) + before;
    if (before) munmap(mapping, before);
    munmap(block + length, huge_page_bytes - before);
    madvise(block, length, MADV_HUGEPAGE);
    return {block, size};
}

void unmap_pages(bytes_span block) {
    if (!block.empty()) munmap(block.data(), whole_huge_pages(block.size()));
}

}  // namespace fwd
