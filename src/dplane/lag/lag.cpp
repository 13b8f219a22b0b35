/*
 * Turns a bundle and a selector into one entry of the member table. Both stages go through
 * `find_member`: ingress gives it a hash and puts the resulting number into the fabric header, and
 * egress gives it that number, or a hash, and takes the member's port. The egress entry points
 * differ only in where their selector comes from, and share `choose_port` for the lookup. No other
 * member is tried when the chosen one cannot be used; the packet is then dropped by the entry
 * point, or by the caller of `base_egr_lag_process`.
 */
#include "dplane/lag/lag.h"

#include "dplane/monitor/netflow.h"
#include "npu/drop.h"
#include "npu/fabric.h"
#include "npu/hash_bits.h"
#include "tables/key_hash.h"
#include "tables/lag/physical.h"
#include "tables/memory.h"
#include "wire/punt_header.h"

namespace fwd {

namespace {

using bundle_f = lag_tbl_info_fields_st;
using member_f = lag_mem_info_fields_st;

// Zero is also the number of a real member, so callers must test `entry` and not `number`.
struct found_member {
    u32 number = 0;
    const lag_mem_info_fields_st* entry = nullptr;  // null if the bundle has no such member
};

// Finds the entry without asking whether the member is valid or local; that is left to the
// callers, whose needs differ.
found_member find_member(u16 lag_id, lag_selector selector) {
    const lag_tbl_info_fields_st* const bundle = table_entry<LAG_INFO_STR>(lag_id);
    const u32 members = bundle && (*bundle)[bundle_f::valid] ? (*bundle)[bundle_f::num_members_global] : 0;
    // An unknown, invalid or empty bundle ends here, which also keeps the modulo below from
    // dividing by zero.
    if (members == 0) return {};

    u32 number = selector.value;
    // With five members, hash 0x123 (291) picks member 1; if the bundle truncates, only 0x23 (35)
    // is left and picks member 0.
    if (selector.use_hash) number = ((*bundle)[bundle_f::truncate_hash] ? u8(number) : number) % members;
    // A hash has been reduced below `members` already; this catches a member's number that is too
    // large for the bundle.
    if (number >= members) return {};
    return {number, table_entry<LAG_STR>((*bundle)[bundle_f::global_mem_base_ptr] + number)};
}

enum rhb_hash_select_e : u8 { RHB_HASH_DESTINATION = 1, RHB_HASH_SOURCE = 2 };

u32 folded(ipv4_addr_t address) { return address.value(); }

// Folds 16 bytes into 32 bits, with a sum that may wrap: 2001:db8::1 gives 0 ^ (0x20010db8 + 1) =
// 0x20010db9.
u32 folded(const ipv6_addr_t& address) {
    const auto w = [&](int word) { return load_be<u32>(&address[4 * word]); };
    return (w(1) + w(2)) ^ (w(0) + w(3));
}

// Any `select` but the destination means the source here, so the caller must have refused unknown
// values. With the other two inputs fixed at 0, all packets with the same chosen address get the
// same hash, from 0 to 4095.
u16 address_hash(const auto& ip, u8 select) {
    return hash_3_tuple(folded(select == RHB_HASH_DESTINATION ? ip.dst : ip.src), 0, 0) & 0xfff;
}

lag_selector by_flow(u32 raw_hash) { return {hash_get_lag_bits(raw_hash), true}; }

// Native, SRv6 and MPLS passes keep the member that is already chosen, and GRE does so only when
// the interface or the encapsulation asks for it. The rest hash the flow here.
lag_selector l3_selector(env_t env, egr_pass pass) {
    const bool follows_ingress = is_gre(pass) ? env->egr_uidb[egr_l3_f::bundle_lb_hash_en] ||
                                                    env->multipass_param.gre_encap_egr.use_lag_sel
                                              : is_native(pass) || is_srv6(pass) || pass == egr_pass::mpls;
    if (!follows_ingress) return by_flow(env->l3_raw_hash);
    // On this backup thread the member's number is in `env`, not in the fabric header.
    return {env->flags.ing_te_nh_bkup_egr_sr_te_thread ? env->lagm
                                                       : received_fabric_header(env)[fab_f::uni::lagm],
            false};
}

lag_selector l2_selector(env_t env, const xid_result_st& destination, bool injected) {
    using stored = struct xid_result_st::info::lag;
    const fabric_hdr_st& fab = received_fabric_header(env);
    // The destination's own hash goes before everything else. An extension of 0xa over a hash of
    // 0x5c gives 0xa5c, of which a truncating bundle uses only 0x5c.
    if (destination[xid_result_st::lb_hash_sel])
        return {(destination[stored::hash_ext] & 0xfU) << 8 | destination[stored::lag_raw_hash], true};
    if (env->flags.l2mcast || env->flags.l2_flood) return by_flow(fab[fab_f::l2::dxid]);  // a flood's hash
    if (!injected) return {fab[fab_f::l2::lagm], false};

    // In the fabric format the buffer header comes first, and the punt header must be sought
    // behind it.
    const size_t header_at = env->metadata().dst_format == DST_FORMAT_FABRIC ? fab_f::buffhdr_length : 0;
    return {punt_hdr_st::at(env->pkt_start + header_at)[punt_hdr_f::lagm], false};
}

std::optional<counter> choose_port(env_t env, lag_selector selector) {
    return base_egr_lag_process(env, env->egr_uidb[uidb_egr_st::lag_id], selector);
}

}  // namespace

std::optional<lag_member> lag_process_common_ing(env_t env, u16 lag_id, u16 lag_hash) {
    const auto [number, member] = find_member(lag_id, {lag_hash, true});
    if (member && (*member)[member_f::valid]) return lag_member{u8(number), (*member)[member_f::vqi_voq]};
    drop_packet(env, counter::l2_ingress_lag_no_match_drop);
    return {};
}

// Does not drop the packet, and does not ask whether the member is valid; 0 means that there is no
// such member.
u32 lag_member_queue(u16 lag_id, u8 lagm) {
    const lag_mem_info_fields_st* const member = find_member(lag_id, {lagm, false}).entry;
    return member ? (*member)[member_f::vqi_voq] : 0;
}

// The address hash goes before the adjacency's fixed hash, and that before the flow's. Only the
// member's number is written; its queue can be had again from `lag_member_queue`.
feature_rc_e lag_process_l3_adj_ing(env_t env, const u8* l3_hdr, fabric_hdr_st& fab, u32 raw_hash) {
    const rxadj_fields_st& adjacency = env->rx_adj;
    u16 hash = hash_get_lag_bits(raw_hash);
    if (adjacency[rxadj_f::wtrqs_en]) {
        const ing_fwd_thread_st thread = env->ing_fwd_thread_bits;
        const u8 select = adjacency[rxadj_f::lag::rhb_hash_select];
        // Below, whatever is not IPv4 is read as IPv6, so other protocols must be turned away
        // first.
        if (!thread.may_hash_addresses)
            return drop_packet(env, counter::lag_ingress_wtrqs_enabled_for_wrong_protocol);
        if (select != RHB_HASH_DESTINATION && select != RHB_HASH_SOURCE)
            return drop_packet(env, counter::lag_ingress_wtrqs_unknown_hash_selection);
        hash = thread.ipv4 ? address_hash(header_at<ipv4_hdr_st>(l3_hdr), select)
                           : address_hash(header_at<ipv6_hdr_st>(l3_hdr), select);
    } else if (adjacency[rxadj_f::rx_lag_hash_en]) {
        hash = adjacency[rxadj_f::lag::lag_hash];
    }

    const std::optional<lag_member> member =
        lag_process_common_ing(env, adjacency[rxadj_f::lag::lag_id], hash);
    if (!member) return FEATURE_RC_PKT_DISPOSED;
    fab.set(fab_f::uni::lagm, member->lagm);
    return FEATURE_RC_SUCCESS;
}

// A local member is taken without a look at its valid bit. On failure `egr_port_id` is left alone,
// and the counter tells a valid member on another network processor from one that is missing or
// invalid.
std::optional<counter> base_egr_lag_process(env_t env, u16 lag_id, lag_selector selector) {
    const lag_mem_info_fields_st* const member = find_member(lag_id, selector).entry;
    if (member && (*member)[member_f::np_local]) {
        env->egr_port_id = (*member)[member_f::np_port_id];
        return {};
    }
    return member && (*member)[member_f::valid] ? counter::l2_egress_lag_not_local
                                                : counter::l2_egress_lag_no_match_drop;
}

feature_rc_e l3_egr_lag_process(env_t env, egr_pass pass) {
    const std::optional<counter> failure = choose_port(env, l3_selector(env, pass));
    if (!failure) return FEATURE_RC_SUCCESS;
    if (!is_gre(pass)) l3_egr_netflow(env, pass);  // the packet will not reach its features
    return drop_packet(env, *failure);
}

feature_rc_e l2_egr_lag_process(env_t env, const xid_result_st& destination, bool injected) {
    const std::optional<counter> failure = choose_port(env, l2_selector(env, destination, injected));
    if (failure) return drop_packet(env, *failure);
    return FEATURE_RC_SUCCESS;
}

}  // namespace fwd
