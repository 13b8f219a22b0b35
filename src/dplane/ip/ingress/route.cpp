#include "dplane/ip/ingress/route.h"

#include "base/text.h"
#include "dplane/entries.h"
#include "dplane/ingress_drop.h"
#include "dplane/lpts/for_us.h"
#include "dplane/punt/ip.h"
#include "lookup/hash/search.h"

namespace fwd {

namespace {

std::string address_text(ipv4_addr_t address) { return ipv4_text(address.value()); }
std::string address_text(const ipv6_addr_t& address) { return ipv6_text(address); }

}  // namespace

// Whether it is punted for an answer or dropped, the trace says why.
template <class Header>
packet_disposed ip_ing_no_route(env_t env, Header& ip, bool pass2) {
    if (env->vlib_buffer->traced()) [[unlikely]]
        trace_note(env, "no route to " + address_text(ip.dst));
    constexpr counter why = family_of<Header>::ingress_no_match_on_prefix_lookup;
    return punt_icmp_check_ing(env, ip, NF_DROP_REASON_UNROUTABLE, why,
                               pass2 ? ip_pass::second : ip_pass::first);
}
template packet_disposed ip_ing_no_route(env_t, ipv4_hdr_st&, bool);
template packet_disposed ip_ing_no_route(env_t, ipv6_hdr_st&, bool);

func_rc_e ipv6_ing_ll(env_t env, ipv6_hdr_st& ip) {
    using key_f = hvx_ipv6_ll_key_st;
    const auto* const found =
        hash_find<IPV6_LL_STR>(key_f{}
                                   .set(key_f::ll_ifhandle, env->ing_uidb[ing_l3_f::uidb_ifhandle])
                                   .set(key_f::ll_dst_ip, ip.dst));
    if (!found) return punt_process_ipv6_ing_ll_lookup_fail(env, ip);
    read_dst_leaf(env, (*found)[hvx_ipv6_ll_st::leaf_ptr]);
    return RC_SUCCESS;
}

template <class Header>
func_rc_e ip_ing_vrf_fallback(env_t env, Header& ip, bool pass2) {
    using Family = family_of<Header>;
    const u32 leaf_index =
        lookup_destination<Family>(env, env->dst_leaf[leaf_f::nr_fwd::fallback_vrfid], ip.dst);
    if (!leaf_index) return ip_ing_no_route(env, ip, pass2);
    read_dst_leaf(env, leaf_index);
    if (!env->dst_leaf[leaf_f::vrf_fallb_or_srv6_vrfid]) return RC_SUCCESS;
    return l3_ing_drop(env, Family::ingress_double_vrf_fallback, NF_DROP_REASON_UNROUTABLE);
}
template func_rc_e ip_ing_vrf_fallback(env_t, ipv4_hdr_st&, bool);
template func_rc_e ip_ing_vrf_fallback(env_t, ipv6_hdr_st&, bool);

template <class Header>
func_rc_e ip_ing_resolve_leaf(env_t env, Header& ip, bool pass2) {
    if (env->dst_leaf[leaf_f::vrf_fallb_or_srv6_vrfid] && !env->flags.srv6_thread &&
        ip_ing_vrf_fallback(env, ip, pass2))
        return RC_PKT_DISPOSED;
    if (env->dst_leaf[leaf_f::ifib_lookup]) {
        env->flags.for_us = true;
        env->flags.nrldi_invalid = true;
    }
    return RC_SUCCESS;
}
template func_rc_e ip_ing_resolve_leaf(env_t, ipv4_hdr_st&, bool);
template func_rc_e ip_ing_resolve_leaf(env_t, ipv6_hdr_st&, bool);

template <class Header>
func_rc_e ip_ing_follow_route(env_t env, Header& ip, ip_route_request request) {
    if (!has_route(env)) return ip_ing_no_route(env, ip, request.thread.pass2);

    plat_fab_hdr_write_qos_info(env,
                                plat_fab_hdr_write_ip_uni_part_1(env, request.vrf, request.input_ifhandle));
    if (ip_ing_resolve_leaf(env, ip, request.thread.pass2)) return RC_PKT_DISPOSED;
    if (env->flags.for_us) return RC_SUCCESS;
    return l3_ing_walk_chain(start_ing_chain(env, request.thread, start_of(ip), env->l3_raw_hash));
}
template func_rc_e ip_ing_follow_route(env_t, ipv4_hdr_st&, ip_route_request);
template func_rc_e ip_ing_follow_route(env_t, ipv6_hdr_st&, ip_route_request);

template <class Header>
func_rc_e ip_ing_route_intercept(env_t env, Header& envelope) {
    using Family = family_of<Header>;
    find_dst_leaf(env, envelope, 0);
    if (!has_route(env)) return drop_packet(env, Family::li_no_match_on_prefix_lookup);
    plat_fab_hdr_write_qos_info(env, plat_fab_hdr_write_ip_uni_part_1(env, 0, 0));
    return l3_ing_walk_chain(
        start_ing_chain(env, ing_thread::intercept<Family>, start_of(envelope), env->l3_raw_hash));
}
template func_rc_e ip_ing_route_intercept(env_t, ipv4_hdr_st&);
template func_rc_e ip_ing_route_intercept(env_t, ipv6_hdr_st&);

}  // namespace fwd
