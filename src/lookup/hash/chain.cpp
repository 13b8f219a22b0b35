#include "lookup/hash/chain.h"

#include "lookup/hash/index_queue.h"

namespace fwd {
namespace {

using bucket = hash_search_bucket_st;
constexpr unsigned third = bucket_slots - 1;  // the slot that a chain address takes

struct slot_contents {
    memaddr_t entry_addr;
    u8 tag;
};

slot_contents slot_of(const bucket& node, unsigned slot) {
    return {node[bucket_f::hash_entry_addr[slot]], node[bucket_f::bucket_hash_value[slot]]};
}

void put(bucket& node, unsigned slot, slot_contents contents) {
    node.set(bucket_f::hash_entry_addr[slot], contents.entry_addr)
        .set(bucket_f::bucket_hash_value[slot], contents.tag);
}

// Makes `slot` the last of the whole chain.
void end_with(bucket& node, unsigned slot, slot_contents contents) {
    put(node, slot, contents);
    node.set(bucket_f::bucket_entry_count, slot + 1).set(bucket_f::bucket_chained, false);
}

void chain(bucket& node, memaddr_t next_addr) {
    node.set(bucket_f::chained_bucket_addr, next_addr);
    node.set(bucket_f::bucket_entry_count, third).set(bucket_f::bucket_chained, true);
}

// The node with its last entry moved into `slot`. A chained node keeps its count, for the next node will
// fill it up again.
bucket without(bucket node, unsigned slot) {
    const unsigned last = node[bucket_f::bucket_entry_count] - 1;
    put(node, slot, slot_of(node, last));
    return node[bucket_f::bucket_chained] ? node : node.set(bucket_f::bucket_entry_count, last);
}

// The end of a chain is not worth a node once it holds a single entry: that fits where its address was.
bool is_spare(const bucket& node) { return node[bucket_f::bucket_entry_count] == 1; }

// Refills `head`, a node with a hole in its second slot, by pulling one entry forward from every node that
// follows. Those are written anew at other addresses, so readers keep to the old chain until the caller
// writes `head`. Returns the node that the chain no longer needs, or 0.
memaddr_t pull_forward(bucket& head, memaddr_t bucket_index_q) {
    bucket follower;
    bucket* node = &head;
    memaddr_t node_addr = 0, released = 0;
    while ((*node)[bucket_f::bucket_chained]) {
        const memaddr_t old_addr = (*node)[bucket_f::chained_bucket_addr];
        bucket next = read_bucket_node(old_addr);
        put(*node, 1, slot_of(next, 0));
        next = without(next, 0);
        if (is_spare(next)) {
            end_with(*node, third, slot_of(next, 0));
            released = old_addr;
            break;
        }
        chain(*node, q_index_q_exchange(bucket_index_q, old_addr));
        if (node != &head) write_bucket_node(node_addr, *node);
        node_addr = (*node)[bucket_f::chained_bucket_addr];
        node = &(follower = next);
    }
    if (node != &head) write_bucket_node(node_addr, *node);
    return released;
}

}  // namespace

hash_insert_outcome hash_insert(const hash_manage_context_st& search, memaddr_t new_hash_entry_addr,
                                memaddr_t bucket_index_q) {
    bucket last = read_bucket_node(search.bucket_addr);
    memaddr_t added_addr = 0;
    const slot_contents contents{new_hash_entry_addr, search.bucket_hash_value};
    if (const unsigned count = last[bucket_f::bucket_entry_count]; count < bucket_slots) {
        end_with(last, count, contents);
    } else {
        added_addr = q_index_q_pop(bucket_index_q);
        if (!added_addr) return {.inserted = false};
        bucket added{};
        put(added, 0, slot_of(last, third));
        end_with(added, 1, contents);
        write_bucket_node(added_addr, added);
        chain(last, added_addr);
    }
    write_bucket_node(search.bucket_addr, last);
    return {.inserted = true, .taken_node = added_addr};
}

hash_delete_outcome hash_delete(const hash_manage_context_st& search, memaddr_t bucket_index_q) {
    const bucket before = read_bucket_node(search.bucket_addr);
    bucket node = without(before, search.bucket_entry_index);
    memaddr_t released;
    if (search.prev_bucket_addr && is_spare(node)) {
        bucket previous = read_bucket_node(search.prev_bucket_addr);
        end_with(previous, third, slot_of(node, 0));
        write_bucket_node(search.prev_bucket_addr, previous);
        released = search.bucket_addr;
    } else {
        released = pull_forward(node, bucket_index_q);
        write_bucket_node(search.bucket_addr, node);
    }
    if (released) q_index_q_push(bucket_index_q, released);
    return {slot_of(before, search.bucket_entry_index).entry_addr, released};
}

memaddr_t hash_replace(const hash_manage_context_st& search, memaddr_t new_entry_addr) {
    bucket node = read_bucket_node(search.bucket_addr);
    const auto slot = bucket_f::hash_entry_addr[search.bucket_entry_index];
    const memaddr_t old_addr = node[slot];
    write_bucket_node(search.bucket_addr, node.set(slot, new_entry_addr));
    return old_addr;
}

}  // namespace fwd
