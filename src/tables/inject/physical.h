// What injected packets consult: the pre-route interface table, and the channels of reliable messages.
#pragma once

#include "tables/label.h"
#include "tables/table.h"

namespace fwd {

struct hvx_pit_key_st : record<hvx_pit_key_st, 8> {
    FIELD(output_if_handle, 0, 0, 32);
    FIELD(packet_type, 4, 0, 32);
};

struct hvx_pit_entry_st : record<hvx_pit_entry_st, 32> {
    FIELD(l3_mtu, 0, 0, 16);
    FIELD(ipoe_valid, 3, 3, 1);
    FIELD(pppoe_valid, 3, 4, 1);
    FIELD(pwhe_subscriber, 3, 5, 1);
    FIELD(pwhe_adjacency, 3, 6, 1);
    FIELD(gre_adjacency, 3, 7, 1);
    struct l3 {  // a subscriber
        SPLIT_BYTES(dst_mac, 4, 2, 8, 4);
        FIELD(dst_mac_ms, 4, 0, 16);
        FIELD(pppoe_id, 6, 0, 16);
        FIELD(dst_mac_ls, 8, 0, 32);
    };
    struct gre {
        FIELD(unicast_stats_index, 4, 0, 24);
        FIELD(df_copy, 7, 2, 1);
        FIELD(ipinip_adj, 7, 3, 1);
        FIELD(gre_ipv6_transport, 7, 4, 1);
        FIELD(gre_key_present, 7, 5, 1);
        FIELD(tos_reflect, 7, 6, 1);
        FIELD(dont_fragment, 7, 7, 1);
        FIELD(stats_index, 8, 0, 32);
        FIELD(checksum, 12, 0, 16);
        FIELD(ttl, 14, 0, 8);
        FIELD(tos, 15, 0, 8);
        FIELD(src_ip, 16, 0, 32);
        FIELD(dst_ip, 20, 0, 32);
        FIELD(gre_key, 24, 0, 32);
        FIELD(gre_lookup_proto, 28, 0, 16);
        FIELD(vrf_id, 30, 0, 16);
    };
    struct pwhe {
        FIELD(uidb_index, 4, 0, 16);
        FIELD(pwhe_vc11, 7, 6, 1);
        FIELD(pwhe_cw, 7, 7, 1);
        NESTED(mpls_label_st, internal_label, 9);
        NESTED(mpls_label_st, vc_label, 13);
        FIELD(vc_hash, 16, 0, 32);
    };
};

enum rmi_state_e : u8 { RMI_STATE_CLOSED, RMI_STATE_SYNC_ANSWERED, RMI_STATE_OPEN };

struct rmi_mcb_t : record<rmi_mcb_t, 16> {
    FIELD(send_buffer_cnt, 0, 0, 24);
    FIELD_AS(rmi_state_e, state, 3, 0, 2);
    FIELD(valid, 3, 7, 1);
    FIELD(remote_seq_num, 4, 0, 16);
    FIELD(local_seq_num, 6, 0, 16);
    FIELD(last_ack, 8, 0, 16);
    FIELD(resend_ptr, 12, 0, 32);
};

template <>
struct table<PRRT_PIT_STR> {
    using key = hvx_pit_key_st;
    using entry = hvx_pit_entry_st;
};
template <>
struct table<RMI_MCB_STR> {
    using entry = rmi_mcb_t;
};

}  // namespace fwd
