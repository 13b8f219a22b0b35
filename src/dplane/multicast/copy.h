// The copies of an IP multicast packet, one for each entry of its route's outgoing list. Most leave by a
// port; an entry may also lead into a tunnel, a pseudowire or a bridge domain.
#pragma once

#include "dplane/family.h"
#include "dplane/multicast/egress.h"
#include "dplane/replication/kinds.h"
#include "npu/flow_hash.h"

namespace fwd {

// Sets `network_start`, and drops a packet that is shorter than its headers say.
template <class Family>
FWD_INLINE func_rc_e locate_packet(env_t env) {
    env->network_start = multicast_packet(env);
    if constexpr (Family::is_v6) {
        if (ipv6_ext_hdr_parse(env, ip_header<Family>(env))) [[unlikely]]
            return drop_packet(env, counter::ipv6_egress_length_error);
    } else if (env->length_from(env->network_start) < i32{sizeof(ipv4_hdr_st)}) [[unlikely]] {
        return drop_packet(env, counter::ipv4_invalid_length_on_egress);
    }
    return RC_SUCCESS;
}

// The kind of replication.
template <class Family>
struct ipmc_copies {
    static constexpr rep_feature_id_e id = dplane_family<Family>::multicast_copies;
    ipmc_rep_data_st ipmc_rep_data;
    u8 spare = 0;

    bool resume(env_t env) const {
        env->ipmc_rep_data = ipmc_rep_data;
        resume_l3_multicast(env);
        return locate_packet<Family>(env) == RC_SUCCESS;
    }
    bool admits(env_view, u8) const { return true; }
    bool forward(env_t env, u32 mli, u16 olist_idx) const;  // true where it left the packet as it was
};

// Makes the copies of the replication chain that starts at `rep_node_ptr`, as multi_packet_replication does,
// here where a copy's forwarding can join the loop of the copies.
template <class Family>
bool replicate_ipmc(env_t env, u32 rep_node_ptr);

// The pairs of an outgoing entry, counted from its `base_stats_ptr` in bytes of IP.
enum ipmc_ole_stats_e : u32 { OLE_FORWARDED, OLE_PUNTED, OLE_FILTERED };

template <class Family>
inline constexpr u32 multicast_output_pair = Family::multicast_output_stat;

// One copy and the entry that it is for.
template <class Family>
struct multicast_copy {
    env_t env;
    typename Family::header& ip;
    u32 ip_len;
    const ipmc_ol_entry_st& ole;

    FWD_INLINE void count_on_entry(ipmc_ole_stats_e pair) const {
        const u32 base = ole[ipmc_ol_entry_st::base_stats_ptr];
        if (base || pair == OLE_FORWARDED) count_pair(env, base + pair, ip_len);
    }
};

// A copy is never fragmented.
template <class Family>
FWD_COLD packet_disposed punt_for_egr_fragment(const multicast_copy<Family>& copy);

// ---- tunnel_copy.cpp

// After the features of the tunnel's interface.
template <class Family>
void process_mogre(const multicast_copy<Family>& copy);

// In place of all that an interface does to a copy.
template <class Family>
void process_ipmc_egr_pwhe(const multicast_copy<Family>& copy);

// ---- bridge_copy.cpp

// After the features of the BVI, and in place of sending: leaves the copy to the tail step below.
template <class Family>
void rep_fwd_ipmc_skip_xmit(const multicast_copy<Family>& copy);

template <class Family>
void ipmc_egr_process_virtual_intf(env_t env);

}  // namespace fwd
