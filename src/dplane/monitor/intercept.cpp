#include "dplane/monitor/intercept.h"

#include "dplane/classify/keys.h"
#include "lookup/tcam/classify.h"
#include "npu/policer.h"
#include "tables/monitor/physical.h"
#include "tables/policer/static_policers.h"

namespace fwd {

namespace {

constexpr u8 li_app_id = 4;

template <class Key>
Key common_key(env_t env, const auto& ip) {
    const ip_l4_info_st l4 = upper_layer(env, ip);
    const bool tcp = l4.protocol == IP_PROTO_TCP;
    return Key{}
        .set(Key::app_id, li_app_id)
        .set(Key::vrf_id, env->ing_uidb[ing_l3_f::table_id])
        .set(Key::dscp, ip.traffic_class())
        .set(Key::protocol_tcp, tcp)
        .set(Key::prot_tflags, tcp ? l4.tcp_flags : l4.protocol)
        .set(Key::l4_ports, std::bit_cast<l4_ports_st>(std::array{l4.src_port, l4.dst_port}));
}

u32 search(env_t env, const ipv4_hdr_st& ip) {
    using f = acl_ipv4_li_lookup_key_st;
    f key = common_key<f>(env, ip);
    key.set(f::ipv4, 1).set(f::fragment, ip.is_fragment());
    key.set(f::src_addr, ip.src.value()).set(f::dest_addr, ip.dst.value());
    return search_linear(classification_entry<TCAM_ID_IPV4_LI>(0), key);
}

u32 search(env_t env, const ipv6_hdr_st& ip) {
    using f = acl_ipv6_li_lookup_key_st;
    f key = common_key<f>(env, ip);
    key.set(f::flow_label, ip.flow_label()).set(f::fragment, env->ipv6_eh_flags.frag);
    key.set(f::ipv6_src_addr, ip.src).set(f::ipv6_dest_addr, ip.dst);
    return search_linear(classification_entry<TCAM_ID_IPV6_LI>(0), key);
}

// Keeps the match, with the front of the header before marking or a further hop changes it.
template <class Family>
void look_up(env_t env, const u8* packet, bool labelled) {
    if (!env->ing_port[Family::intercept_enabled]) return;
    const auto* const ip = header_in<typename Family::header>(env->bytes_from(packet));
    const u32 match = ip ? search(env, *ip) : 0;
    if (!match) return;

    auto received = *ip;
    if (!labelled) received.set_ttl(env->orig_ttl_or_hlim);
    env->flags.li_matched = true;
    env->li = {.tcam_result_ptr = match,
               .tail_bit = labelled ? Family::labelled_intercept_tail : Family::intercept_tail,
               .payload = packet,
               .length = std::min<u32>(ip->packet_length(), env->length_from(packet))};
    std::memcpy(env->li.front.data(), &received, env->li.front.size());
}

void take_frame(env_t env, const u8* frame, u32 tap_index) {
    env->li = {.sub_li_tap_index = tap_index, .payload = frame, .length = env->l2_frame_len};
    enable_tail_processing(env, tail_proc_li_rep__l2);
}

}  // namespace

template <class Family>
void li_tcam_lookup(env_t env) {
    look_up<Family>(env, env->network_start, false);
}

#define INSTANCES(F) template void li_tcam_lookup<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

void li_tcam_lookup__mpls(env_t env, const mpls_hdr_st& top) {
    if (!top.eos()) return;
    const u8* const packet = start_of(top) + sizeof top;
    const u8 version = ip_version_of(env->bytes_from(packet));
    if (version == 4) look_up<ipv4_family>(env, packet, true);
    if (version == 6) look_up<ipv6_family>(env, packet, true);
}

void li_arm_copy(env_t env) {
    const acl_li_st& line = tcam_result<LI_STR>(env->li.tcam_result_ptr);
    if (!line[acl_li_st::flags_valid]) return;
    if (police_lookup<STATIC_POLICER_STR>(env, env->curr_pkt_len, POLICER_STATIC_LI_PACKET) == POLICE_CONFORM)
        enable_tail_processing(env, env->li.tail_bit);
    else if (const u32 stats_ptr = line[acl_li_st::stats_ace_id])
        li_count(env, stats_ptr + LI_STATS_POLICED);
}

void l2_ing_li(env_t env) {
    if (env->baf[baf_f::ext_req] && env->ing_uidb_ext[ing_ext_l2_f::sub_li_en])
        take_frame(env, env->pkt_start, env->ing_uidb_ext[ing_ext_l2_f::sub_li_tap_index]);
}

void l2_egr_li(env_t env) {
    if (env->egr_uidb[egr_l2_f::ext_req] && env->egr_uidb_ext[egr_ext_l2_f::sub_li_en])
        take_frame(env, env->l2_start, env->egr_uidb_ext[egr_ext_l2_f::sub_li_tap_index]);
}

}  // namespace fwd
