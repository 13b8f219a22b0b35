// The MAC table, the one table that workers write. Anybody may search it without a lock:
//
//     mac_search search(mac_key(bd_id, mac));  // the bucket is on its way
//     if (const std::optional<l2_ufib_st> entry = search.finish()) ...
//
// Every change goes through a `locked_mac`, which alone touches the locks, the free queue and the learn
// counters, and so keeps them in step with the table.
#pragma once

#include <ctime>
#include <optional>

#include "base/clock.h"
#include "lookup/hash/search.h"
#include "npu/locks.h"
#include "tables/bridge/physical.h"
#include "tables/mac/physical.h"
#include "wire/ethernet.h"

namespace fwd {

using mac_f = l2_ufib_st;

inline constexpr const table_row& mac_table = catalogue[L2_SMAC_STR];
extern std::atomic<u32> l2fib_entries_in_use;

// Composed in registers and stored as one word and a byte: a key is read a word at a time, and a load that
// spans several recent stores (a field's each) waits for them to reach the cache.
FWD_INLINE l2_ufib_key_st mac_key(u32 bd_id, const mac_addr_t& mac) {
    const u64 address = mac_word(mac);
    l2_ufib_key_st key;
    store_le<u64>(key.bytes, (bd_id & l2_ufib_key_st::bd_id.mask()) | address << 24);
    key.bytes[8] = u8(address >> 40);
    return key;
}

// Entries are stamped in half minutes, modulo 256. Every frame asks, and the coarse clock costs a tenth of
// the fine.
inline u8 mac_clock() {
    return (clock_is_held() ? wall_clock_ns() / 1'000'000'000 : std::time(nullptr)) / 30;
}
inline u8 age_of(const l2_ufib_st& entry, u8 now) { return now - entry[mac_f::timestamp]; }
inline u8 age_of(const l2_ufib_st& entry) { return age_of(entry, mac_clock()); }

// An entry in table memory. It is read and written a word at a time, so a reader may find an old word beside
// a new one, but never a torn port or generation.
struct stored_mac {
    using key_words = std::array<u64, 2>;
    key_words key;  // the table's id, then the key; zeros in a free entry
    std::array<u64, 4> result;

    FWD_INLINE static key_words words_of(const l2_ufib_key_st& key) {
        return {mac_table.hash.id | load_le<u64>(key.bytes) << 8, load_le<u16>(key.bytes + 7)};
    }
    // The same in registers, with no key written to be read back a word at a time.
    FWD_INLINE static key_words words_of(u32 bd_id, const mac_addr_t& mac) {
        const u64 address = mac_word(mac);
        return {mac_table.hash.id | u64{bd_id & l2_ufib_key_st::bd_id.mask()} << 8 | address << 32,
                address >> 32};
    }
    FWD_INLINE key_words read_key() const { return read(key); }
    // Compared a word at a time in registers: as arrays, the two keys went to a call of memcmp.
    FWD_INLINE bool has_key(const key_words& words) const {
        const key_words found = read_key();
        return ((found[0] ^ words[0]) | (found[1] ^ words[1])) == 0;
    }
    FWD_INLINE l2_ufib_st read_result() const { return std::bit_cast<l2_ufib_st>(read(result)); }
    // The same, a word at a time into its place, to be read in fields no wider than a word: a copy of the
    // words read back in wider pieces waits for the words to reach the cache.
    FWD_INLINE void read_result(l2_ufib_st& into) const {
#pragma GCC unroll 4
        for (size_t i = 0; i < result.size(); ++i)
            store_le<u64>(into.bytes + 8 * i, __atomic_load_n(&result[i], __ATOMIC_RELAXED));
    }

private:
    template <size_t N>
    FWD_INLINE static std::array<u64, N> read(const std::array<u64, N>& words) {
        std::array<u64, N> copy;
#pragma GCC unroll 4
        for (size_t i = 0; i < N; ++i) copy[i] = __atomic_load_n(&words[i], __ATOMIC_RELAXED);
        return copy;
    }
};
static_assert(sizeof(stored_mac) == mac_table.entry_size);

// The entry at an address that a bucket names, if it is one of the table's. The table lies whole and aligned
// in the part of table memory that exists in every mode, so one of its entries needs no further test.
static_assert(mac_table.vbase % alignof(stored_mac) == 0 &&
              mac_table.vbase + mac_table.max_entries * sizeof(stored_mac) <= get_ucode_mem_size(true));
FWD_INLINE const stored_mac* mac_entry_at(memaddr_t address) {
    const u32 offset = address - mac_table.vbase;
    if (offset >= mac_table.max_entries * sizeof(stored_mac) || offset % sizeof(stored_mac)) return nullptr;
    u8* const place = table_memory.mmap_memory.data() + address;
    if (!place) __builtin_unreachable();
    return reinterpret_cast<const stored_mac*>(place);
}

class mac_search {
public:
    FWD_INLINE explicit mac_search(const l2_ufib_key_st& key)
        : key_(stored_mac::words_of(key)), place_(hash_search_part_1<L2_SMAC_STR>(key)) {}

    // Goes on with the search that the pre-lookup began, whose bucket named `likely` by the key's tag and
    // which has asked for it (hash_search_part_2). The entry is the key's if it holds the key: a key is in
    // the table once, and an entry that leaves the table loses its key. It may hold another key, or none, if
    // the table or the frame has changed since, or be 0: then the search begins again from the key's own
    // hash.
    FWD_INLINE mac_search(u32 bd_id, const mac_addr_t& mac, memaddr_t likely)
        : key_(stored_mac::words_of(bd_id, mac)), likely_(likely), handed_over_(true) {}

    FWD_INLINE void prefetch_entry() const {
        if (!handed_over_) hash_search_part_2<L2_SMAC_STR>(place_);
    }

    FWD_INLINE std::optional<l2_ufib_st> finish() {
        std::optional<l2_ufib_st> found;  // the one object returned, built in place
        if (const stored_mac* const stored = handed_over_ ? handed_over() : walk()) [[likely]]
            stored->read_result(found.emplace());
        else if (handed_over_)
            found = search_again();
        return found;
    }

protected:
    FWD_INLINE const stored_mac* handed_over() const {
        const stored_mac* const stored = mac_entry_at(likely_);
        return stored && stored->has_key(key_) ? stored : nullptr;
    }

    FWD_INLINE const stored_mac* walk() {
        const stored_mac* stored = nullptr;
        const auto has_key = [&](memaddr_t at) {
            return (stored = hash_memory<stored_mac>(at)) && stored->has_key(key_);
        };
        return hash_walk(place_, has_key, [](const hash_search_bucket_st&) {}) ? stored : nullptr;
    }

    stored_mac::key_words key_;
    hash_manage_context_st place_{};  // of a search not handed over
    memaddr_t likely_ = 0;            // of one handed over
    bool handed_over_ = false;

private:
    std::optional<l2_ufib_st> search_again();
};

// The place of one address, with its bucket locked until the scope ends. It is good for one change.
class locked_mac : mac_search {
public:
    explicit locked_mac(const l2_ufib_key_st& key);

    // The lock is never waited for: contention costs a learn, not time. Without it, do nothing.
    bool locked() const { return lock_.owns_lock(); }

    std::optional<l2_ufib_st> old;  // what the table held

    // Inserts or overwrites. The entry's `holds_port_count` says whether it counts against its port's limit.
    // False, with nothing changed, if the table is full.
    bool write(const l2_ufib_st& entry);
    void erase();

private:
    u32 bd_id_;
    lock_handle_t lock_;
};

// Takes back an entry that somebody who holds its bucket's lock is about to unlink. A static one stays.
void free_mac_entry(memaddr_t entry_addr);

// The key at an index of the table, if it is in use.
std::optional<l2_ufib_key_st> mac_key_at(u32 index);

// ---- How many addresses a bridge domain (BD_LEARN_COUNT_STR) or a port (XID_LEARN_COUNT_STR) has

template <str_numbers_en Counts>
FWD_INLINE u32* learn_counter(u32 index) {
    return table_entry<Counts, u32>(index);
}

FWD_INLINE u32 learn_count(const u32* counter) {
    return counter ? __atomic_load_n(counter, __ATOMIC_RELAXED) : 0;
}

// A bridge domain and a port limit their addresses by bits of the same names.
template <class Record>
FWD_INLINE bool limits_learning(const Record& owner) {
    return any_set(owner, Record::learn_limit_drop, Record::learn_limit_nolearn);
}

// Holds a place under a limit until the scope ends, so that two workers cannot both take the last one.
class learn_reservation {
public:
    learn_reservation(u32* counter, bool limited, u32 limit);
    ~learn_reservation();
    learn_reservation(const learn_reservation&) = delete;

    explicit operator bool() const { return granted_; }

private:
    u32* counter_;
    bool granted_;
};

}  // namespace fwd
