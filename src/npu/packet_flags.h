// The packet's flags: the only part of its state that is cleared for every packet.
#pragma once

#include "base/types.h"

namespace fwd {

struct alignas(8) common_flags_st {
    // These outlast a pass.
    bool inline_rep_in_progress : 1;
    bool keep_gpm : 1;  // the packet is still needed: what is sent is a copy, and a drop only counts
    bool pkt_recycled : 1;
    bool gre_encap_egr : 1;

    // The course of the packet.
    bool tail_processing : 1;
    bool do_multipass : 1;
    bool in_multipass : 1;
    bool skip_xmit : 1;
    bool for_us : 1;
    bool mac_mismatch_drop : 1;
    bool is_replica : 1;
    bool virtual_interface : 1;
    bool punt_rp : 1;
    bool critical_priority : 1;

    // Which working copies are this packet's.
    bool src_leaf_read_initiated : 1;
    bool src_ip_addr_lookup_completed : 1;
    bool dst_leaf_read_initiated : 1;
    bool l3_uidb_ext_read_completed : 1;
    bool ipv6_ext_hdr_parsed : 1;
    bool nrldi_invalid : 1;
    bool rldi_valid : 1;

    // Routing.
    bool abf : 1;
    bool fast_switch : 1;
    bool srv6_thread : 1;
    bool use_ps_raw_hash : 1;
    bool ing_gre_decap_egr_pri : 1;
    bool ing_te_nh_bkup_egr_sr_te_thread : 1;
    bool ipv6_ll_leaf_or_mpls_dm : 1;
    bool ipmc_special_ole : 1;
    bool service_chain : 1;  // a policy chose one, which takes the packet when it is ready to leave

    // Labels.
    bool mpls_label_exist : 1;
    bool mpls_stack_exists : 1;
    bool mpls_to_ip : 1;
    bool mpls_to_l2 : 1;
    bool mpls_expnull_eos : 1;
    bool mpls_ach_bfd_slow_start : 1;
    bool orig_mpls_hdr_valid : 1;
    bool flow_or_shg_label : 1;

    // Layer 2.
    bool l2_flood : 1;
    bool l2mcast : 1;
    bool l2bcast : 1;
    bool send_mac_notify : 1;
    bool delete_mac : 1;
    u8 l3_type : 2;

    // Classification and monitoring.
    bool acl_lookup_miss : 1;
    bool qos_lookup_miss : 1;
    bool egr_wred_valid_or_ing_l2_saved : 1;
    bool nf_sampled : 1;
    bool port_span_capture : 1;
    bool span_capturing : 1;
    bool li_matched : 1;

    // The flags with which a further pass starts.
    common_flags_st for_next_pass() const {
        return {.inline_rep_in_progress = inline_rep_in_progress,
                .keep_gpm = keep_gpm,
                .pkt_recycled = pkt_recycled,
                .gre_encap_egr = gre_encap_egr};
    }
};
static_assert(sizeof(common_flags_st) == 8);

// Cleared for every pass.
struct common_flags2_st {
    bool fwd_class_id_valid : 1;
    bool queue_en : 1;
    bool xid_enabled : 1;
    bool xid_no_local_label : 1;
    bool entropy_label_invalid : 1;
    bool is_l3mcast : 1;
    bool gre_transport_recorded : 1;  // the transport interface and VRF in `gre_decap` are this packet's
};

// Kept through all passes.
struct inject_flags_st {
    bool injected_pkt : 1;
    bool critical_inject : 1;
    bool timing_timestamp : 1;
    bool followup_pkt : 1;
    bool pkt_l2snoop : 1;
    bool pkt_l2snoop_igmp : 1;
    bool pkt_inject_fwd_to_bvi : 1;
};

}  // namespace fwd
