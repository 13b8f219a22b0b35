// The prefix tree: a multibit trie with a stride of one key byte. All trees share one pool of pages.
//
// A node holds its prefixes expanded over its 256 entries, so a lookup (lookup.h) reads one 8-byte entry
// for each key byte. Leaves are never copied down into children: a lookup carries the best so far.
//
// One thread updates, and any number look up meanwhile without locks. For their sake an entry changes by
// one store, a node is complete before it is linked, and a freed page is the last to be used again.
//
// A key is key_size / 8 bytes in network order. Its bits count from 1, at the top of byte 0.
#pragma once

#include <bit>

#include "base/types.h"
#include "lookup/oor.h"

namespace fwd {

using mtrie_leaf_index_st = u32;  // 0: no leaf
using mtrie_node_index_st = u32;  // 0: no node; page 0 is all zero, so it reads as a node without contents

inline constexpr unsigned mtrie_max_key_bytes = 32;

enum mtrie_return_code {
    MTRIE_SUCCESS,
    MTRIE_NO_MATCH,
    MTRIE_NO_CONTROL,
    MTRIE_NODE_INVALID,
    MTRIE_CONTROL_INVALID,
    MTRIE_POOL_INVALID,
    MTRIE_NO_MEMORY,
    MTRIE_LEAF_INDEX_INVALID,
    MTRIE_LEAF_PRESENT_ON_INSERT,
    MTRIE_LEAF_NOT_PRESENT_ON_DELETE,
    MTRIE_INSANE_PREFIX,
    MTRIE_LOOKUP_CONTINUE,
};

struct mtrie_lookup_entry_st {
    mtrie_leaf_index_st leaf_index;  // of the node's longest prefix that covers this entry
    u32 exact_match : 1;             // that prefix takes all 8 bits of the node's byte
    u32 skip_node_size : 5;          // key bytes between this node and the child, zero in every key below
    u32 unused : 2;
    mtrie_node_index_st next_node : 24;
};

// Where an entry's word holds the fields that a walk tests together.
inline constexpr unsigned mtrie_entry_next_node_shift = 40;
inline constexpr u64 mtrie_entry_skip_mask = u64{0x1f} << 33;

// An entry where it lies in a node: read and written only as a whole.
class mtrie_entry_cell {
public:
    FWD_INLINE mtrie_lookup_entry_st load() const {
        return std::bit_cast<mtrie_lookup_entry_st>(load_word());
    }
    FWD_INLINE u64 load_word() const { return __atomic_load_n(&raw_, __ATOMIC_ACQUIRE); }
    void store(mtrie_lookup_entry_st entry) {
        __atomic_store_n(&raw_, std::bit_cast<u64>(entry), __ATOMIC_RELEASE);
    }

private:
    u64 raw_;
};

struct mtrie_node_st {
    mtrie_entry_cell lookup_entry[256];
    u32 num_leafs : 9;
    u32 num_next_node : 9;
    u32 key_start_bit : 8;
    u32 unused : 6;
    u32 parent_key_val : 8;  // the parent's entry that points here
    mtrie_node_index_st parent_node : 24;
    mtrie_leaf_index_st btree_node[254];  // the prefixes of 1 to 7 bits, by length and then by value

    unsigned byte() const { return key_start_bit / 8; }  // the key byte that the node examines

    // These name a prefix by the node's key byte and by how many of its bits count.
    static constexpr unsigned slot(u8 key_val, unsigned bits) {
        return (1u << bits) - 2 + (key_val >> (8 - bits));
    }
    mtrie_leaf_index_st held_leaf(u8 key_val, unsigned bits) const {
        if (bits < 8) return btree_node[slot(key_val, bits)];
        const auto entry = lookup_entry[key_val].load();
        return entry.exact_match ? entry.leaf_index : 0;
    }
};
static_assert(sizeof(mtrie_node_st) == 3072);

struct mtrie_control_stats_st {
    u32 total_node_allocated;
    u32 leaf_inserts;
    u32 leaf_deletes;
    u32 leaf_replaces;
    u32 num_skip_nodes[mtrie_max_key_bytes];  // links ever made, by the bytes they skip

    u32 prefixes() const { return leaf_inserts - leaf_deletes; }
};

struct mtrie_mem_pool_st;

// One tree.
struct mtrie_control_st {
    mtrie_node_st* root;  // the pool's dummy_node while the tree is empty
    mtrie_mem_pool_st* mem_pool;
    mtrie_control_stats_st* stats;  // null before the first insert
    mtrie_leaf_index_st default_leaf;
    u16 key_size;  // in bits
    u8 allow_skip_nodes;
    u8 spare;

    bool empty() const;
};
static_assert(sizeof(mtrie_control_st) == 32);

// The free pages, the most recently freed on top. The top `reserve` of them wait: a page is handed out
// again only once as many pages were freed after it, since a lookup may still be reading it. Below them,
// the page freed last is taken first, so that churn keeps reusing the same pages and touches no new
// memory: a ring that reused every page last walked through the whole pool.
struct mtrie_page_queue {
    static constexpr u32 max_pages = 350'000;
    static constexpr u32 reserve = 64;

    u32 spare[2];  // keeps the pool's header at its size
    u32 count;     // pages in use
    u32 total_pages;
    mtrie_node_index_st free_mem_pages[max_pages];  // total_pages - count of them

    u32 available() const { return total_pages - reserve - count; }
};

// The head of the pool's block; the pages follow it.
struct mtrie_mem_pool_st {
    static constexpr u32 max_controls = 131'072;

    u32 total_pool_size;
    u32 num_mtrie_controls;
    mtrie_control_st mtrie_control[max_controls];
    mtrie_node_st dummy_node;
    mtrie_page_queue mem_page_queue;

    FWD_INLINE mtrie_node_st& mem_page(mtrie_node_index_st index) {
        return reinterpret_cast<mtrie_node_st*>(this + 1)[index];
    }
    mtrie_node_index_st index_of(const mtrie_node_st& node) { return &node - &mem_page(0); }

    mtrie_node_st& take_page();  // zeroed; one must be available
    void give_back(const mtrie_node_st& page);
};
static_assert(sizeof(mtrie_mem_pool_st) == 5'597'400);

inline bool mtrie_control_st::empty() const { return root == &mem_pool->dummy_node; }

// Lays a pool over the block. Null if the block is not 8-byte aligned, or has room for fewer pages than the
// reserve or for more than the ring can hold.
mtrie_mem_pool_st* mtrie_init_mem_pool(bytes_span block);
// Creates the pool's next tree, for keys of up to mtrie_max_key_bytes. Null when no control is left.
mtrie_control_st* mtrie_init(mtrie_mem_pool_st& pool, bool allow_skip_nodes, u16 key_size);
// The state of the pool's pages, judged after an insert or after a remove.
hvy_prm_oor_status_e mtrie_pool_oor_status(const mtrie_mem_pool_st& pool, bool insert);

// Inserting a prefix that is held replaces its leaf.
mtrie_return_code mtrie_insert_prefix(mtrie_control_st& mtrie, const u8* key, u16 prefix_len,
                                      mtrie_leaf_index_st leaf);
mtrie_return_code mtrie_delete_prefix(mtrie_control_st& mtrie, const u8* key, u16 prefix_len);
mtrie_return_code mtrie_del_all(mtrie_control_st& mtrie);

// A prefix is sane when it fits the key and no key bit after it is set.
bool mtrie_prefix_is_sane(u16 key_size, const u8* key, u16 prefix_len);
void mtrie_prefix_sanitize(u16 key_size, u8* key, u16 prefix_len);

}  // namespace fwd
