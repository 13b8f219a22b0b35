// A copy into a bridge domain. It leaves its BVI as a frame, and once the BVI's other tail work has seen it,
// enters the bridging egress as if that frame had come across the fabric.
#include "dplane/ip/egress/rewrite.h"
#include "dplane/l2/bridge/bridge.h"
#include "dplane/multicast/copy.h"
#include "tables/bridge/physical.h"

namespace fwd {

namespace {

// Takes the domain and the port from `multipass_param.bvi_l2`, so `rep_fwd_ipmc_skip_xmit` must
// have filled them for this copy.
void ipmc_egr_build_l2_flood_mc_dc3(env_t env, fabric_hdr_st& fab, nph_type_e type, u8 shg, u32 raw_hash) {
    using f = fab_f::l2;
    start_fabric_header(env, fab, f::layout)
        .set(fab_f::critical_inject, 0)
        .set(fab_f::nph_type, type)
        .set(f::l2_encaps_sz, env->l2_hdr_len)
        .set(f::shg_rackid, shg)
        .set(f::bd_id, env->multipass_param.bvi_l2.bd_id)
        .set(f::sxid, env->multipass_param.bvi_l2.sxid)
        .set(f::raw_hash, raw_hash);
    plat_fab_hdr_write_qos_info(env, fab);
}

}  // namespace

template <class Family>
void rep_fwd_ipmc_skip_xmit(const multicast_copy<Family>& copy) {
    const auto& [env, ip, ip_len, ole] = copy;
    env->flags.ipmc_special_ole = true;
    // On for this one call only: the header is to stay in `packet_rewrite`, from which the second
    // half copies it.
    env->flags.skip_xmit = true;
    plat_line_hdr_write(env, group_mac(ip.dst), Family::ether_type);
    env->flags.skip_xmit = false;

    const u32 stats_p = env->egr_uidb[uidb_egr_st::stats_p];
    // The IP pair counts the packet and the layer 2 pair the frame: 100 bytes of IP without tags
    // count as 100 and 14 + 100 = 114.
    count_pair(env, stats_p + multicast_output_pair<Family>, ip_len);
    count_pair(env, stats_p + STATS_IF_LAYER2_MCAST_OUTPUT_CNT, env->l2_frame_len);

    env->multipass_param.bvi_l2.sxid = env->egr_uidb_ext[egr_ext_l3_f::bvi::xid];
    env->multipass_param.bvi_l2.bd_id = env->egr_uidb_ext[egr_ext_l3_f::bvi::bd_id];
    enable_tail_processing(env, tail_proc_ipmc_virtual_intf);
}

template <class Family>
void ipmc_egr_process_virtual_intf(env_t env) {
    using domain_f = bridge_domain_results_st;
    env->tail_proc_enables = 0;  // the frame's tail work is its own
    const bridge_domain_results_st* const domain = table_entry<BD_STR>(env->multipass_param.bvi_l2.bd_id);
    if (!domain) {
        drop_packet(env, counter::drop_due_to_invalid_table_content);
        return;
    }
    // IPv6 is never treated as snooped here, so its copies are flooded whatever the domain says.
    const bool snooped = !Family::is_v6 && (*domain)[domain_f::igmp_snoop_en];
    // Kept before the new fabric header is built in front of the packet, where the received one
    // may lie.
    const u32 raw_hash = received_fabric_header(env)[fab_f::mc::raw_hash];

    u8* const start = prepend(env, multicast_packet(env), fab_f::l2::layout.length + env->l2_hdr_len);
    if (!start) return;
    env->curr_pkt_len = env->length_from(start);
    env->pkt_start = start;
    // The frame's header goes right behind the fabric header and ends where the IP packet starts.
    std::memcpy(start + fab_f::l2::layout.length, env->packet_rewrite.data(), env->l2_hdr_len);
    ipmc_egr_build_l2_flood_mc_dc3(env, fabric_hdr_st::at(start),
                                   snooped ? NPH_L2_MULTICAST_V4 : NPH_L2_FLOOD, (*domain)[domain_f::bvi_shg],
                                   raw_hash);
    // Must agree with the type written into the header above, as both follow from `snooped`.
    snooped ? l2mc_egr<ipv4_family>(env) : vpls_egr_fld(env);
}

#define INSTANCES(F)                                                \
    template void rep_fwd_ipmc_skip_xmit(const multicast_copy<F>&); \
    template void ipmc_egr_process_virtual_intf<F>(env_t);
// The templates are defined in this source, so each family needs its instances here for other
// callers to link.
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
