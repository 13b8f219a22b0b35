/*
 * Takes a routed IP packet from the adjacency in `tx_adj` to the line, or prepares its frame for a
 * further pass into a bridge domain. `ip_egr_part2` wraps the packet in a `second_half`, whose
 * `run` goes through interface, MTU, features, port, queue and header in that order, each step
 * leaving in `env` what later ones read. A step that answers other than success has already
 * disposed of the packet, so `run` just returns.
 */
#include "dplane/ip/egress/second_half.h"

#include "dplane/callouts/ip_egress.h"
#include "dplane/entries.h"
#include "dplane/ip/egress/fragment.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/punt/ip.h"
#include "dplane/timing.h"
#include "npu/tail.h"

namespace fwd {

namespace {

// One row per pass, found by `u8(pass)`. The assertion below the table catches a missing row but
// not rows in the wrong order, and passes from `netflow` on have none, so they must not come here.
struct pass_counters {
    tx_adj_counters adjacency;
    counter uidb_down;
};

using enum counter;

// clang-format off
constexpr pass_counters counters_of[] = {  // in the order of `egr_pass`
    {{ipv4_next_hop_index_invalid_transmit_adjacency, ipv4_egress_null_route, ipv4_transmit_adjacency},
     ipv4_egress_uidb_down},
    {{ipv6_next_hop_index_invalid_transmit_adjacency, ipv6_egress_null_route, ipv6_transmit_adjacency},
     ipv6_egress_uidb_down},
    {{gre_ipv4_next_hop_index_invalid_tx_adjacency, gre_ipv4_egress_null_route, gre_ipv4_transmit_adjacency},
     gre_ipv4_egress_uidb_down},
    {{gre_ipv6_next_hop_index_invalid_tx_adjacency, gre_ipv6_egress_null_route, gre_ipv6_transmit_adjacency},
     gre_ipv6_egress_uidb_down},
    {{srv6_egress_ipv4_nh_index_invalid_tx_adjacency, srv6_egress_v4_null_route,
      srv6_egress_v4_transmit_adjacency_drop}, srv6_egress_end_v4_uidb_down},
    {{srv6_egress_ipv6_nh_index_invalid_tx_adjacency, srv6_egress_v6_null_route,
      srv6_egress_v6_transmit_adjacency_drop}, srv6_egress_end_v6_uidb_down},
    {{srv6_egress_encap_v4_nh_idx_invalid_tx_adjacency, srv6_encap_egress_v4_null_route,
      srv6_egress_encap_v4_transmit_adjacency_drop}, srv6_egress_encap_v4_uidb_down},
    {{srv6_egress_encap_v6_nh_idx_invalid_tx_adjacency, srv6_encap_egress_v6_null_route,
      srv6_egress_encap_v6_transmit_adjacency_drop}, srv6_egress_encap_v6_uidb_down},
};
// clang-format on
static_assert(std::size(counters_of) == u8(egr_pass::netflow));

// Built as an aggregate from the first four fields; `adjacency` and `pppoe` then derive from
// those, so the order of declaration matters.
template <class Header>
struct second_half {
    using Family = family_of<Header>;

    env_t env;
    egr_pass pass;
    Header& ip;
    u32 length;
    const txadj_fields_st& adjacency = env->tx_adj;  // a flow record's walk repoints `tx_adj`

    // Outside the native passes the flag is ignored, and the frame gets the family's own Ethernet
    // type and no PPPoE header.
    const bool pppoe = adjacency[txadj_f::pppoe_adj] && is_native(pass);

    // A step out of line takes a copy, so that this one stays in registers: were its address taken, each
    // count, an atomic store, would make the fields be read again from memory.
    second_half aside() const { return *this; }
    // `length` runs from the network header on, without Layer 2: at an MTU of 1500, a packet of
    // 1500 passes and one of 1501 is too big.
    bool too_big() const { return !within_mtu(adjacency, length); }

    // Not every exception ends the packet. A PPPoE adjacency that is no tunnel, for example,
    // passes both tests and goes on to the ordinary rewrite; a tunnel adjacency met in a GRE pass
    // does too, so it is not encapsulated again here.
    FWD_COLD func_rc_e process_tx_adj_exception() {
        const auto punt = [&] { punt_process_ip_egr(env, ip, egr_punt::tx_adj_tx_punt); };
        if (check_tx_adj(env, counters_of[u8(pass)].adjacency, punt)) return RC_PKT_DISPOSED;
        if (!is_tunnel(adjacency) || is_gre(pass)) return RC_SUCCESS;
        if (is_srv6(pass))
            return drop_packet(env, gre_not_supported_with_srv6_encap, NF_DROP_REASON_UNROUTABLE);
        gre_encap_egr(env, pass, start_of(ip), length);
        return RC_SUCCESS;
    }

    FWD_COLD void refuse_interface_down() {
        punt_icmp_check_egr(env, ip, counters_of[u8(pass)].uidb_down,
                            env->egr_uidb[Family::egr::icmp_punt_en], env->egr_uidb[uidb_egr_st::stats_p]);
    }

    // Only IPv4 is ever fragmented here, as IPv6 routers do not fragment. A packet that awaits a
    // timestamp is punted instead, because `send_fragments` writes none.
    FWD_COLD void refuse_too_big(bool add_timestamp) {
        if constexpr (!Family::is_v6)
            if (!is_gre(pass) && !add_timestamp && can_fragment(env, ip))
                return send_fragments(env, ip, length);
        punt_process_ip_egr(env, ip, egr_punt::fragment);
    }

    // The features that follow the choice of the port.
    FWD_INLINE func_rc_e run_features() {
        // Only the first callout can end the packet; the answer of the port callout is not looked
        // at.
        if (feature_callout_ip_egr_2<Family>(env, pass) == FEATURE_RC_PKT_DISPOSED) return RC_PKT_DISPOSED;
        if (is_native(pass)) feature_callout_ip_egr_port<Family>(env, adjacency);
        return RC_SUCCESS;
    }

    // At the start of `packet_rewrite`. Not to the line, it is the header with which a bridge domain gets the
    // frame.
    FWD_INLINE bytes_view write_header(bool to_line) {
        const mac_addr_t& destination = adjacency[txadj_f::dest_mac];
        const ether_type_e type = pppoe ? ETHERTYPE_PPPOE_SESSION : Family::ether_type;
        const bytes_span eth =
            to_line ? line_hdr_write(env, destination, type) : plat_line_hdr_write(env, destination, type);
        if (!pppoe) return eth;
        // Follows the Ethernet header directly, after any VLAN tags; `run` has already added its
        // size to `l2_hdr_len`.
        header_at<pppoe_hdr_st>(eth.data() + eth.size()) =
            pppoe_hdr_st::make(adjacency[txadj_f::eth::pppoe_sid], Family::ppp_protocol, length);
        return {eth.data(), eth.size() + sizeof(pppoe_hdr_st)};
    }

    FWD_INLINE void count_on_interface() { count_egress_interface(env, env->egr_uidb, env->l2_frame_len); }

    // Sends nothing and takes no queue: the frame is counted, its header is left in
    // `packet_rewrite`, and tail processing is asked for a further pass.
    [[gnu::noinline]] void skip_xmit() {
        read_entry<EGR_PORT_STR>(env->egr_port_id, env->egr_port);  // for its segment size limit
        if (run_features()) return;
        if (pass != egr_pass::gre_v4_encap) count_pair(env, adjacency[txadj_f::adj_stats_index], length);
        count_on_interface();
        write_header(false);
        enable_tail_processing(env, tail_proc_multipass);
        // Cleared only now, because `write_header(false)` reads the flag to choose the bridge
        // domain's form of the header.
        env->flags.skip_xmit = false;
    }

    FWD_INLINE void run(bool add_timestamp) {
        const u16 uidb_index = adjacency[txadj_f::uidb_index];
        env->network_start = start_of(ip);
        // Comes before the checks, as the line state, the punts and `can_fragment` read
        // `egr_uidb`.
        take_egr_interface(env, uidb_index);
        if (has_exception(adjacency) && aside().process_tx_adj_exception()) return;

        // IPv6 tests size before line state, IPv4 after it: over a down interface, an oversized
        // IPv6 packet is refused as too big, an IPv4 one for the interface.
        if (Family::is_v6 && too_big()) return aside().refuse_too_big(add_timestamp);
        if (!is_line_up(env->egr_uidb)) return aside().refuse_interface_down();
        if (too_big()) return aside().refuse_too_big(add_timestamp);

        take_egr_extensions(env, uidb_index);
        // With one VLAN tag and no PPPoE this is 14 + 4 = 18, so a packet of 1500 makes a frame of
        // 1518.
        env->l2_hdr_len = ethernet_header_length(env->egr_uidb) + (pppoe ? sizeof(pppoe_hdr_st) : 0);
        env->l2_frame_len = env->l2_hdr_len + length;
        if (feature_callout_ip_egr_1<Family>(env, pass) == FEATURE_RC_PKT_DISPOSED) return;
        if (env->flags.skip_xmit) return aside().skip_xmit();

        if (take_egr_port(env)) return;
        // A plain interface and port skip both the satellite check and the later features. The
        // test needs `egr_port`, so the port is taken first.
        if (!is_plain_egress<Family>(env->egr_uidb, env->egr_port))
            if (check_satellite_port(env) || run_features()) return;
        if (add_timestamp && cmn_timing_tx_timestamp(env, start_of(ip))) return;
        // Stands before the counts, so that a packet refused by the queue is not charged to the
        // adjacency or the interface.
        if (admit_to_queue(env)) return;
        const bytes_view header = write_header(true);
        count_pair(env, adjacency_stats_ptr<Family>(adjacency), length);
        count_on_interface();
        transmit_to_line(env, {header, {}, start_of(ip), length});
    }
};

}  // namespace

template <class Header>
void ip_egr_part2(env_t env, egr_pass pass, Header& ip, u32 length, bool add_timestamp) {
    second_half<Header>{env, pass, ip, length}.run(add_timestamp);
}
// The template's body is visible only here, so each header type that callers use needs an
// instantiation.
template void ip_egr_part2(env_t, egr_pass, ipv4_hdr_st&, u32, bool);
template void ip_egr_part2(env_t, egr_pass, ipv6_hdr_st&, u32, bool);

}  // namespace fwd
