// From a packet to its class under a routing policy, which can also match where the packet came from.
#include "dplane/classify/keys.h"
#include "dplane/pbr/pbr.h"

namespace fwd {

namespace {

template <class Key>
void search(env_t env, tcam_protocol_e protocol, Key& key) {
    const auto policy = pbr_info_st{}
                            .set(pbr_info_st::pbr_id, env->ing_uidb[ing_l3_f::pbr_id])
                            .set(pbr_info_st::app_id, env->ing_uidb[ing_l3_f::app_id]);
    key.set(Key::pbr_info, policy).set(Key::uidb_index, env->baf[baf_f::uidb_index]);
    keep_match(env->classify.pbr,
               search_linear(classification_entry<TCAM_ID_PBR>(policy[pbr_info_st::pbr_id], protocol), key));
}

}  // namespace

template <class Family>
void ip_ing_pbr_part_1(env_t env) {
    using f = std::conditional_t<Family::is_v6, pbr_ipv6_lookup_key_st, pbr_ipv4_lookup_key_st>;
    const auto& ip = ip_header<Family>(env);
    const ip_l4_info_st l4 = upper_layer(env, ip);
    f key{policy_key(env, ip, l4, env->orig_ttl_or_hlim, frame_tags(env, env->pkt_start))};
    key.set(f::pkt_len, ip.packet_length()).set(f::src_mac, header_at<ether_hdr>(env->pkt_start).src);
    if constexpr (Family::is_v6) {  // this key has no port ranges, and flags for every piece of a TCP segment
        key.set(f::src_gt_1023, 0).set(f::dst_gt_1023, 0);
        if (key[f::tcp]) key.set(f::prot_tcp_flags / prot_tcp_flags_st::protocol, l4.tcp_flags);
    }
    search(env, Family::tcam_protocol, key);
}

#define INSTANCES(F) template void ip_ing_pbr_part_1<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

void mpls_ing_pbr_part_1(env_t env, mpls_hdr_st top) {
    using f = pbr_mpls_lookup_key_st;
    search(env, TCAM_PROTO_MPLS, f{}.set(f::mpls_hdr, std::bit_cast<u32>(received_label(env, top))));
}

}  // namespace fwd
