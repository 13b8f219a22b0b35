// The pre-route interface table and the message channels as the control plane sends them.
#pragma once

#include "tables/common.h"

namespace fwd {

struct hvx_pit_key_log_st : record<hvx_pit_key_log_st, 5> {
    FIELD(output_if_handle, 0, 0, 32);
    FIELD(packet_type, 4, 0, 8);
};

struct hvx_pit_entry_log_st : record<hvx_pit_entry_log_st, 62> {
    FIELD(gre_adjacency, 0, 0, 1);
    FIELD(pwhe_adjacency, 0, 1, 1);
    FIELD(pppoe_valid, 0, 2, 1);
    FIELD(ipoe_valid, 0, 3, 1);
    FIELD(l3_mtu, 3, 0, 16);
    // A subscriber:
    BYTES(dst_mac, 12, 6);
    FIELD(pppoe_id, 26, 0, 16);
    // A GRE tunnel:
    FIELD(dont_fragment, 5, 0, 1);
    FIELD(tos_reflect, 5, 1, 1);
    FIELD(gre_key_present, 5, 2, 1);
    FIELD(gre_ipv6_transport, 5, 3, 1);
    FIELD(ipinip_adj, 5, 4, 1);
    FIELD(df_copy, 5, 5, 1);
    FIELD(tos, 6, 0, 8);
    FIELD(ttl, 7, 0, 8);
    FIELD(checksum, 8, 0, 16);
    FIELD(src_ip, 10, 0, 32);
    FIELD(dst_ip, 14, 0, 32);
    FIELD(gre_lookup_proto, 18, 0, 16);
    FIELD(gre_key, 24, 0, 32);
    FIELD(vrf_id, 28, 0, 16);
    NESTED(hvx_lptr_t, unicast_stats_ptr, 30);
    NESTED(hvx_lptr_t, stats_ptr, 46);
    // A pseudowire head-end:
    FIELD(pwhe_cw, 5, 0, 1);
    FIELD(pwhe_vc11, 5, 1, 1);
    NESTED(mpls_label_type, internal_label, 6);
    NESTED(mpls_label_type, vc_label, 11);
    FIELD(vc_hash, 16, 0, 32);
    FIELD(uidb_index, 20, 0, 32);
};

template <>
struct logical_table<HVY_TID_PRRT_PIT> {
    using key = hvx_pit_key_log_st;
    using result = hvx_pit_entry_log_st;
};
template <>
struct logical_table<HVY_TID_RMI_MCB> {
    using key = u8;
    using result = u32;
};

}  // namespace fwd
