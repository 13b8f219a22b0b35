#include "dplane/multicast/copy.h"

#include "dplane/callouts/ip_egress.h"
#include "dplane/family.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/punt/ip.h"
#include "dplane/punt/multicast.h"
#include "npu/interface_index.h"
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

// The outgoing entries that this thread's copies have found in the frame in hand, a slot for each by the low
// bits of its list's index: every packet of the frame to a group asks for the same ones, and no table that
// holds them changes while a frame is forwarded. A slot holds for the frame whose number it has. A frame of
// one packet asks for no entry twice, and keeps none.
struct found_entry {
    u64 frame;
    u64 key;  // the table, the list and the index
    const ipmc_ol_entry_st* entry;
};
thread_local struct {
    u64 frame = 1;  // no slot has it yet
    bool kept = false;
    std::array<found_entry, 16> slots;
} found_entries;

// The outgoing entry of the list `mli` at `olist_idx`, searched for once a frame; null if there is none.
template <class Family>
FWD_INLINE const ipmc_ol_entry_st* find_outgoing_entry(u32 mli, u16 olist_idx) {
    using key_f = ipmc_ol_entry_key_st;
    constexpr str_numbers_en table = Family::multicast_oles;
    const auto search = [&]() __attribute__((always_inline)) {
        return hash_find<table>(key_f{}.set(key_f::mli, mli).set(key_f::olist_idx, olist_idx));
    };
    if (!found_entries.kept) return search();
    const u64 key = u64{table} << 48 | u64{olist_idx} << 32 | mli;
    found_entry& found = found_entries.slots[olist_idx % found_entries.slots.size()];
    if (found.frame == found_entries.frame && found.key == key) return found.entry;
    const ipmc_ol_entry_st* const ole = search();
    if (ole) found = {found_entries.frame, key, ole};
    return ole;
}

}  // namespace

void start_multicast_frame(size_t packets) {
    ++found_entries.frame;
    found_entries.kept = packets > 1;
}

template <class Family>
packet_disposed punt_for_egr_fragment(const multicast_copy<Family>& copy) {
    copy.count_on_entry(OLE_PUNTED);
    return punt_process_ipmc_egr_fragment<Family>(copy.env);
}

template <class Family>
void ipmc_copies<Family>::forward(env_t env, u32 mli, u16 olist_idx) const {
    const ipmc_ol_entry_st* const ole = find_outgoing_entry<Family>(mli, olist_idx);
    if (!ole) [[unlikely]] {
        drop_packet(env, Family::multicast_ole_lookup_failed);
        return;
    }
    plat_fab_hdr_init_internal_qos_egr(env, received_fabric_header(env));
    rep_fwd_ipmc<Family>({env, ip_header<Family>(env), u32(env->length_from(env->network_start)), *ole});
    do_tail_processing(env, Family::multicast_egress_pipeline);
}

#define INSTANCES(F)                                                          \
    template packet_disposed punt_for_egr_fragment(const multicast_copy<F>&); \
    template struct ipmc_copies<F>;
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
