/*
 * Changes the MAC table in place while others read it without a lock. A locked_mac finds an
 * address under its bucket's lock, then writes or erases it; entries come from a free queue and
 * return to it, and the counts of the domain, the port and the whole table move with them.
 * Reservations raise the same domain and port counters to hold room before a write.
 */
#include "dplane/l2/bridge/mac_table.h"

#include "lookup/hash/chain.h"
#include "lookup/hash/index_queue.h"

namespace fwd {

std::atomic<u32> l2fib_entries_in_use;

namespace {

template <size_t N>
void store_words(std::array<u64, N>& place, const std::array<u64, N>& words) {
    for (size_t i = 0; i < N; ++i) __atomic_store_n(&place[i], words[i], __ATOMIC_RELAXED);
}

void store_result(stored_mac& stored, const l2_ufib_st& entry) {
    store_words(stored.result, std::bit_cast<decltype(stored.result)>(entry));
}

l2_ufib_key_st key_in(const stored_mac::key_words& words) {
    return l2_ufib_key_st::from_bytes(bytes_of(words).subspan(1));
}

u32 raise_count(u32* counter) { return counter ? __atomic_fetch_add(counter, 1, __ATOMIC_RELAXED) : 0; }

// Never below 0: the control plane may have cleared the counter.
void lower_count(u32* counter) {
    // A failed exchange reloads `seen`, so the loop ends on success or at 0; a null counter reads
    // as 0 and is left alone.
    u32 seen = learn_count(counter);
    while (seen &&
           !__atomic_compare_exchange_n(counter, &seen, seen - 1, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

u32* port_counter(const l2_ufib_st& entry) {
    return entry[mac_f::holds_port_count] ? learn_counter<XID_LEARN_COUNT_STR>(entry[mac_f::xid_learn_ptr])
                                          : nullptr;
}

void give_back(memaddr_t entry_addr) {
    // The key is cleared before the entry is queued, so that a handed-over search does not take a
    // free entry for the address it held.
    store_words(hash_memory<stored_mac>(entry_addr)->key, {});
    q_index_q_push(mac_table.hash.index_q_addr, entry_addr);
}

void release(memaddr_t entry_addr, u32 bd_id, const l2_ufib_st& entry) {
    give_back(entry_addr);
    lower_count(learn_counter<BD_LEARN_COUNT_STR>(bd_id));
    lower_count(port_counter(entry));
    u32 in_use = l2fib_entries_in_use;
    while (in_use && !l2fib_entries_in_use.compare_exchange_weak(in_use, in_use - 1)) {
    }
}

}  // namespace

std::optional<l2_ufib_st> mac_search::search_again() {
    *this = mac_search(key_in(key_));
    return finish();
}

locked_mac::locked_mac(const l2_ufib_key_st& key)
    : mac_search(key),
      bd_id_(key[l2_ufib_key_st::bd_id]),
      lock_(npu_acquire_mutex(default_lock, place_.bucket_addr, LOCK_NONBLOCKING)) {
    if (locked()) old = finish();
}

bool locked_mac::write(const l2_ufib_st& entry) {
    if (old) {
        store_result(*hash_memory<stored_mac>(place_.entry_addr), entry);
        // A refresh on the same port leaves the counts alone; a move lowers the old port's here
        // and raises the new one's at the end.
        if (port_counter(entry) == port_counter(*old)) return true;
        lower_count(port_counter(*old));
    } else {
        const memaddr_t entry_addr = q_index_q_pop(mac_table.hash.index_q_addr);
        stored_mac* const stored = entry_addr ? hash_memory<stored_mac>(entry_addr) : nullptr;
        if (!stored) return false;
        store_result(*stored, entry);
        // The key goes in after the result, because a handed-over search accepts an entry by its
        // key alone.
        store_words(stored->key, key_);
        if (!hash_insert(place_, entry_addr, dplane_hash_infra.bucket_index_q).inserted) {
            give_back(entry_addr);
            return false;
        }
        ++l2fib_entries_in_use;
        raise_count(learn_counter<BD_LEARN_COUNT_STR>(bd_id_));
    }
    raise_count(port_counter(entry));
    return true;
}

void locked_mac::erase() {
    // Needs `old` to hold a value. The entry is unlinked before it returns to the free queue.
    release(hash_delete(place_, dplane_hash_infra.bucket_index_q).entry_addr, bd_id_, *old);
}

void free_mac_entry(memaddr_t entry_addr) {
    const stored_mac* const stored = hash_memory<stored_mac>(entry_addr);
    if (!stored) return;
    if (const l2_ufib_st entry = stored->read_result(); !entry[mac_f::static_mac])
        release(entry_addr, key_in(stored->read_key())[l2_ufib_key_st::bd_id], entry);
}

std::optional<l2_ufib_key_st> mac_key_at(u32 index) {
    const stored_mac::key_words words =
        hash_memory<stored_mac>(mac_table.vbase + index * sizeof(stored_mac))->read_key();
    return u8(words[0]) == mac_table.hash.id ? std::optional(key_in(words)) : std::nullopt;
}

// Raises first and compares after: with a limit of 10 and a count of 9 the first worker is
// granted, and a second sees 10 and is refused. A write counts the address itself, so the
// destructor takes the reservation off again, granted or not.
learn_reservation::learn_reservation(u32* counter, bool limited, u32 limit)
    : counter_(limited ? counter : nullptr), granted_(!counter_ || raise_count(counter_) < limit) {}

learn_reservation::~learn_reservation() { lower_count(counter_); }

}  // namespace fwd
