// The scan that removes old and flushed addresses.
#include "dplane/l2/bridge/bridge.h"
#include "dplane/l2/bridge/learning.h"

namespace fwd {

namespace {

constexpr u32 places_per_call = 1024;
constexpr u8 two_hours = 240;

u32 current_scan_index;

// What the entry is to become; nothing if it is to go.
std::optional<l2_ufib_st> aged(l2_ufib_st entry, const bridge_domain_results_st& bd) {
    if (!bd[bd_f::valid]) return std::nullopt;
    if (entry[mac_f::static_mac]) return entry;
    if (entry[mac_f::bd_learn_key] != bd[bd_f::bd_learn_key] || left_flushed_port(entry)) return std::nullopt;

    entry.set(mac_f::move_count, 0);
    const bool expired = age_of(entry) >= bd[bd_f::full_age];
    // What the control plane has been told of is its to remove: here it is at most no longer ours.
    if (entry[mac_f::local] && entry[mac_f::evpn_local_lrn])
        return expired ? entry.set(mac_f::local, 0).set(mac_f::evpn_local_lrn, 0)
                       : entry.set(mac_f::timestamp, mac_clock());

    xid_result_st port;
    const bool unreported =
        entry[mac_f::local] && read_xid(entry[mac_f::xid], port) && port[xid_f::control_plane_lrn];
    return (unreported ? age_of(entry) >= two_hours : expired) ? std::nullopt : std::optional(entry);
}

// A bucket that is busy waits for the next round.
void visit(const l2_ufib_key_st& key) {
    locked_mac place(key);
    if (!place.old) return;
    bridge_domain_results_st bd;
    read_entry<BD_STR>(key[l2_ufib_key_st::bd_id], bd);
    if (const std::optional<l2_ufib_st> entry = aged(*place.old, bd); !entry)
        place.erase();
    else if (*entry != *place.old)
        place.write(*entry);
}

}  // namespace

bool age_mac_indexes() {
    bool end_of_scan = false;
    for (u32 step = 0; step < places_per_call; ++step) {
        current_scan_index = (current_scan_index + 1) % mac_table.max_entries;
        end_of_scan |= current_scan_index == 0;
        if (const std::optional<l2_ufib_key_st> key = mac_key_at(current_scan_index)) visit(*key);
    }
    return end_of_scan;
}

void dpa_dataflow(env_t env) {
    process_host_mac_entries(env);
    age_mac_indexes();
}

}  // namespace fwd
