// The behaviours at ingress. The first part of each runs in place of the plain chain; the second waits for
// the interface's features, so that these see the packet as it came.
#include "dplane/srv6/ingress.h"

#include "dplane/entries.h"
#include "dplane/ingress_drop.h"
#include "dplane/srv6/endpoint.h"
#include "dplane/srv6/route.h"

namespace fwd {

namespace {

// ---- The second parts

void go_to_next_segment(env_t env, ipv6_hdr_st& ip, transmit_st& frame) {
    // A routing header still in use leaves the frame as it was. With 40 bytes spent, the IPv6
    // header becomes a block of its own and the payload starts 80 bytes after the start of `ip`;
    // its length is the one already reduced by the update.
    if (const u32 spent = srv6_cmn_end_update_dest(env, ip))
        frame = {frame.encap1, bytes_of(ip), start_of(ip) + sizeof ip + spent, ip.payload_length.value()};
}

// The second lookup sends or drops the packet itself, so the caller is told that it is disposed
// of.
func_rc_e end(env_t env, ipv6_hdr_st& ip, transmit_st& frame) {
    go_to_next_segment(env, ip, frame);
    srv6_ing_tail_processing__end(env, ip, frame);
    return RC_PKT_DISPOSED;
}

// The neighbour may have to be reached through further segments, as on a repair path.
func_rc_e end_x(env_t env, ipv6_hdr_st& ip, transmit_st& frame) {
    // Without a next-hop index, the egress stage carries out the behaviour. Taking the step here
    // as well would use up two segments.
    if (!goes_by_nhindex(env)) return RC_SUCCESS;
    go_to_next_segment(env, ip, frame);
    if (!env->l3_sid_encaps.sr6i_sid_valid) return RC_SUCCESS;
    // Walks the chain again, now as a head end, which rewrites the fabric header and also collects
    // a service segment if the route has one. A punt on this walk undoes the step just taken.
    if (l3_ing_process_ip_fwd_chain_srv6(env, ip, srv6_chain::encap)) return RC_PKT_DISPOSED;
    return ipv6_sids_insertion_process(env, ip, frame, SRV6_REDUCED);
}

// Takes the outer headers off by pointing the frame at the inner packet; the bytes of the outer
// header are not changed. As in end_x, a packet without a next-hop index is left to the egress
// stage.
template <class Inner>
func_rc_e end_dx(env_t env, ipv6_hdr_st& ip, transmit_st& frame) {
    if (!goes_by_nhindex(env)) return RC_SUCCESS;
    const Inner* const inner = inner_packet<Inner>(env, ip);
    if (!inner) return l3_ing_drop(env, bad_inner_length_ing<Inner>, NF_DROP_REASON_BAD_TOTAL_LENGTH);
    frame.payload = start_of(*inner);
    frame.payload_len = inner->packet_length();
    return RC_SUCCESS;
}

// The lookup of the inner packet needs `vrf_id`, which the first part has set from the leaf
// through take_vrf.
template <class Inner>
func_rc_e end_dt(env_t env, ipv6_hdr_st& ip, transmit_st&) {
    srv6_ing_tail_processing__end_dt<Inner>(env, ip);
    return RC_PKT_DISPOSED;
}

template <srv6_fn_mode Mode>
func_rc_e insert(env_t env, ipv6_hdr_st& ip, transmit_st& frame) {
    return ipv6_sids_insertion_process(env, ip, frame, Mode);
}

func_rc_e encapsulate(env_t env, ipv6_hdr_st& ip, transmit_st& frame) {
    return sids_imposition_process(env, ip, frame);
}

// ---- The table

enum first_step : u8 { check_srh = 1, count_sid = 2, restore_hop_limit = 4, take_vrf = 8 };

// One row for each supported function. `steps` holds first_step bits for the first part: 2 | 1 | 8
// = 11 for SRV6_FUNC_END. A `chain` of none means that the second part looks the packet up again
// instead.
struct behaviour {
    srv6_function_type function;
    u8 steps;
    srv6_chain chain;
    func_rc_e (*part2)(env_t, ipv6_hdr_st&, transmit_st&);
};

// clang-format off
constexpr behaviour behaviours[] = {
    {SRV6_FUNC_END,          count_sid | check_srh | take_vrf,         srv6_chain::none,  end},
    {SRV6_FUNC_END_PSP,      count_sid | check_srh | take_vrf,         srv6_chain::none,  end},
    {SRV6_FUNC_END_X,        count_sid | check_srh,                    srv6_chain::end,   end_x},
    {SRV6_FUNC_END_X_PSP,    count_sid | check_srh,                    srv6_chain::end,   end_x},
    {SRV6_FUNC_END_DX6,      count_sid | restore_hop_limit,            srv6_chain::end,   end_dx<ipv6_hdr_st>},
    {SRV6_FUNC_END_DX4,      count_sid | restore_hop_limit,            srv6_chain::end,   end_dx<ipv4_hdr_st>},
    {SRV6_FUNC_END_DT6,      count_sid | restore_hop_limit | take_vrf, srv6_chain::none,  end_dt<ipv6_hdr_st>},
    {SRV6_FUNC_END_DT4,      count_sid | restore_hop_limit | take_vrf, srv6_chain::none,  end_dt<ipv4_hdr_st>},
    {SRV6_FUNC_TRANSIT,      count_sid | restore_hop_limit | take_vrf, srv6_chain::encap, insert<SRV6_REDUCED>},
    {SRV6_FUNC_T_INSERT,     count_sid,                                srv6_chain::encap, insert<SRV6_NON_REDUCED>},
    {SRV6_FUNC_T_INSERT_RED, count_sid,                                srv6_chain::encap, insert<SRV6_REDUCED>},
    {SRV6_FUNC_T_ENCAPS,     0,                                        srv6_chain::encap, encapsulate},
    {SRV6_FUNC_T_ENCAPS_RED, 0,                                        srv6_chain::encap, encapsulate},
};
// clang-format on

// By function; null for one that is not supported.
constexpr auto behaviour_of = [] {
    // Built at compile time and indexed by the function itself, so a row's function must not
    // exceed SRV6_FUNC_MAX. Entries without a row stay null.
    std::array<const behaviour*, SRV6_FUNC_MAX + 1> rows{};
    for (const behaviour& row : behaviours) rows[row.function] = &row;
    return rows;
}();

// ---- The first part

srv6_function_type start_srv6_thread(env_t env) {
    // srv6_ing_restore_pkt_state_punt and its netflow counterpart do nothing unless this flag is
    // set.
    env->flags.srv6_thread = true;
    // Assigns the whole state, so that no segment or saved header of an earlier pass survives into
    // this one.
    env->l3_sid_encaps = {.srv6_function = srv6_function_in(env->dst_leaf)};
    return env->l3_sid_encaps.srv6_function;
}

// Only a segment of the router's own has a counter, and a recursive leaf has room for it only without a
// service's segments.
void count_on_sid(env_t env, u32 bytes) {
    using r = leaf_f::r_fwd;
    using nr = leaf_f::nr_fwd;
    const entry_ref<ip_ufib_leaf_st>& leaf = env->dst_leaf;
    if (!leaf[leaf_f::recursive]) {
        if (leaf[nr::srv6_local_sid]) count_pair(env, leaf[nr::srv6_stats_ptr], bytes);
    } else if (leaf[r::srv6_local_sid] && !leaf[r::srv6a_valid]) {
        count_pair(env, leaf[r::srv6_stats_ptr], bytes);
    }
}

}  // namespace

func_rc_e srv6_ing_process_part1(env_t env, ipv6_hdr_st& ip) {
    const behaviour* const row = behaviour_of[start_srv6_thread(env)];
    if (!row) return l3_ing_drop(env, counter::srv6_function_valid_set_but_opcode_not_supported);

    // Comes before the other steps, so a packet with a faulty routing header is dropped with its
    // hop limit unchanged and is not counted on the segment.
    if (row->steps & check_srh)
        if (const std::optional<counter> fault = find_srh_fault(env, ip)) return l3_ing_drop(env, *fault);
    if (row->steps & restore_hop_limit) ip.ttl = env->orig_ttl_or_hlim;
    // For a function with a second lookup, this is the VRF in which that lookup is made.
    if (row->steps & take_vrf) env->vrf_id = srv6_vrf_in(env->dst_leaf);
    if (row->steps & count_sid) count_on_sid(env, ip.packet_length());

    if (row->chain != srv6_chain::none) return l3_ing_process_ip_fwd_chain_srv6(env, ip, row->chain);
    // No chain has been walked, so `nrldi` says nothing about this packet, and the flag records
    // that.
    env->flags.nrldi_invalid = true;
    return RC_SUCCESS;
}

// Relies on the first part having succeeded: it stored the function and dropped the packet if that
// function had no row, so the pointer is not null here.
func_rc_e srv6_ing_process_part2(env_t env, ipv6_hdr_st& ip, transmit_st& frame) {
    return behaviour_of[env->l3_sid_encaps.srv6_function]->part2(env, ip, frame);
}

// An IPv4 packet has no place for segments but an outer header, whichever head end the route names.
func_rc_e srv6_ing_process_part1(env_t env, ipv4_hdr_st& ip) {
    // The table's steps are not used for IPv4: nothing is counted on a segment and no routing
    // header is checked. The walk is the whole of the first part.
    switch (start_srv6_thread(env)) {
    case SRV6_FUNC_TRANSIT:
    case SRV6_FUNC_T_INSERT:
    case SRV6_FUNC_T_INSERT_RED:
    case SRV6_FUNC_T_ENCAPS_RED: return l3_ing_process_ip_fwd_chain_srv6(env, ip, srv6_chain::encap);
    default:
        return l3_ing_drop(env, counter::srv6_function_valid_set_but_opcode_not_supported, NF_DROP_REASON_HW);
    }
}

// If the packet crosses by a unicast header, the walk has cleared the segments, so nothing is
// added here and srv6_egr_encap_v4 encapsulates it at egress.
func_rc_e srv6_ing_process_part2(env_t env, ipv4_hdr_st& ip, transmit_st& frame) {
    return sids_imposition_process(env, ip, frame);
}

}  // namespace fwd
