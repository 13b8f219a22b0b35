/*
 * Sends a frame out of an attachment circuit, once `take_up_frame` and `read_circuit` have filled
 * in the frame's place and the circuit's entry. `send_on_circuit` first makes the checks that hold
 * for every circuit, then runs the circuit's features in two calls with the choice of port between
 * them, and at last queues, counts and transmits the frame. A circuit without features goes
 * straight to the port. A nonzero answer from the checks ends the way out early, and for a blocked
 * or down circuit it may leave the frame with the caller.
 */
#include "dplane/l2/circuit/egress.h"

#include "dplane/acl/acl.h"
#include "dplane/l2/circuit/l2pt.h"
#include "dplane/l2/circuit/tags.h"
#include "dplane/lag/lag.h"
#include "dplane/line.h"
#include "dplane/monitor/intercept.h"
#include "dplane/monitor/span.h"
#include "dplane/punt/l2.h"
#include "dplane/qos/qos.h"
#include "wire/l2_protocols.h"

namespace fwd {

namespace {

using ac = egr_l2_f;

bool is_injected(env_t env) { return env->l2_egr_exit == l2_exit::inject; }
// Relies on the order of `l2_exit`: a new value placed before `multicast_copy` would count as
// bridged.
bool is_bridged(env_t env) { return env->l2_egr_exit <= l2_exit::multicast_copy; }

// For a circuit that is blocked or down.
FWD_COLD feature_rc_e refuse(env_t env, counter why) {
    // For a bridged frame the drop is counted but the frame stays alive, since the bridging code
    // has still to end it. For other exits it is dropped here.
    if (!is_bridged(env)) return egr_l2_if_drop_with_stats(env, why);
    egr_l2_if_count_drop(env, why);
    return FEATURE_RC_FWD_DONE;
}

// A bridge domain sends DHCP requests only where it trusts the answers.
FWD_COLD feature_rc_e l2_egr_dhcp_snoop(env_t env) {
    if (!is_bridged(env) || env->egr_uidb[ac::dhcp_snoop_trusted]) return FEATURE_RC_SUCCESS;
    return egr_l2_if_drop_with_stats(env, counter::untrusted_l2_egress_packet);
}

// The spanning tree that the circuit runs takes its frames from this side too.
FWD_COLD feature_rc_e l2_egr_stp(env_t env) {
    // If both punt bits are set, the 802.1D one decides which group address is looked for.
    const bool customer = env->egr_uidb[ac::punt_stp_1d], bundle = env->egr_uidb[ac::bundle_int];
    if (header_at<ether_hdr>(env->l2_start).dst !=
        ieee_group_mac(customer ? IEEE_GROUP_STP : IEEE_GROUP_PROVIDER_STP))
        return FEATURE_RC_SUCCESS;
    if (customer) return punt_l2_egr_stp(env, bundle ? PUNT_MSTP_MBQ : PUNT_MSTP);
    return punt_l2_egr_stp(env, bundle ? PUNT_MSTP_PB_MBQ : PUNT_MSTP_PB);
}

FWD_COLD feature_rc_e l2_egr_linestatus(env_t env) {
    // An injected Ethernet OAM frame may leave by a circuit that is down. Its type is in the two
    // bytes before `network_start`, after any tags.
    if (is_injected(env) && load_be<u16>(env->network_start - sizeof(be16)) == ETHERTYPE_CFM)
        return FEATURE_RC_SUCCESS;
    if (env->l2_egr_exit != l2_exit::multicast_copy) return refuse(env, counter::l2_egress_uidb_down_drop);
    egr_l2_if_count_drop(env, counter::l2_egress_uidb_down_drop);
    return FEATURE_RC_SUCCESS;  // a group's copy is counted, and yet sent
}

// The direction is the reverse of ingress: `l2pt_rev` encapsulates here and decapsulates there.
void l2_egr_l2pt(env_t env) {
    if (!is_injected(env))
        (env->egr_uidb[ac::l2pt_rev] ? l2pt_encapsulate : l2pt_decapsulate)(env->bytes_from(env->l2_start));
}

// What holds whatever the circuit's features are. An inject has only its port chosen.
FWD_INLINE feature_rc_e feature_callout_l2_egr_1(env_t env) {
    if (env->egr_uidb[ac::bundle_int])
        if (const feature_rc_e rc = l2_egr_lag_process(env, env->dst_xid, is_injected(env))) return rc;
    if (is_injected(env)) return FEATURE_RC_SUCCESS;

    const fabric_hdr_st& fab = received_fabric_header(env);
    if (fab[fab_f::l2::dhcp] && fab[fab_f::l2::dhcp_req])
        if (const feature_rc_e rc = l2_egr_dhcp_snoop(env)) return rc;
    // Comes before the test for a blocked circuit, so that spanning tree frames reach their
    // protocol even while the circuit is blocked.
    if (any_set(env->egr_uidb, ac::punt_stp_1d, ac::punt_stp_1ad))
        if (const feature_rc_e rc = l2_egr_stp(env)) return rc;
    return env->dst_xid[xid_f::egr_stp_blocked] ? refuse(env, counter::l2_egress_mstp_blocking_drop)
                                                : FEATURE_RC_SUCCESS;
}

// The other two call points. A named combination runs exactly its features; otherwise each has its bit.
struct circuit_features {
    // The members are initialised in the order in which they are declared, and later ones use
    // `env`, `code` and `by_bits`, so the order must stay.
    env_t env;
    u8 code = env->egr_uidb[ac::feature_codepoint];
    // With `COMMON_FEATURES` or a code above `L2_EGR_ACL_QOS` each feature follows its own bit.
    // With `L2_EGR_ACL_ONLY`, `acl` is true and `qos` false whatever `qos_en` says.
    bool by_bits = code == COMMON_FEATURES || code > L2_EGR_ACL_QOS;
    bool acl = by_bits ? l2_egr_acl_enabled(env) : code == L2_EGR_ACL_ONLY || code == L2_EGR_ACL_QOS;
    bool qos = by_bits ? env->egr_uidb[ac::qos_en] : code == L2_EGR_QOS_ONLY || code == L2_EGR_ACL_QOS;
    // `ext_req` is tested before the extension, because `read_circuit` reads `egr_uidb_ext` only
    // when it is set.
    bool filtered = by_bits && env->egr_uidb[ac::ext_req] && env->egr_uidb_ext[egr_ext_l2_f::efp_filtering];
    // Worked out once, before the tag operations, and used for both halves of QoS.
    bufhdr_l3_type_e l3_type = l2_payload_type(env);

    // The frame has the tags with which it crossed the fabric; this ends by giving it the circuit's.
    feature_rc_e call_2() const {
        const uidb_egr_st& circuit = env->egr_uidb;
        if (by_bits && !circuit[uidb_egr_st::line_status_up])
            if (const feature_rc_e rc = l2_egr_linestatus(env)) return rc;
        if (by_bits && circuit[ac::l2pt_en]) l2_egr_l2pt(env);
        if (filtered)
            if (const feature_rc_e rc = l2_egr_efp_pre_filter(env)) return rc;
        // The first parts of ACL and QoS run before the tags change, the others after the port is
        // known.
        if (acl) l2_egr_acl_part_1(env);
        if (qos) l2_egr_qos_part_1(env, l3_type);
        return by_bits && circuit[ac::vlan_ops] ? l2_egr_vlan_ops(env) : FEATURE_RC_SUCCESS;
    }

    // The port has given its default queue.
    feature_rc_e call_3() const {
        if (acl)
            if (const feature_rc_e rc = l2_egr_acl_part_2(env, env->egr_uidb_index)) return rc;
        if (filtered)
            if (const feature_rc_e rc = l2_egr_efp_post_filter(env)) return rc;
        // Mirroring comes after the ACL and the filter, so a frame that either of them stops is
        // not mirrored.
        if (by_bits && !is_injected(env)) l2_egr_span(env);
        if (qos)
            if (const feature_rc_e rc = l2_egr_qos_part_234(env, l3_type)) return rc;
        if (by_bits) l2_egr_li(env);
        return FEATURE_RC_SUCCESS;
    }
};

// An interworked packet goes from the port to the customer's one device.
FWD_INLINE func_rc_e read_port(env_t env) {
    // The port comes first, as its `if_mac` becomes the source address of an interworked frame.
    // The destination is in the extension, hence the test of `ext_req`.
    if (take_egr_port(env)) return RC_PKT_DISPOSED;
    if (env->l2_egr_exit == l2_exit::interworking && env->egr_uidb[ac::ext_req]) [[unlikely]] {
        ether_hdr& eth = header_at<ether_hdr>(env->l2_start);
        eth.dst = env->egr_uidb_ext[egr_ext_l2_f::mac_addr];
        eth.src = env->egr_port[egress_port_st::if_mac];
    }
    return RC_SUCCESS;
}

[[gnu::noinline]] feature_rc_e run_features_around_port(env_t env) {
    const circuit_features features{env};
    // This is how the FEATURE_RC_FWD_DONE of `refuse` for a circuit that is down gets back to the
    // caller, before a port is taken.
    if (const feature_rc_e rc = features.call_2()) return rc;
    if (read_port(env) || features.call_3() == FEATURE_RC_PKT_DISPOSED) return FEATURE_RC_PKT_DISPOSED;
    return FEATURE_RC_SUCCESS;
}

// An offset to add to the circuit's `stats_p`. Where the exit does not settle the class, the
// destination address does.
FWD_INLINE u32 counted_as(env_t env) {
    switch (env->l2_egr_exit) {
    case l2_exit::known_unicast:
    case l2_exit::single_member: return STATS_IF_LAYER2_UCAST_OUTPUT_CNT;
    case l2_exit::multicast_copy: return STATS_IF_LAYER2_MCAST_OUTPUT_CNT;
    default: return cast_class(header_at<ether_hdr>(env->l2_start).dst);
    }
}

FWD_INLINE packet_disposed count_and_send(env_t env, const transmit_st& frame) {
    // Admission comes before counting, so that a frame the queue refuses does not count as output.
    if (admit_to_queue(env, {.overhead = 0, .reason = NF_DROP_REASON_UNKNOWN})) return {};
    count_pair(env, env->egr_uidb[uidb_egr_st::stats_p] + counted_as(env), env->l2_frame_len);
    return transmit_to_line(env, frame);
}

FWD_COLD packet_disposed l2_egr_satellite(env_t env) {
    const transmit_st frame = with_satellite_tag(env, {{}, {}, env->l2_start, env->l2_frame_len});
    // A failed check is charged as an egress drop, and the frame is neither queued nor counted as
    // sent.
    if (check_satellite_port(env) == RC_SUCCESS) return count_and_send(env, frame);
    charge_egress_drop(env);
    return {};
}

}  // namespace

feature_rc_e send_on_circuit(env_t env) {
    if (const feature_rc_e rc = feature_callout_l2_egr_1(env)) return rc;
    if (env->egr_uidb[ac::feature_codepoint] != L2_EGR_NO_FEATURES) {
        if (const feature_rc_e rc = run_features_around_port(env)) return rc;
    } else if (read_port(env)) {
        return FEATURE_RC_PKT_DISPOSED;
    }
    // Both branches above have read `egr_port`. An injected frame goes out without the satellite
    // tag.
    if (env->egr_port[egress_port_st::satellite_port_flag] && !is_injected(env)) return l2_egr_satellite(env);
    return count_and_send(env, {{}, {}, env->l2_start, env->l2_frame_len});
}

}  // namespace fwd
