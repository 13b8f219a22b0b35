/*
 * Draws packets for flow records and collects in `env->nf` and the interface and VRF fields of
 * `env` what the tail step will report. At ingress the work is spread over the packet's way:
 * `ing_netflow_part_1_2` draws and keeps what forwarding will overwrite, and the later parts add
 * the outgoing interface, next hop and route once these are known. At egress `l3_egr_netflow` does
 * it all in one call and looks the route up itself. Both go through `sample`, which has to come
 * first because it resets `nf` and `output_ifh`.
 */
#include "dplane/classify/saved_header.h"
#include "dplane/entries.h"
#include "dplane/monitor/aside.h"
#include "dplane/monitor/netflow.h"
#include "npu/fabric.h"
#include "npu/policer.h"
#include "npu/tail.h"
#include "tables/policer/static_policers.h"

namespace fwd {

namespace {

u32 sampling_period(const uidb_ext_fast_st& interface, nfpkt_type_e type) {
    using f = uidb_ext_fast_st;
    return type == NF_TYPE_RAW_V4   ? interface[f::nf_ipv4_sampling_period]
           : type == NF_TYPE_RAW_V6 ? interface[f::nf_ipv6_sampling_period]
                                    : interface[f::nf_mpls_sampling_period];
}

// True if the packet at `network_start` is drawn, and the policer has room for its record.
bool sample(env_t env, stage direction, nfpkt_type_e type, u32 length) {
    const bool egress = direction == stage::egr;
    // The configured value is a threshold for a 16-bit random number: 655 lets through the 656
    // values from 0 to 655, about one packet in 100, and 65535 lets through every packet.
    if (u16(get_random(env)) >
        sampling_period(egress ? env->egr_uidb_fast_ext : env->ing_uidb_fast_ext, type))
        return false;

    // Counted before the policer is asked, so this counter includes packets that then get no
    // record.
    count(env, egress ? counter::snf_packet_sampled_egress : counter::snf_packet_sampled_ingress);
    if (police_lookup<STATIC_POLICER_STR>(env, police_one_packet, POLICER_STATIC_PUNT_NETFLOW)) {
        count(env, punt_counter(PUNT_NETFLOW, punt_event::policed));
        return false;
    }
    env->flags.nf_sampled = true;
    // The whole of `nf` is replaced, so nothing of an earlier sample remains. The status starts as
    // forwarded and stays so unless a later drop or punt changes it.
    env->nf = {.status = {.fwdg_status = NF_FWD_STATUS_FORWARD, .type = type, .direction = egress},
               .l3_hdr = env->network_start};
    // Stays 0 in the record if no later step finds an outgoing interface.
    env->output_ifh = 0;
    env->byte_count = length;
    return true;
}

void netflow_save_dst_leaf_fields(env_t env) {
    // A route that is not recursive has no AS number and gives 0 for it, but still gives its
    // prefix length.
    const route_origin origin = origin_of(env->dst_leaf);
    env->nf.dst_as_number = origin.as_number;
    env->nf.dst_prefix_len = origin.prefix_len;
}

u32 interface_of_adjacency(u32 tx_adj_ptr) {
    // Two steps: the adjacency names an interface by index, and that interface's entry holds the
    // handle. A missing or invalid entry on the way gives 0.
    const auto* const adjacency = table_entry<TX_ADJ_STR>(tx_adj_ptr);
    if (!adjacency || (*adjacency)[txadj_f::invalid]) return 0;
    const uidb_ing_st* const interface = table_entry<ING_UIDB_STR>((*adjacency)[txadj_f::uidb_index]);
    return interface ? (*interface)[ing_l3_f::uidb_ifhandle] : 0;
}

// The next hop names the interface of its primary path, also while the backup is in use.
void te_frr_out_ifh_update(env_t env) {
    // `nrldi` is read only if it is valid for this packet; otherwise `output_ifh` is left as it
    // was.
    if (!env->flags.ing_te_nh_bkup_egr_sr_te_thread || env->flags.nrldi_invalid) return;
    if (!env->nrldi[nrldi_f::te_ip_frr_adj]) return;
    const auto* const next_hop = table_entry<TE_NH_ADJ_STR>(env->nrldi[nrldi_f::te_nh::te_nh_adj_ptr]);
    // Once the path is known to be of this kind, a missing next hop sets the handle to 0 and does
    // not keep an earlier value.
    env->output_ifh =
        next_hop ? interface_of_adjacency((*next_hop)[te_nh_adjacency_st::rsvp::tx_adj_ptr]) : 0;
}

// ---- Egress

std::optional<nfpkt_type_e> sampled_as(const uidb_egr_st& interface, egr_pass pass) {
    using enum egr_pass;
    const auto when = [&](auto enable, nfpkt_type_e type) {
        return interface[enable] ? std::optional(type) : std::nullopt;
    };
    // These two have to be tested before `is_labelled`, which rejects the remaining labelled
    // passes.
    if (pass == mpls || pass == p2mp) return when(egr_l3_f::mpls_nf_en, NF_TYPE_MPLS);
    if (is_labelled(pass)) return {};
    if (pass == ipv4 || pass == gre_v4_encap || pass == srv6_end_v4 || pass == ipm4)
        return when(egr_l3_f::ipv4_nf_en, NF_TYPE_RAW_V4);
    // Each pass not named above ends here as IPv6, so a new pass that carries anything else must
    // be listed earlier.
    return when(egr_l3_f::ipv6_nf_en, NF_TYPE_RAW_V6);
}

u32 input_interface(env_t env, egr_pass pass) {
    if (is_labelled(pass) && env->flags.ing_te_nh_bkup_egr_sr_te_thread) return env->mpls.sr_te_input_ifh;
    const u32 handle = received_fabric_header(env)[fab_f::uni::input_if_handle];
    // A handle with its lowest bit set is reported as 0: 0x41 gives 0, while 0x40 is kept.
    return handle & 1 ? 0 : handle;
}

// A packet that came with a next-hop index has had no lookup in this stage.
template <class Family>
void find_route_for_record(env_t env) {
    // The search works on the same `dst_leaf` and `rldi` that forwarding uses, hence the guard.
    // What the record needs is copied to `nf` before the guard's scope ends.
    const state_aside aside(env);
    if (!ip_egr_netflow_route<Family>(env)) return;
    netflow_save_dst_leaf_fields(env);
    if (env->dst_leaf[leaf_f::recursive]) env->nf.bgp_next_hop = env->rldi[rldi_f::bgp_next_hop];
}

}  // namespace

void ing_netflow_part_1_2(env_t env, bufhdr_l3_type_e l3_type) {
    const nfpkt_type_e type = l3_type == bufhdr_l3_type_ipv4_e   ? NF_TYPE_RAW_V4
                              : l3_type == bufhdr_l3_type_ipv6_e ? NF_TYPE_RAW_V6
                                                                 : NF_TYPE_MPLS;
    // The length is taken from `network_start`, so the record's byte count leaves out the link
    // header.
    if (!sample(env, stage::ing, type, env->length_from(env->network_start))) return;
    enable_tail_processing(env, tail_proc_netflow);
    env->input_ifh = env->ing_uidb[ing_l3_f::uidb_ifhandle];
    // The tail step looks up the source address in this VRF.
    env->vrf_id = env->ing_uidb[ing_l3_f::table_id];

    if (type == NF_TYPE_MPLS) {
        env->nf.stack_length = received_stack_length(env);
        // Saves the frame up to the source address of an IPv4 header behind the labels, which
        // takes in the TTL and checksum. With a 14-byte link header and one label that is 14 + 4 +
        // 12 = 30 bytes. `record_mpls_ing` reads the stack from this copy.
        pkt_ing_save_hdr(env, env->l2_hdr_len + env->nf.stack_length + offsetof(ipv4_hdr_st, src),
                         &label_in_hand(env));
    } else {
        env->orig_dscp = type == NF_TYPE_RAW_V4 ? ip_header<ipv4_family>(env).traffic_class()
                                                : ip_header<ipv6_family>(env).traffic_class();
    }
}

void ip_ing_netflow_part_4(env_t env) {
    // Such a leaf names the interface itself, so there is no next hop to note and no path to
    // follow.
    if (env->dst_leaf[leaf_f::fast_switch]) {
        env->output_ifh = env->dst_leaf[leaf_f::fast_switch::if_handle];
        return;
    }
    // Without the flag, `rldi` does not belong to this packet's route.
    if (env->flags.rldi_valid) env->nf.bgp_next_hop = env->rldi[rldi_f::bgp_next_hop];
    te_frr_out_ifh_update(env);
}

void ip_ing_netflow_part_5(env_t env) { netflow_save_dst_leaf_fields(env); }

void mpls_ing_netflow_part_4(env_t env) {
    // A packet that goes on as IP gets no interface from its label.
    if (env->flags.mpls_to_ip) return;
    if (env->label_leaf[label_leaf_f::collapsed])
        env->output_ifh = interface_of_adjacency(env->label_leaf[label_leaf_f::collapsed::tx_adj_ptr]);
    else
        te_frr_out_ifh_update(env);
}

void l3_egr_netflow(env_t env, egr_pass pass) {
    const std::optional<nfpkt_type_e> type = sampled_as(env->egr_uidb, pass);
    // The link header is taken off here too: a frame of 1514 bytes with a 14-byte header counts as
    // 1500.
    if (!type || !sample(env, stage::egr, *type, env->l2_frame_len - env->l2_hdr_len)) return;

    env->input_ifh = input_interface(env, pass);
    // Returns before the tail step is armed, so a labelled packet whose input interface is unknown
    // yields no record.
    if (type == NF_TYPE_MPLS && env->input_ifh == 0) return;
    enable_tail_processing(env, tail_proc_netflow);
    if (const auto* const extension = table_entry<EGR_UIDB_EXT_STR>(env->egr_uidb_index))
        env->output_ifh = (*extension)[egr_ext_l3_f::uidb_ifhandle];

    // A multicast copy carries its VRF in the fabric header and gets no route search, so its
    // destination AS and prefix length stay as `sample` left them.
    if (pass == egr_pass::ipm4 || pass == egr_pass::ipm6)
        env->vrf_id = received_fabric_header(env)[fab_f::mc::vrf];
    else if (type == NF_TYPE_RAW_V4)
        find_route_for_record<ipv4_family>(env);
    else if (type == NF_TYPE_RAW_V6)
        find_route_for_record<ipv6_family>(env);
    else if (pass == egr_pass::mpls)
        env->vrf_id = 0;  // a switched label is in no VRF: else the record took whatever the last packet left
}

}  // namespace fwd
