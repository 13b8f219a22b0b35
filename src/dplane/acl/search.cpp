// The first stage of each kind of access list, and the later ones of a Layer 2 interface.
#include <optional>

#include "dplane/acl/ip_search.h"
#include "dplane/classify/saved_header.h"
#include "npu/fabric.h"

namespace fwd {

namespace {

using acl_search::search_ip;

void search_ethernet(env_t env, acl_info_st list, const u8* frame) {
    using f = ES_acl_lookup_key_st;
    const f key = ethernet_key(env, frame).copy(list, f::acl_id, f::acl_common);
    keep_match(env->classify.acl, search_linear(classification_entry<TCAM_ID_L2_ACL>(key[f::acl_id]), key));
}

template <class Family>
void search_carried(env_t env, acl_info_st list) {
    const carried_packet<Family> packet(env);
    env->orig_ttl_or_hlim = packet.ip.ttl;
    search_ip(env, list, packet.ip, packet.l4, packet.ip.ttl);
}

// Only a line that shows the frame to somebody needs it as it came.
FWD_INLINE void save_header_if_shown(env_t env) {
    if (any_set(acl_result(env), acl_str::log_punt, acl_str::icmp_punt, acl_str::span_capture)) [[unlikely]]
        pkt_ing_save_hdr(env, env->l2_hdr_len);
}

// ---- Layer 2 interfaces

// Which of its lists an interface applies to a frame.
struct l2_list {
    bufhdr_l3_type_e family;  // as in `acl_subject`
    acl_info_st info;
    bool enabled;
};

template <class F>
std::optional<l2_list> list_for(const auto& interface, auto ipv6_acl_info, bufhdr_l3_type_e l3_type) {
    if (interface[F::l2_acl_en]) return l2_list{bufhdr_l3_type_other_e, interface[F::acl_info], true};
    if (l3_type == bufhdr_l3_type_ipv4_e)
        return l2_list{l3_type, interface[F::acl_info], interface[F::ipv4_acl_en] != 0};
    if (l3_type == bufhdr_l3_type_ipv6_e)
        return l2_list{l3_type, interface[ipv6_acl_info], interface[F::ipv6_acl_en] != 0};
    return {};
}

std::optional<l2_list> ingress_list(env_t env, bufhdr_l3_type_e l3_type) {
    return list_for<ing_l2_f>(env->ing_uidb, ing_l2_f::ipv6_acl_info, l3_type);
}

std::optional<l2_list> egress_list(env_t env) {
    const u16 type = zero_extended<be16>(env->bytes_from(env->network_start - sizeof(be16))).value();
    const bufhdr_l3_type_e l3_type = type == ETHERTYPE_IPV4   ? bufhdr_l3_type_ipv4_e
                                     : type == ETHERTYPE_IPV6 ? bufhdr_l3_type_ipv6_e
                                                              : bufhdr_l3_type_other_e;
    return list_for<egr_l2_f>(env->egr_uidb, uidb_egr_st::ipv6_acl_info, l3_type);
}

void l2_acl_part_1(env_t env, l2_list list, const u8* frame) {
    if (list.family == bufhdr_l3_type_ipv4_e) return search_carried<ipv4_family>(env, list.info);
    if (list.family == bufhdr_l3_type_ipv6_e) return search_carried<ipv6_family>(env, list.info);
    search_ethernet(env, list.info, frame);
}

feature_rc_e l2_acl_parts_2_to_5(env_t env, stage direction, l2_list list, u16 uidb_index) {
    const bytes_view packet = env->bytes_from(env->network_start);
    acl_subject subject{direction, false, list.family, env->l2_frame_len};
    if (!subject.is_ES())
        subject.length = subject.is_ipv4() ? zero_extended<ipv4_hdr_st>(packet).packet_length()
                                           : zero_extended<ipv6_hdr_st>(packet).packet_length();
    acl_part_2(env, subject.is_ipv4());
    acl_part_3(env, uidb_index);
    return acl_parts_4_5(env, subject);
}

}  // namespace

template <class Family>
void ip_ing_acl_part_1(env_t env) {
    ip_ing_acl_search<Family>(env, env->ing_uidb[Family::ing::acl_info]);
    save_header_if_shown(env);
}

template <class Family>
void ip_egr_acl_part_1(env_t env) {
    const auto& ip = ip_header<Family>(env);
    search_ip(env, env->egr_uidb[Family::egr::acl_info], ip, upper_layer(env, ip), ip.ttl);
}

#define INSTANCES(F)                           \
    template void ip_ing_acl_part_1<F>(env_t); \
    template void ip_egr_acl_part_1<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

bool l2_ing_acl_enabled(env_t env, bufhdr_l3_type_e l3_type) {
    const std::optional<l2_list> list = ingress_list(env, l3_type);
    return list && list->enabled;
}

void l2_ing_acl_part_1(env_t env, bufhdr_l3_type_e l3_type) {
    const std::optional<l2_list> list = ingress_list(env, l3_type);
    if (!list) return;
    l2_acl_part_1(env, *list, env->pkt_start);
    save_header_if_shown(env);
}

feature_rc_e l2_ing_acl_part_2(env_t env, bufhdr_l3_type_e l3_type) {
    const std::optional<l2_list> list = ingress_list(env, l3_type);
    return list ? l2_acl_parts_2_to_5(env, stage::ing, *list, env->baf[baf_f::uidb_index])
                : FEATURE_RC_SUCCESS;
}

bool l2_egr_acl_enabled(env_t env) {
    const std::optional<l2_list> list = egress_list(env);
    return list && list->enabled && !received_fabric_header(env)[fab_f::critical_inject];
}

void l2_egr_acl_part_1(env_t env) {
    if (const std::optional<l2_list> list = egress_list(env)) l2_acl_part_1(env, *list, env->l2_start);
}

feature_rc_e l2_egr_acl_part_2(env_t env, u16 uidb_index) {
    const std::optional<l2_list> list = egress_list(env);
    return list ? l2_acl_parts_2_to_5(env, stage::egr, *list, uidb_index) : FEATURE_RC_SUCCESS;
}

}  // namespace fwd
