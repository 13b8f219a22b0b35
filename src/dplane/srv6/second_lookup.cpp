// End and End.DT route a packet for a second time: by its next segment, or by the destination of the packet
// inside it. That one has no features of its own, having met them in its outer form.
#include "dplane/entries.h"
#include "dplane/ingress_drop.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/ip/ingress/send.h"
#include "dplane/lpts/for_us.h"
#include "dplane/punt/ip.h"
#include "dplane/srv6/endpoint.h"
#include "dplane/srv6/ingress.h"
#include "dplane/srv6/route.h"
#include "npu/flow_hash.h"
#include "npu/tail.h"

namespace fwd {

namespace {

template <class Header>
struct second_lookup {
    using Family = family_of<Header>;

    env_t env;
    Header& ip;
    transmit_st frame;
    bool decapsulated;

    u32 ifhandle() const { return env->ing_uidb[ing_l3_f::uidb_ifhandle]; }

    func_rc_e punt(const ing_punt_row& cause) {
        srv6_ing_restore_pkt_state_punt(env);
        return punt_process_ip_ing(env, ip, cause);
    }

    func_rc_e find_leaf() {
        const u16 vrf = env->vrf_id;
        env->ing_uidb.set(ing_l3_f::table_id, vrf);  // for the punts
        env->flags.nrldi_invalid = env->flags.ipv6_ext_hdr_parsed = false;
        save_arrival_ttl(env, ip);
        if constexpr (Family::is_v6)
            if (is_link_local(ip.dst))
                return l3_ing_drop(env, counter::link_local_not_supported_on_srv6_inner_ip);

        find_dst_leaf(env, ip, vrf);
        if (!has_route(env)) {
            srv6_ing_restore_pkt_state_punt(env);
            return ip_ing_no_route(env, ip);
        }
        plat_fab_hdr_write_qos_info(env, plat_fab_hdr_write_ip_uni_part_1(env, vrf, ifhandle()));
        return RC_SUCCESS;
    }

    // The route leads into further segments: those of a policy, or of a repair path.
    func_rc_e srv6_ing_process_frr() {
        const srv6_function_type function = srv6_function_in(env->dst_leaf);
        if (function != SRV6_FUNC_TRANSIT && function != SRV6_FUNC_T_INSERT &&
            function != SRV6_FUNC_T_ENCAPS_RED)
            return l3_ing_drop(env, counter::srv6_function_valid_set_but_opcode_not_supported);

        env->l3_raw_hash = hash_lb(env, ip, env->global_uidb_reg.router_id, ifhandle());
        if (l3_ing_process_ip_fwd_chain_srv6(env, ip, srv6_chain::encap)) return RC_PKT_DISPOSED;
        if constexpr (Family::is_v6)
            if (!decapsulated) return ipv6_sids_insertion_process(env, ip, frame, SRV6_REDUCED);
        return sids_imposition_process(env, ip, frame);
    }

    func_rc_e follow_leaf() {
        if (!decapsulated && env->dst_leaf[leaf_f::vrf_fallb_or_srv6_vrfid])
            return l3_ing_drop(env, counter::vrf_fallback_not_supported_on_srv6_inner_ip);
        if (ip_ing_resolve_leaf(env, ip)) return RC_PKT_DISPOSED;
        if (env->flags.for_us) return RC_SUCCESS;

        const ing_chain chain =
            start_ing_chain(env, ing_thread::unicast<Family>, start_of(ip), env->l3_raw_hash);
        const func_rc_e rc = l3_ing_process_ip_fwd_chain_common(chain);
        if (rc == RC_SUCCESS) return rc;
        if (rc == RC_PKT_PUNT) srv6_ing_restore_pkt_state_punt(env);
        return l3_ing_process_punt_drop(chain, rc);
    }

    bool has_routing_header() const { return Family::is_v6 && ip.protocol == IP_PROTO_ROUTING; }

    bool has_options() {
        if (!Family::is_v6) return ip.version() == 4 && must_read_options(env, ip);
        env->ipv6_eh_flags = {.hop = ip.protocol == IP_PROTO_HOP_BY_HOP};
        return must_read_options(env, ip);
    }

    FWD_COLD func_rc_e punt_to_protocols(bool for_options) {
        srv6_ing_restore_pkt_state_punt(env);
        if constexpr (Family::is_v6) ipv6_ext_hdr_parse(env, ip);  // a flow is matched as far as that gets
        if (for_options) return punt_process_ip_ing_options(env, ip);
        if (has_routing_header()) return punt(ing_punt::rte_eh);
        return punt_process_ip_ing_forus(env, ip);
    }

    // The packet of End has had its hop limit checked and lowered.
    func_rc_e punt_unless_transit() {
        if (const bool options = has_options(); options || env->flags.for_us)
            return punt_to_protocols(options);
        if (decapsulated && ip.ttl < 2) return punt(ing_punt::ttl_one);
        if constexpr (Family::is_v6)
            if (is_link_local(ip.src)) return punt(ing_punt::ll_sip);
        if (decapsulated && has_routing_header()) return punt(ing_punt::rte_eh);
        if (env->flags.abf) return l3_ing_drop(env, counter::abf_not_supported_on_srv6_inner_ip);
        return RC_SUCCESS;
    }

    // A further pass wants the packet in one piece.
    void close_gap() {
        const u32 gap = frame.payload - (start_of(ip) + sizeof ip), length = ip.packet_length();
        move_packet_front(env, start_of(ip) + sizeof ip, gap);
        env->ing_l3_hdr = env->network_start += gap;
        env->multipass_param.nph_bkup.l3_offset += gap;
        env->multipass_param.nph_bkup.l3_size = length;
        frame = unicast_frame(env, env->network_start, length);
    }

    // The labels join the fabric header's block, since the other may be taken.
    func_rc_e impose_labels(u8 ttl) {
        transmit_st labelled = frame;
        if (ip_l3vpn_imposition_process(env, labelled, ttl)) return RC_PKT_DISPOSED;
        u8* const start = env->packet_rewrite.data();
        frame.encap1 = {start, std::ranges::copy(labelled.encap2, start + frame.encap1.size()).out};
        return RC_SUCCESS;
    }

    func_rc_e forward() {
        if (follow_leaf() || punt_unless_transit()) return RC_PKT_DISPOSED;
        if (decapsulated) ip.decrement_ttl();
        const u8 ttl = ip.ttl;
        if (env->flags.skip_xmit && !frame.encap2.empty()) close_gap();
        return env->flags.mpls_label_exist ? impose_labels(ttl) : RC_SUCCESS;
    }

    void run() {
        if (find_leaf()) return;
        if (env->dst_leaf[leaf_f::srv6_func_valid] ? srv6_ing_process_frr() : forward()) return;
        if (env->flags.skip_xmit)
            leave_for_next_pass(env, env->fabric_rewrite());
        else
            transmit(env, frame, DISP_TO_FAB);
    }
};

// The outer header counts as part of the link's, so a punt is of the whole frame and points at the inner one.
void move_network_start(env_t env, i32 distance) {
    env->network_start += distance;
    env->l2_hdr_len += distance;
    env->baf.set(baf_f::l3_offset, env->baf[baf_f::l3_offset] + distance);
}

}  // namespace

void srv6_ing_tail_processing__end(env_t env, ipv6_hdr_st& ip, transmit_st frame) {
    second_lookup<ipv6_hdr_st>{env, ip, frame, false}.run();
}

template <class Inner>
void srv6_ing_tail_processing__end_dt(env_t env, ipv6_hdr_st& outer) {
    if (outer.protocol != family_of<Inner>::as_payload)
        return void(l3_ing_drop(env, counter::srv6_usp_not_supported));
    Inner* const inner = inner_packet<Inner>(env, outer);
    if (!inner) return void(l3_ing_drop(env, bad_inner_length_ing<Inner>, NF_DROP_REASON_BAD_TOTAL_LENGTH));

    const Inner arrived = *inner;
    move_network_start(env, sizeof outer);
    second_lookup<Inner>{env, *inner, unicast_frame(env, start_of(*inner), inner->packet_length()), true}
        .run();

    // The tail steps are those of the outer packet, unless a further pass is to carry on with the inner one.
    if (!env->flags.keep_gpm || tail_pending(env, tail_proc_multipass)) return;
    move_network_start(env, -i32{sizeof outer});
    *inner = arrived;
    save_arrival_ttl(env, outer);
}
template void srv6_ing_tail_processing__end_dt<ipv4_hdr_st>(env_t, ipv6_hdr_st&);
template void srv6_ing_tail_processing__end_dt<ipv6_hdr_st>(env_t, ipv6_hdr_st&);

}  // namespace fwd
