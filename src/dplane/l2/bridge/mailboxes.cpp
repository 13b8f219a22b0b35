// The two mailboxes in table memory. By a ring the control plane adds and deletes addresses; in a table of
// slots it is told of those learnt on the ports where it asks for that.
#include "dplane/l2/bridge/learning.h"
#include "tables/global/physical.h"

namespace fwd {

namespace {

constexpr u32 mailbox_entries = 1024;
// This allowance covers a whole request, not each entry, because process_host_mac_entries does not
// reset its count when an entry succeeds.
constexpr u32 max_retries = 15;

global_cfg_entry_st& global_entry(global_cfg_index_e index) { return *table_entry<GLOBAL_CFG_STR>(index); }

// Answers what went wrong.
std::optional<counter> serve_entry(env_t env, l2_mbx_host_to_np_st entry) {
    using request_f = mac_f::request;
    if (entry[request_f::invalid]) return std::nullopt;
    // The key's lock is tried first. A failure is handed back as an error so that the caller can
    // come to the same entry again.
    locked_mac place(mac_key(entry[request_f::bd_id], entry[mac_f::mac]));
    if (!place.locked()) return counter::l2_host_mailbox_mac_lock_not_acquired;

    if (!entry[request_f::add_mac]) {
        // A deletion takes out static addresses only. A learnt entry under the same key stays, and
        // the request is still counted and ends without an error.
        if (place.old && (*place.old)[mac_f::static_mac]) place.erase();
        count(env, counter::l2_host_mailbox_delete_mac_request);
        return std::nullopt;
    }
    // `entry` is a copy, so clearing the request's own bit leaves the mailbox slot as it was while
    // keeping that bit out of the table. Entries for a BVI are marked as holding no port count.
    entry.set(request_f::add_mac, 0)
        .set(mac_f::timestamp, mac_clock())
        .set(mac_f::holds_port_count, !entry[mac_f::bvi]);
    if (!place.write(entry)) {
        count(env, counter::l2_mac_table_full);
        return counter::l2_host_mailbox_add_mac_skipped;
    }
    count(env,
          place.old ? counter::l2_host_mailbox_modify_mac_request : counter::l2_host_mailbox_add_mac_request);
    return std::nullopt;
}

using slot_f = l2_mbx_np_to_host_st;

// Null if the address has a report waiting already, or if both of its slots are taken.
slot_f* free_slot(env_t env, u32 pair, const l2_ufib_key_st& key) {
    // `pair` is even, so its partner is `pair + 1`: for pair 6, slot 7 is tried and then slot 6.
    // The caller must hold the lock of the pair.
    for (const u32 index : {pair + 1, pair}) {
        slot_f& slot = *table_entry<L2_MBX_NP_TO_HOST_STR>(index);
        // A slot counts as free while its first 32 bits are zero, whatever the rest of it holds.
        if (load_le<u32>(slot.bytes) == 0) return &slot;
        if (mac_key(slot[slot_f::evpn_bd_id], slot[slot_f::evpn_mac]) == key) return nullptr;
    }
    count(env, counter::l2_np_mailbox_request_queue_full);
    return nullptr;
}

slot_f report_of(env_t env, const std::optional<l2_ufib_st>& old) {
    using tunnel_f = struct mac_f::service;
    const auto& [key, entry] = env->l2_learn_info;
    const bool deleted = env->flags.delete_mac;
    // A move needs an earlier entry and no deletion. Port 5 becoming port 9 is a move, and so is
    // the same port with another tunnel endpoint if the new entry is a VXLAN one. Any other change
    // to a known address is a modification.
    const bool moved = !deleted && old &&
                       ((*old)[mac_f::xid] != entry[mac_f::xid] ||
                        (entry[mac_f::vni] && (*old)[tunnel_f::tnnl_dip] != entry[tunnel_f::tnnl_dip]));
    count(env, deleted ? counter::l2_np_mailbox_delete_mac_request
               : moved ? counter::l2_np_mailbox_move_mac_request
               : old   ? counter::l2_np_mailbox_modify_mac_request
                       : counter::l2_np_mailbox_add_mac_request);
    // Exactly one of delete, move and add is set. A modification has no flag of its own and is
    // reported as an add, so only the counters tell the two apart.
    return slot_f{}
        .copy(entry, slot_f::evpn_lrn_from_inj, slot_f::xid_learn_key, slot_f::bd_learn_key)
        .set(slot_f::evpn_mac_delete, deleted)
        .set(slot_f::evpn_mac_move, moved)
        .set(slot_f::evpn_mac_add, !deleted && !moved)
        .set(slot_f::evpn_bd_id, key[l2_ufib_key_st::bd_id])
        .set(slot_f::evpn_mac, key[l2_ufib_key_st::mac])
        .set(slot_f::evpn_xid, entry[mac_f::xid])
        .set(slot_f::sip, entry[tunnel_f::tnnl_dip])
        .set(slot_f::vrf_id, entry[tunnel_f::tnnl_vrf]);
}

}  // namespace

// False means that the request lock was busy and nothing was looked at. True covers a served
// request, a failed one and one that needed no work.
bool process_host_mac_entries(env_t env) {
    using request_f = global_cfg_entry_st::l2_mbx_h2n_host;
    using status_f = global_cfg_entry_st::l2_mbx_h2n_np;
    count(env, counter::tbpg_l2_mailbox_events);
    const auto held = npu_acquire_mutex(global_lock, GLOBAL_L2_MBX_H2N_HOST_INDEX, LOCK_NONBLOCKING);
    if (!held) return false;

    const global_cfg_entry_st request = global_entry(GLOBAL_L2_MBX_H2N_HOST_INDEX);
    global_cfg_entry_st& status = global_entry(GLOBAL_L2_MBX_H2N_NP_INDEX);
    // The sequence number makes each request run once: a request whose number is already in the
    // status has been taken up before.
    if (!request[request_f::request] || status[status_f::busy] ||
        status[status_f::sequence] == request[request_f::sequence])
        return true;
    status.set(status_f::sequence, request[request_f::sequence])
        .set(status_f::busy, 1)
        .set(status_f::done, 0)
        .set(status_f::error, 0);

    const u32 first = request[request_f::start_index];
    // Both ends are included and the ring may wrap: from 1020 to 3 the unsigned difference modulo
    // 1024 is 7, which gives 8 entries, 1020 to 1023 and 0 to 3. Equal ends mean one entry, so a
    // request is never empty.
    const u32 entries = (request[request_f::end_index] - first) % mailbox_entries + 1;
    // `served` moves on only after a success, so a failing entry is tried again at the same index.
    // After 15 retries in the whole request, the next failure ends it. Entries served before that
    // stay applied.
    for (u32 served = 0, retries = 0; served < entries;) {
        const u32 index = (first + served) % mailbox_entries;
        if (const auto error = serve_entry(env, *table_entry<L2_MBX_HOST_TO_NP_STR>(index)); !error) {
            ++served;
        } else if (retries++ < max_retries) {
            count(env, counter::l2_host_mailbox_internal_retry);
        } else {
            count(env, *error);
            status.set(status_f::error, 1)
                .set(status_f::error_index, index)
                .set(status_f::error_stat, u32(*error));
            break;
        }
    }
    // This is reached after an error too, so `done` means finished rather than successful, and
    // `error` has to be read with it.
    status.set(status_f::busy, 0).set(status_f::done, 1);
    return true;
}

bool learn_host_mac_entry(env_t env, const std::optional<l2_ufib_st>& old) {
    const l2_ufib_key_st& key = env->l2_learn_info.key;
    // `%` binds tighter than `&`: a hash of 2055 gives 7 and then 6, the even slot of the pair 6
    // and 7. One lock on that number covers both slots.
    const u32 pair = generic_hash_func(mac_table.hash.hash_fn_type, key.bytes) % mailbox_entries & ~1U;
    const auto slots_held = npu_acquire_mutex(mbx_lock, pair, LOCK_NONBLOCKING);
    slot_f* const slot = slots_held ? free_slot(env, pair, key) : nullptr;
    if (!slot) return false;
    *slot = report_of(env, old);

    using status_f = global_cfg_entry_st::l2_mbx_n2h_np;
    // Reports for different pairs are written under different locks, so raising the shared
    // sequence number needs a lock of its own. The slot is filled first, so that the new number
    // does not announce a report that is not there yet.
    const auto status_held = npu_acquire_mutex(entry_lock, GLOBAL_L2_MBX_N2H_NP_INDEX);
    global_cfg_entry_st& status = global_entry(GLOBAL_L2_MBX_N2H_NP_INDEX);
    status.set(status_f::sequence, status[status_f::sequence] + 1)
        .set(status_f::thread_id, vlib_thread_index());
    return true;
}

}  // namespace fwd
