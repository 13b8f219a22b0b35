// A pseudowire that ends on an interface of the router's own. This pass only finds that interface and the
// packet within; a further one receives the packet there.
#include "dplane/ingress_drop.h"
#include "dplane/mpls/ingress/packet.h"
#include "host/ethernet.h"
#include "npu/ports.h"
#include "npu/tail.h"

namespace fwd {

namespace {

enum pwhe_vc_type_e : u8 { PWHE_VC_ETHERNET = 0, PWHE_VC_IP = 2 };

// The sub-interfaces of all head-ends are known to the host as those of the first port. 0 without a match.
u32 uidb_index_of_vlan(ethernet_tags tags) {
    const u32 interface = ethernet_match_interface(port_maps.port_index_to_hw_if_index[0], tags);
    return interface ? port_maps.sw_if_index_to_uidb_index[interface] : 0;
}

}  // namespace

packet_disposed mpls_ing_pwhe_decap(env_t env, mpls_hdr_st& label) {
    using f = struct label_leaf_f::pwhe;
    const label_ufib_leaf_fields_st& leaf = env->label_leaf;
    const u8 vc_type = leaf[f::vc_type];
    if (vc_type != PWHE_VC_ETHERNET && vc_type != PWHE_VC_IP) return drop_packet_no_counter(env);

    const u8* const start = behind(label) + leaf[label_leaf_f::flow_label_dispose] * label_length +
                            leaf[f::cw_enable] * control_word_length;
    const bytes_view inner = env->bytes_from(start);
    const ethernet_tags tags = vc_type == PWHE_VC_ETHERNET ? ethernet_parse_tags(inner) : ethernet_tags{};
    const u32 l3_offset =
        vc_type == PWHE_VC_ETHERNET ? sizeof(ether_hdr) + tags.count * sizeof(vlan_tag_st) : 0;
    if (inner.size() <= l3_offset)
        return l3_ing_drop(env, counter::mpls_invalid_payload_when_disposing_all_labels,
                           NF_DROP_REASON_UNSUPPORTED);

    const u32 uidb_index = tags.count ? uidb_index_of_vlan(tags) : leaf[f::uidb_index];
    if (tags.count && !uidb_index)
        return drop_packet(env, counter::pwhe_decap_sub_interface_uidb_lookup_failed);

    env->l2_hdr_len = start - env->pkt_start;
    multipass_param_t& next = env->multipass_param;
    next.entry_code = MPLS_PWHE_DECAP_ING;
    next.internal_qos_info = env->internal_qos_info;
    next.pwhe_decap = {.pwhe_uidb_index = u16(uidb_index),
                       .l3_offset = u16(l3_offset),
                       .vc_type = vc_type,
                       .vport_key = leaf[f::vport_key],
                       .mpls_value = std::bit_cast<u32>(env->mpls.orig_mpls_hdr),
                       .input_handle = env->ing_uidb[ing_l3_f::uidb_ifhandle]};
    env->flags.skip_xmit = true;
    enable_tail_processing(env, tail_proc_multipass);
    return {};
}

}  // namespace fwd
