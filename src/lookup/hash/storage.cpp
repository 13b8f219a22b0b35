/*
 * Gives out and takes back the places of hash entries, and reports when chained nodes or heap
 * units run short. dpa_init_hash comes first: it fills the index queues with slot addresses and
 * records the heaps and each dynamic table's entry size in heap units. After that, allocation and
 * release go by table type, to the table's own queue or to the heap of its region. hash_check_oor
 * compares what is left with thresholds and returns only changes of state, so the states kept here
 * and in the queue descriptor must persist between calls.
 */
#include "lookup/hash/storage.h"

#include <map>
#include <utility>

#include "base/log.h"
#include "lookup/hash/bucket.h"
#include "lookup/hash/index_queue.h"

namespace fwd {

std::array<dpa_hash_stats_t, HVX_MAX_STRUCTURES> host_hash_table_stats;

namespace {

// Bounds on the number of free nodes, one pair for inserts and one for removes. They lie five
// apart, so that a count going back and forth across one bound does not change the state each
// time.
constexpr oor_thresholds chained_node_thresholds{.upward = {5, 20}, .downward = {10, 25}};
constexpr oor_thresholds heap_unit_thresholds{.upward = {20, 80}, .downward = {40, 100}};

// hash_heap_of hands out pointers into this map; they stay valid when another region is added,
// because map nodes do not move.
std::map<hvx_region_id_en, dpa_dyn_region_info_t> dpa_dyn_hash_alloc_data;
std::array<dpa_dyn_hash_table_info_t, HVX_MAX_STRUCTURES> dpa_dynhash_table_alloc_data;

void zero(memaddr_t first, size_t length) {
    if (u8* bytes = hash_memory<u8>(first, length)) std::memset(bytes, 0, length);
}

// The array of L2MC_OL_ENTRY_STR runs across the MAC mailboxes, the SRv6 global entries, the global register
// and the index array of DYN_FREE_BLOCK_STR. Its slots there must never be used.
bool lies_on_other_tables(memaddr_t slot, u32 length) {
    constexpr table_row last = catalogue[DYN_FREE_BLOCK_STR];
    // Both ends are half-open. If the other tables lay from 1000 up to 2000, a 32-byte slot at 968
    // would end just before them and be usable, one at 969 would not, and one at 2000 would be
    // again.
    return slot + length > catalogue[L2_MBX_HOST_TO_NP_STR].vbase &&
           slot < last.hash.index_q_array_addr + last.max_entries * sizeof(u32);
}

void dpa_init_index_q(const table_row& table) {
    const hash_row& hash = table.hash;
    zero(hash.index_q_array_addr, table.max_entries * sizeof(u32));
    // The queue starts with no values, rather than a full array, because the loop below has to
    // leave some slots out.
    q_index_q_init(hash.index_q_addr, hash.index_q_array_addr, table.max_entries, 0, hash.q_delay);
    for (u32 index = 0; index < table.max_entries; index++) {
        const memaddr_t slot = table.vbase + index * table.entry_size;
        // Such a slot is neither cleared, which would wipe the other table's data, nor queued, so
        // no pop can return it.
        if (lies_on_other_tables(slot, table.entry_size)) continue;
        zero(slot, table.entry_size);
        q_index_q_push(hash.index_q_addr, slot);
    }
}

void dpa_init_mgmt_dyn_region(hvx_region_id_en id) {
    // The heap's size counts units, not bytes, to match allocated_aunits and the entry sizes of
    // the shares.
    dpa_dyn_hash_alloc_data[id] = {.base_mmap = region_of(id).start,
                                   .size = region_of(id).size / hash_heap_unit};
}

// Whether the agent has a place for the table's entries; if not, `caller` says why.
bool has_storage(std::string_view caller, u32 number) {
    // Callers index the catalogue by `number` only once this has passed, and for a dynamic table
    // they then dereference hash_heap_of without a test.
    const table_row& table = table_of(number);
    if (!is_agent_managed_hash(table))
        log_error("{} : Not a DPA managed hash table {}\n", caller, number);
    else if (table.table_type == SSP_TBL_DYNAMIC && !hash_heap_of(table))
        log_error("{} : No region allocation data for region {} for hash table {}\n", caller,
                  u32{table.region_id}, number);
    else
        return true;
    return false;
}

std::optional<oor_change> check_chained_nodes(const table_row& table, bool insert) {
    q_index_q_st& queue = index_q_at(host_hash_infra.bucket_index_q);
    const u32 free = queue[queue_f::free_count];
    const oor_change change{hvy_prm_oor_status_e(queue[queue_f::oor_status]),
                            chained_node_thresholds.after(insert).status(free)};
    // The old state comes from the queue's descriptor, so a state that lasts is announced once,
    // not after every insert.
    if (change.from == change.to) return std::nullopt;

    queue.set(queue_f::oor_status, change.to);
    log_debug(debug_area::hash, "Hash-OOR:{}: change bucket OOR state ({}): {} -> {}\n", table.name, free,
              oor_status_name(change.from), oor_status_name(change.to));
    // The chained nodes serve all agent-managed tables, so each one's statistics take the new
    // state, whichever table caused it.
    for (const table_row& each : catalogue)
        if (is_agent_managed_hash(each)) host_hash_table_stats[each.struct_number].entry_oor = change.to;
    return change;
}

std::optional<oor_change> check_heap(const table_row& table, dpa_dyn_region_info_t& heap, bool insert) {
    const oor_bounds bounds = heap_unit_thresholds.after(insert);
    // Free units in total, not in one run: an entry of several units can be refused while this is
    // still above zero.
    const u32 free = heap.size - heap.allocated_aunits;
    const hvy_prm_oor_status_e status = bounds.status(free);
    log_debug(debug_area::hash, "Hash-OOR:{}: Checking hash entry : {} Y{} R{} {}\n", table.name, free,
              bounds.yellow, bounds.red, u32{status});
    if (status == heap.oor_status) return std::nullopt;
    return oor_change{std::exchange(heap.oor_status, status), status};
}

}  // namespace

void dpa_init_hash() {
    host_hash_table_stats = {};
    write_bucket_node(host_hash_infra.bucket_addr(0), {});
    // Has to precede the queue setup below, whose descriptors it would otherwise wipe.
    zero(catalogue[INDEX_Q_STR].vbase, sizeof_table_str(INDEX_Q_STR, false));

    for (const auto number : {HASH_HOST_DYN_BUCKET_STR, L2_SMAC_STR, HASH_DYN_BUCKET_STR})
        dpa_init_index_q(catalogue[number]);
    for (const auto region : {HVX_RGN_UC_HEAP_HASH, HVX_RGN_C_HEAP_HASH}) dpa_init_mgmt_dyn_region(region);
    for (const table_row& table : catalogue) {
        if (!is_agent_managed_hash(table)) continue;
        // A dynamic table's entry size is rounded up to whole units: if a unit were 32 bytes, 32
        // would give 31 / 32 + 1 = 1 and 33 would give 32 / 32 + 1 = 2.
        if (table.table_type == SSP_TBL_RESERVED)
            dpa_init_index_q(table);
        else
            dpa_dynhash_table_alloc_data[table.struct_number] = {
                .entry_size = (table.entry_size - 1) / hash_heap_unit + 1};
    }
}

dpa_dyn_region_info_t* hash_heap_of(const table_row& table) {
    // Goes by region alone; find, unlike operator[], adds no empty heap for a region that has
    // none.
    const auto found = dpa_dyn_hash_alloc_data.find(table.region_id);
    return found != dpa_dyn_hash_alloc_data.end() ? &found->second : nullptr;
}

std::optional<memaddr_t> alloc_hash_entrie(u32 table_number) {
    if (!has_storage(__func__, table_number)) return std::nullopt;
    const table_row& table = catalogue[table_number];
    if (table.table_type == SSP_TBL_RESERVED) {
        // A pop gives 0 for an empty queue, so 0 counts as no slot here.
        if (const memaddr_t slot = q_index_q_pop(table.hash.index_q_addr)) return slot;
        log_error("{} : No more available entries for hash table {} ({})\n", __func__, table_number,
                  table.name);
        return std::nullopt;
    }

    auto& share = dpa_dynhash_table_alloc_data[table_number];
    const auto place = hash_heap_of(table)->allocate(share);
    if (!place)
        log_error("{} : No contiguous space in region {} for {} size for hash table {} ({})\n", __func__,
                  u32{table.region_id}, share.entry_size, table_number, table.name);
    return place;
}

bool free_hash_entries(u32 table_number, memaddr_t entry_addr) {
    if (!has_storage(__func__, table_number)) return false;
    const table_row& table = catalogue[table_number];
    auto& share = dpa_dynhash_table_alloc_data[table_number];
    if (table.table_type == SSP_TBL_RESERVED) {
        // The address is taken as given. It must be one that alloc_hash_entrie returned for this
        // table and that has not been freed since, as the ring has just one place per slot.
        q_index_q_push(table.hash.index_q_addr, entry_addr);
    } else if (dpa_dyn_region_info_t& heap = *hash_heap_of(table); !heap.free(share, entry_addr)) {
        log_error("{} : {} entries starting at index {} are not reserved for table {} in region {}\n",
                  __func__, 1, heap.index_of(share, entry_addr), table_number, u32{table.region_id});
        return false;
    }
    // Reached only once the entry has been taken back, so a refused release leaves its bytes
    // alone. The zero first byte is what marks a unit as free when a heap is stepped through.
    zero(entry_addr, table.entry_size);
    return true;
}

hash_oor_changes hash_check_oor(const table_row& table, bool insert, bool check_hash_bucket) {
    hash_oor_changes changes;
    if (check_hash_bucket) changes.chained_nodes = check_chained_nodes(table, insert);
    // A table whose region has no heap leaves `region` empty, the same as no change.
    if (dpa_dyn_region_info_t* heap = hash_heap_of(table)) changes.region = check_heap(table, *heap, insert);
    return changes;
}

}  // namespace fwd
