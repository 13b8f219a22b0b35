#include "dplane/multicast/copy.h"

#include <memory>

#include "base/frame_memo.h"
#include "dplane/callouts/ip_egress.h"
#include "dplane/family.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/punt/ip.h"
#include "dplane/punt/multicast.h"
#include "dplane/replication/engine.h"
#include "dplane/way_out.h"
#include "npu/interface_index.h"
#include "npu/settings.h"
#include "npu/tail.h"

namespace fwd {

namespace {

using ole_f = ipmc_ol_entry_st;

// Fills `egr_uidb` and its extensions.
FWD_INLINE func_rc_e read_outgoing_interface(env_t env, const ipmc_ol_entry_st& ole) {
    const std::optional<u16> uidb_index = ole[ole_f::gre]
                                              ? uidb_index_of(ole[ole_f::olist_type::gre::output_ifh])
                                              : ole[ole_f::olist_type::l3::uidb_index];
    if (!uidb_index) [[unlikely]]
        return drop_packet(env, counter::ifh_to_uidb_index_lookup_miss);

    take_egr_interface(env, *uidb_index);
    if (env->egr_uidb[egr_l3_f::fast_ext_req])
        read_entry<FAST_EGR_UIDB_EXT_STR>(*uidb_index, env->egr_uidb_fast_ext);
    read_entry<EGR_UIDB_EXT_STR>(*uidb_index, env->egr_uidb_ext);
    env->flags.l3_uidb_ext_read_completed = true;
    env->output_ifh = env->egr_uidb_ext[egr_ext_l3_f::uidb_ifhandle];
    env->l3_raw_hash = ole[ole_f::raw_hash];
    return RC_SUCCESS;
}

template <class Family>
FWD_COLD packet_disposed filter(const multicast_copy<Family>& copy, counter for_ipv4, counter for_ipv6) {
    copy.count_on_entry(OLE_FILTERED);
    return drop_packet(copy.env, by_family<Family>(for_ipv4, for_ipv6));
}

template <class Family>
FWD_INLINE func_rc_e check_against_interface(const multicast_copy<Family>& copy) {
    using f = egr_ext_l3_f;
    const env_t env = copy.env;
    if (copy.ip_len > env->egr_uidb_ext[f::ipmtu]) [[unlikely]]
        return punt_for_egr_fragment(copy);
    if (env->output_ifh == received_fabric_header(env)[fab_f::mc::input_if_handle]) [[unlikely]]
        return filter(copy, counter::ipv4_multicast_egress_reflection_filtered,
                      counter::ipv6_multicast_egress_reflection_filtered);
    if (copy.ip.ttl <= env->egr_uidb_ext[Family::multicast_ttl]) [[unlikely]]
        return filter(copy, counter::ipv4_multicast_egress_ttl_exhausted,
                      counter::ipv6_multicast_egress_ttl_exhausted);
    if (!env->egr_uidb[uidb_egr_st::line_status_up]) [[unlikely]] {
        copy.count_on_entry(OLE_PUNTED);
        return punt_icmp_ipmc_check_egr(env, copy.ip);
    }
    return RC_SUCCESS;
}

template <class Family>
FWD_INLINE void send_to_line(const multicast_copy<Family>& copy) {
    const auto& [env, ip, ip_len, ole] = copy;
    count_pair(env, env->egr_uidb[uidb_egr_st::stats_p] + multicast_output_pair<Family>, ip_len);
    if (admit_to_queue(env)) return;
    transmit_to_line(
        env, {plat_line_hdr_write(env, group_mac(ip.dst), Family::ether_type), {}, start_of(ip), ip_len});
}

template <class Family>
FWD_INLINE void rep_fwd_ipmc(const multicast_copy<Family>& copy) {
    constexpr egr_pass pass = dplane_family<Family>::multicast_pass;
    const auto& [env, ip, ip_len, ole] = copy;
    if (ole[ole_f::pwhe] && !ole[ole_f::gre]) [[unlikely]]
        return process_ipmc_egr_pwhe(copy);
    if (read_outgoing_interface(env, ole) || check_against_interface(copy)) return;
    if (ole[ole_f::ic_punt]) [[unlikely]] {
        enable_tail_processing(env, tail_proc_ipmc_do_all_fwd);
        copy.count_on_entry(OLE_PUNTED);
    }

    env->l2_hdr_len = sizeof(ether_hdr) + vlan_tags_length(env->egr_uidb);
    env->l2_frame_len = env->l2_hdr_len + ip_len;
    if (feature_callout_ip_egr_1<Family>(env, pass) == FEATURE_RC_PKT_DISPOSED) return;
    copy.count_on_entry(OLE_FORWARDED);
    if (!ole[ole_f::bvi] && (take_egr_port(env) || check_satellite_port(env))) return;
    if (feature_callout_ip_egr_2<Family>(env, pass) == FEATURE_RC_PKT_DISPOSED) return;

    if (ole[ole_f::bvi])
        rep_fwd_ipmc_skip_xmit(copy);
    else if (ole[ole_f::gre])
        process_mogre(copy);
    else
        send_to_line(copy);
}

// The way of the copies for one outgoing entry where its entries ask nothing of them: an entry that leads to
// an interface, not into a tunnel, a pseudowire or a bridge domain, and asks for no punt; and the plain way
// out (multicast_way_out) by that interface and its port, with the interface's extension. Each of these is
// what rep_fwd_ipmc tests, and what it does to such a copy comes to the same: the header is the same for
// every copy but for the group's address, and so is built once. What a packet adds is sent_plainly's. It
// holds for the frame in which it was found (base/frame_memo.h). The two stage nodes take no copy this way.
struct plain_copy_way {
    bool plain;
    alignas(16) copied_header header;  // the group's address left zero
    plain_way_out out;
    const uidb_ext_egr_st* ext;
    u32 ole_stats_ptr;        // of the pair of copies forwarded
    u32 interface_stats_ptr;  // of the interface's pair of the family's copies
    u32 tm_stats_ptr;
    u32 queue_id;
};

// A copy's way out: an interface that is up, no bundle, without tags and without features; a port that
// serves no satellite. The copy goes to the line as every copy does, by "vek-tx", which chooses the way.
template <class Family>
struct multicast_way_out {
    FWD_INLINE static bool interface(const uidb_egr_st& out) {
        return is_line_up(out) && !is_bundle(out) && !out[egr_l3_f::vlan_tag1_en] &&
               !has_egress_features<Family>(out);
    }
    FWD_INLINE static bool port(const uidb_egr_st&, const egress_port_st& port) {
        return !port[egress_port_st::satellite_port_flag];
    }
    FWD_INLINE static bool line(u32, u32, plain_way_out& way) {
        way.hw_index = 0;
        way.to_traffic_manager = false;
        return true;
    }
};

// The plain way of copies by the entry `ole`, found from the entries alone: it writes only `way`, and the
// environment it sees through a view (npu/env_view.h).
template <class Family>
FWD_COLD void find_plain_copy_way(env_view env, const ipmc_ol_entry_st& ole, plain_copy_way& way) {
    way.plain = false;
    if (plane_settings.two_stage_nodes || any_set(ole, ole_f::pwhe, ole_f::bvi, ole_f::gre, ole_f::ic_punt))
        return;
    const u16 uidb_index = ole[ole_f::olist_type::l3::uidb_index];
    const uidb_ext_egr_st* const ext = table_entry_view<EGR_UIDB_EXT_STR>(uidb_index);
    if (!ext || !find_plain_way_out_entries(uidb_index, multicast_way_out<Family>{}, way.out)) return;
    const uidb_egr_st& out = *way.out.out;
    const egress_port_st& port = *way.out.port;

    // By the egress stage's own writer, as for the copy that finds it.
    way.header = {};
    write_line_header_at(way.header.end() - sizeof(ether_hdr), out, port, env->internal_qos_info,
                         mac_addr_t{}, port[egress_port_st::if_mac], Family::ether_type, true);
    way.ext = ext;
    way.ole_stats_ptr = ole[ole_f::base_stats_ptr] + OLE_FORWARDED;
    way.interface_stats_ptr = out[uidb_egr_st::stats_p] + multicast_output_pair<Family>;
    way.tm_stats_ptr = port[egress_port_st::dflt_q_stats_ptr];
    way.queue_id = port[egress_port_st::egr_def_qid];
    way.plain = true;
}

// Whether the packet asks nothing more of the copy by `way` either: it is no critical one, leaves no tail
// work to its copies and lies in one buffer; it fits the interface's MTU, did not come in by it and lives
// beyond its threshold; and the way out takes it, with room for the header in front. A check
// (npu/env_view.h).
template <class Family>
FWD_INLINE bool takes_plain_copy_way(env_view env, const typename Family::header& ip, u32 ip_len,
                                     const plain_copy_way& way) {
    const vlib_buffer_t& buffer = *env->vlib_buffer;
    if (env->flags.critical_priority || env->flags.skip_xmit || env->flags.tail_processing ||
        buffer.chained() || buffer.traced()) [[unlikely]]
        return false;
    const uidb_ext_egr_st& ext = *way.ext;
    return ip_len <= ext[egr_ext_l3_f::ipmtu] &&
           ext[egr_ext_l3_f::uidb_ifhandle] != received_fabric_header(env)[fab_f::mc::input_if_handle] &&
           ip.ttl > ext[Family::multicast_ttl] &&
           plain_way_out_takes(env, buffer, start_of(ip), way.header.size(), way.out);
}

// Sends the copy by `way`, if it takes it; else nothing has changed, and after it nothing of what a copy
// must leave as it found it.
template <class Family>
FWD_INLINE bool sent_plainly(const multicast_copy<Family>& copy, const plain_copy_way& way) {
    const auto& [env, ip, ip_len, ole] = copy;
    if (!takes_plain_copy_way<Family>(env, ip, ip_len, way)) [[unlikely]]
        return false;

    const u8* const payload = start_of(ip);
    const u32 l2_frame_len = sizeof(ether_hdr) + ip_len;
    count_pair(env, way.ole_stats_ptr, ip_len);
    count_pair(env, way.interface_stats_ptr, ip_len);
    count_queue_sent(env, way.tm_stats_ptr, l2_frame_len + fcs_length);
    set_line(env, way.out.port_id, way.queue_id);
    copied_header header = way.header;
    const mac_addr_t group = group_mac(ip.dst);
    std::memcpy(header.end() - sizeof(ether_hdr), group.data(), group.size());
    npu_xmit_copy_with_header(env, header, sizeof(ether_hdr), payload, ip_len, DISP_TO_LINE);
    return true;
}

// The outgoing entries that this thread's copies have found in the frame in hand, by their table, list and
// index: every packet of the frame to a group asks for the same ones. Where the frame keeps no more, an
// entry's way is found for its copy alone.
struct found_entry {
    const ipmc_ol_entry_st* entry;
    plain_copy_way way;
};
struct found_entries {
    frame_memo<u64, found_entry, 4> kept;
    found_entry alone;

    void clear(bool keep) { kept.clear(keep); }
};
thread_local thread_memo<found_entries> found_entries_of_thread;

struct outgoing_entry {
    const ipmc_ol_entry_st* entry;  // null if there is none
    const plain_copy_way* way;      // null if there is no entry
};

// The outgoing entry of the list `mli` at `olist_idx`, searched for once a frame, and its copy's way.
template <class Family>
FWD_INLINE outgoing_entry find_outgoing_entry(env_view env, u32 mli, u16 olist_idx) {
    using key_f = ipmc_ol_entry_key_st;
    constexpr str_numbers_en table = Family::multicast_oles;
    static_assert(table != 0, "a key of 0 is the memo's empty place");
    found_entries& found = found_entries_of_thread.in_frame();
    const u64 key = u64{table} << 48 | u64{olist_idx} << 32 | mli;
    if (const found_entry* const known = found.kept.find(key)) [[likely]]
        return {known->entry, &known->way};
    const ipmc_ol_entry_st* const ole =
        hash_find<table>(key_f{}.set(key_f::mli, mli).set(key_f::olist_idx, olist_idx));
    if (!ole) return {nullptr, nullptr};
    found_entry* const taken = found.kept.keep(key);
    found_entry& entry = taken ? *taken : found.alone;
    entry.entry = ole;
    find_plain_copy_way<Family>(env, *ole, entry.way);
    return {ole, &entry.way};
}

}  // namespace

template <class Family>
packet_disposed punt_for_egr_fragment(const multicast_copy<Family>& copy) {
    copy.count_on_entry(OLE_PUNTED);
    return punt_process_ipmc_egr_fragment<Family>(copy.env);
}

template <class Family>
FWD_INLINE bool ipmc_copies<Family>::forward(env_t env, u32 mli, u16 olist_idx) const {
    const auto [ole, way] = find_outgoing_entry<Family>(env, mli, olist_idx);
    if (!ole) [[unlikely]] {
        drop_packet(env, Family::multicast_ole_lookup_failed);
        return false;
    }
    plat_fab_hdr_init_internal_qos_egr(env, received_fabric_header(env));
    const multicast_copy<Family> copy{env, ip_header<Family>(env), u32(env->length_from(env->network_start)),
                                      *ole};
    if (way && way->plain && sent_plainly(copy, *way)) [[likely]]
        return true;
    rep_fwd_ipmc<Family>(copy);
    do_tail_processing(env, Family::multicast_egress_pipeline);
    return false;
}

template <class Family>
bool replicate_ipmc(env_t env, u32 rep_node_ptr) {
    return multi_packet_replication(env, ipmc_copies<Family>{env->ipmc_rep_data}, rep_node_ptr);
}

#define INSTANCES(F)                                                          \
    template packet_disposed punt_for_egr_fragment(const multicast_copy<F>&); \
    template struct ipmc_copies<F>;                                           \
    template bool replicate_ipmc<F>(env_t, u32);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
