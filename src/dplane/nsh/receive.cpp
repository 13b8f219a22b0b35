// Recognises and checks an NSH packet that is addressed to the router.
#include <optional>

#include "dplane/entries.h"
#include "dplane/nsh/nsh.h"
#include "npu/tail.h"

namespace fwd {

namespace {

constexpr size_t max_inner_tags = 4;

std::optional<counter> find_fault(const nsh_base_hdr_st& base, size_t length) {
    if (base.md_type != NSH_MD_FIXED && base.md_type != NSH_MD_VARIABLE)
        return counter::md_type_is_nsh_base_header_not_valid;
    if (base.next_protocol == NSH_NEXT_PROT_INVALID || base.next_protocol > NSH_NEXT_PROT_ETH)
        return counter::next_protocol_in_nsh_header_unknown;
    if (base.version() != 0) return counter::nsh_header_has_invalid_version;
    if (base.md_type == NSH_MD_VARIABLE) return counter::nsh_md_type_2_unsupported;
    if (base.words() != nsh_hdr_md_type_one_st::words) return counter::nsh_packet_length_is_not_valid;
    if (base.c_bit()) return counter::mismatch_between_md_type_and_critical_c_bit;
    if (length < sizeof(nsh_hdr_md_type_one_st)) return counter::nsh_packet_length_is_not_valid;
    return {};
}

}  // namespace

feature_rc_e nsh_process_ipv4_ing_forus(env_t env, ipv4_hdr_st& ip, u32 ifhandle, u16 vrf) {
    constexpr size_t least_nsh = 8;  // the base header and the service path
    const bytes_view payload = udp_tunnel_payload(env, ip, UDP_PORT_VXLAN_GPE);
    if (payload.size() < sizeof(vxlan_hdr_st) + least_nsh ||
        header_at<vxlan_hdr_st>(payload.data()).next_protocol != vxlan_hdr_st::gpe_nsh)
        return FEATURE_RC_SUCCESS;

    const bytes_view packet = payload.subspan(sizeof(vxlan_hdr_st));
    if (const auto why = find_fault(header_at<nsh_base_hdr_st>(packet.data()), packet.size()))
        return drop_packet(env, *why);

    const auto& nsh = header_at<nsh_hdr_md_type_one_st>(packet.data());
    const bytes_view inner = packet.subspan(sizeof nsh);
    const size_t l2_length =
        nsh.base.next_protocol == NSH_NEXT_PROT_ETH ? walk_vlan_tags(inner, max_inner_tags).l2_length() : 0;
    const u8* const origin = env->vlib_buffer->pre_data();
    env->nsh = {.spi = nsh.spi,
                .si = nsh.si,
                .mdata = nsh.context,
                .ifhandle = ifhandle,
                .hash = env->l3_raw_hash,
                .vrf_id = vrf,
                .outer_l3_offset = u16(start_of(ip) - origin),
                .inner_l3_offset = u16(inner.data() - origin + l2_length),
                .classify = false};
    enable_tail_processing(env, tail_proc_nsh);
    return FEATURE_RC_PKT_DISPOSED;
}

}  // namespace fwd
