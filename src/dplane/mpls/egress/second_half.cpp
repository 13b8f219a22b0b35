#include "dplane/mpls/egress/second_half.h"

#include "dplane/callouts/mpls_egress.h"
#include "dplane/entries.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ipfeatures/mac_accounting.h"
#include "dplane/mpls/egress/stack.h"
#include "dplane/punt/mpls.h"
#include "npu/tail.h"

namespace fwd {

namespace {

constexpr tx_adj_counters adjacency_counters{counter::mpls_next_hop_index_invalid_transmit_adjacency,
                                             counter::mpls_egress_null_route,
                                             counter::mpls_transmit_adjacency};

struct second_half {
    env_t env;
    egr_pass pass;
    mpls_hdr_st& top;
    u32 length;
    mpls_hdr_st* received;
    const txadj_fields_st& adjacency = env->tx_adj;  // a flow record's walk repoints `tx_adj`

    // A step out of line takes a copy, so that this one stays in registers: were its address taken, each
    // count, an atomic store, would make the fields be read again from memory.
    second_half aside() const { return *this; }

    // The handlers expect the labels directly behind a unicast fabric header.
    void punt(packet_disposed (*handler)(env_t)) {
        if (!received) egr_stack{env, &top, length}.save_for_punts();
        u8* const start = prepend(env, start_of(received ? *received : top), fab_f::uni::layout.length);
        if (!start) return;
        std::memmove(start, env->pkt_start, fab_f::uni::layout.length);
        env->curr_pkt_len = env->length_from(start);
        env->pkt_start = start;
        handler(env);
    }

    FWD_COLD func_rc_e process_mpls_egr_tx_adj_exception() {
        if (check_tx_adj(env, adjacency_counters, [&] { punt(punt_process_mpls_egr_tx_adj_tx_punt); }))
            return RC_PKT_DISPOSED;
        if (is_tunnel(adjacency) && (pass == egr_pass::mpls || pass == egr_pass::l2flood))
            gre_encap_egr(env, pass, start_of(top), length);
        return RC_SUCCESS;
    }

    // No one can be told of a bridged frame.
    FWD_COLD void refuse_too_big() {
        if (pass == egr_pass::l2flood || pass == egr_pass::p2mp_vpls)
            drop_packet(env, counter::mpls_mtu_exceeded);
        else
            punt(punt_process_mpls_egr_mtu_exceeded);
    }

    FWD_INLINE func_rc_e run_features() {
        return feature_callout_mpls_egr_2(env, pass) == FEATURE_RC_PKT_DISPOSED ? RC_PKT_DISPOSED
                                                                                : RC_SUCCESS;
    }

    FWD_INLINE void count() { count_mpls_sent(env, adjacency, length); }

    [[gnu::noinline]] void mpls_egr_part2_skip_xmit() {
        // For the source address, whether or not the interface asks for its extension.
        env->flags.l3_uidb_ext_read_completed =
            read_entry<EGR_UIDB_EXT_STR>(adjacency[txadj_f::uidb_index], env->egr_uidb_ext);
        if (run_features()) return;
        count();
        plat_line_hdr_write(env, adjacency[txadj_f::dest_mac], ETHERTYPE_MPLS);
        enable_tail_processing(env, tail_proc_multipass);
        env->flags.skip_xmit = false;
    }

    FWD_INLINE void run() {
        const u16 uidb_index = adjacency[txadj_f::uidb_index];
        env->network_start = start_of(top);
        take_egr_interface(env, uidb_index);
        if (has_exception(adjacency) && aside().process_mpls_egr_tx_adj_exception()) return;
        if (!within_mtu(adjacency, length)) return aside().refuse_too_big();
        if (!is_line_up(env->egr_uidb)) return void(drop_packet(env, counter::mpls_egress_uidb_down));

        take_egr_extensions(env, uidb_index);
        env->l2_hdr_len = sizeof(ether_hdr) + vlan_tags_length(env->egr_uidb);
        env->l2_frame_len = env->l2_hdr_len + length;
        if (feature_callout_mpls_egr_1(env, pass) == FEATURE_RC_PKT_DISPOSED) return;
        if (env->flags.skip_xmit) return aside().mpls_egr_part2_skip_xmit();

        if (take_egr_port(env)) return;
        if (!is_plain_mpls_egress(env->egr_uidb, env->egr_port, pass)) {
            if (check_satellite_port(env) || run_features()) return;
            if (pass == egr_pass::mpls) egress_mac_accounting(env, adjacency);
        }
        if (admit_to_queue(env)) return;
        const bytes_view header = line_hdr_write(env, adjacency[txadj_f::dest_mac], ETHERTYPE_MPLS);
        count();
        transmit_to_line(env, {header, {}, start_of(top), length});
    }
};

}  // namespace

void mpls_egr_part2(env_t env, egr_pass pass, mpls_hdr_st& top, u32 length, mpls_hdr_st* received) {
    second_half{env, pass, top, length, received}.run();
}

}  // namespace fwd
