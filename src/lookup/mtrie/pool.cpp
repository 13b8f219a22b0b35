/*
 * Keeps the free pages in one array used as a stack: give_back pushes on top, while take_page
 * takes the entry just below the waiting ones. Both find their slot from total_pages - count, so
 * array and count must change together. mtrie_init_mem_pool has to run first, since it fills the
 * array and clears the controls that mtrie_init then deals out in order.
 */
#include <cstring>
#include <numeric>

#include "lookup/mtrie/mtrie.h"

namespace fwd {

mtrie_node_st& mtrie_mem_pool_st::take_page() {
    auto& pages = mem_page_queue;
    mtrie_node_index_st* const waiting =
        pages.free_mem_pages + (pages.total_pages - pages.count - pages.reserve);
    mtrie_node_st& page = mem_page(waiting[-1]);
    // Closes the gap that the taken entry leaves. With 100 pages and 1 in use, slots 0 to 98 are
    // filled and waiting starts at slot 35: slot 34 is taken, and 35 to 98 move down by one.
    std::memmove(waiting - 1, waiting, pages.reserve * sizeof *waiting);
    pages.count++;
    return page = {};
}

void mtrie_mem_pool_st::give_back(const mtrie_node_st& page) {
    auto& pages = mem_page_queue;
    // The page keeps its contents for lookups still in it; take_page clears it later.
    pages.free_mem_pages[pages.total_pages - pages.count] = index_of(page);
    pages.count--;
}

mtrie_mem_pool_st* mtrie_init_mem_pool(bytes_span block) {
    if (block.size() < sizeof(mtrie_mem_pool_st)) return nullptr;
    if (reinterpret_cast<uintptr_t>(block.data()) % alignof(mtrie_mem_pool_st) != 0) return nullptr;
    const size_t pages = (block.size() - sizeof(mtrie_mem_pool_st)) / sizeof(mtrie_node_st);
    if (pages < mtrie_page_queue::reserve || pages > mtrie_page_queue::max_pages) return nullptr;

    // The pages after page 0 can stay dirty, because take_page zeroes each one it hands out.
    std::memset(block.data(), 0, sizeof(mtrie_mem_pool_st) + sizeof(mtrie_node_st));
    auto* pool = reinterpret_cast<mtrie_mem_pool_st*>(block.data());
    pool->dummy_node.key_start_bit = 1;
    // Handed out in order from page 0, the zero page, which is in use for ever.
    auto& free = pool->mem_page_queue;
    free.total_pages = pages;
    const size_t below = pages - mtrie_page_queue::reserve;
    // With 100 pages, slots 35 down to 0 get pages 0 to 35, and the waiting slots 36 to 99 get
    // pages 36 to 99.
    std::iota(std::reverse_iterator(free.free_mem_pages + below), std::reverse_iterator(free.free_mem_pages),
              0);
    std::iota(free.free_mem_pages + below, free.free_mem_pages + pages, below);
    if (free.available() > 0) pool->take_page();
    return pool;
}

mtrie_control_st* mtrie_init(mtrie_mem_pool_st& pool, bool allow_skip_nodes, u16 key_size) {
    if (pool.num_mtrie_controls == mtrie_mem_pool_st::max_controls) return nullptr;
    mtrie_control_st& mtrie = pool.mtrie_control[pool.num_mtrie_controls++];
    mtrie = {.root = &pool.dummy_node,
             .mem_pool = &pool,
             .key_size = key_size,
             .allow_skip_nodes = allow_skip_nodes};
    return &mtrie;
}

hvy_prm_oor_status_e mtrie_pool_oor_status(const mtrie_mem_pool_st& pool, bool insert) {
    const auto percent = [&](u32 share) { return pool.mem_page_queue.total_pages * share / 100; };
    // Shares are of all pages, but the number judged leaves out the reserve. For 10,000 pages the
    // pairs are 200 and 800, and 300 and 900.
    const oor_thresholds thresholds{.upward = {percent(2), percent(8)}, .downward = {percent(3), percent(9)}};
    return thresholds.after(insert).status(pool.mem_page_queue.available());
}

}  // namespace fwd
