#include "dplane/monitor/loopback.h"

#include "dplane/classify/keys.h"
#include "lookup/tcam/classify.h"
#include "npu/fabric.h"
#include "npu/transmit.h"

namespace fwd {

namespace {

// The classifier knows only the two standard kinds of tag; any other is a type to it.
u8 tag_type(const vlan_tag_st& tag) {
    return tag.tpid == be16(ETHERTYPE_VLAN) ? 1 : tag.tpid == be16(ETHERTYPE_DOT1AD) ? 2 : 0;
}

bool edpl_tcam_lookup(env_t env) {
    constexpr u8 edpl_app_id = 6;
    struct tagged_frame {
        mac_addr_t dst, src;
        vlan_tag_st tags[3];
    };
    const auto frame = zero_extended<tagged_frame>(env->bytes_from(env->pkt_start));

    using f = edpl_lookup_key_st;
    f key{};
    key.set(f::app_id, edpl_app_id).set(f::uidb, env->baf[baf_f::uidb_index]);
    key.set(f::dmac, frame.dst).set(f::smac, frame.src);
    const vlan_tag_st* tag = frame.tags;
    const auto take_tag = [&](auto valid, auto type, auto control) {
        if (!tag_type(*tag)) return;
        key.set(valid, 1).set(type, tag_type(*tag)).set(control / vlan_st::tci, tag->tci.value());
        ++tag;
    };
    take_tag(f::outer_vlan_valid, f::outer_vlan_type, f::outer_vlan);
    take_tag(f::inner_vlan_valid, f::inner_vlan_type, f::inner_vlan);
    key.set(f::etype, tag->tpid.value());
    return search_linear(classification_entry<TCAM_ID_EDPL>(0), key);
}

packet_disposed loop_back(env_t env, u32 ifhandle) {
    const u32 port = env->baf[baf_f::baf_port];
    if (!read_entry<ING_PORT_STR>(port, env->ing_port) || !read_entry<EGR_PORT_STR>(port, env->egr_port))
        return drop_packet(env, counter::drop_due_to_invalid_table_content);

    ether_hdr& eth = header_at<ether_hdr>(env->pkt_start);
    if (is_group_mac(eth.dst)) eth.dst = env->egr_port[egress_port_st::if_mac];
    std::swap(eth.dst, eth.src);

    using f = fab_f::lpbk;
    const fabric_hdr_st& fab = start_fabric_header(env, env->fabric_rewrite(), f::layout)
                                   .set(fab_f::nph_type, NPH_EFM_LOOPBACK)
                                   .set(f::pkt_len, env->curr_pkt_len)
                                   .set(f::input_if_handle, env->ing_port[ingress_port_st::port_if_handle])
                                   .set(f::parent_if_handle, ifhandle);
    return transmit(env, {fabric_bytes(fab, f::layout), {}, env->pkt_start, env->curr_pkt_len}, DISP_TO_FAB);
}

}  // namespace

template <class Family>
feature_rc_e ip_ing_edpl(env_t env) {
    if (!edpl_tcam_lookup(env)) return FEATURE_RC_SUCCESS;
    auto& ip = ip_header<Family>(env);
    ip.ttl = env->orig_ttl_or_hlim;
    if constexpr (!Family::is_v6) ip.checksum.set(env->orig_ipv4_checksum);
    return loop_back(env, env->ing_uidb[ing_l3_f::uidb_ifhandle]);
}

#define INSTANCES(F) template feature_rc_e ip_ing_edpl<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

feature_rc_e l2_ing_edpl(env_t env) {
    if (!edpl_tcam_lookup(env)) return FEATURE_RC_SUCCESS;
    read_entry<ING_UIDB_EXT_STR>(env->baf[baf_f::uidb_index], env->ing_uidb_ext);
    return loop_back(env, env->ing_uidb_ext[ing_ext_l2_f::uidb_ifhandle]);
}

}  // namespace fwd
