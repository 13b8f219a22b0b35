/*
 * Holds the checks and the features for a frame that enters at an attachment circuit, for
 * cross-connects and bridging alike. The checks work on the frame at `pkt_start` and answer
 * nonzero once they have dropped it. `feature_callout_l2_ing` works out from the circuit's code
 * which features to run, and runs them in a fixed order around the tag operations.
 */
#include "dplane/l2/circuit/ingress.h"

#include "dplane/acl/acl.h"
#include "dplane/l2/circuit/l2pt.h"
#include "dplane/l2/circuit/tags.h"
#include "dplane/l2/xconnect/xconnect.h"
#include "dplane/l2tp/l2tp.h"
#include "dplane/monitor/intercept.h"
#include "dplane/monitor/loopback.h"
#include "dplane/monitor/span.h"
#include "dplane/qos/qos.h"

namespace fwd {

namespace {

using ac = ing_l2_f;

// The type field just before the payload: bytes 12 and 13 with a header of 14 bytes, 16 and 17
// with one tag. `network_start` must be set.
u16 payload_type(env_t env) { return load_be<u16>(env->network_start - sizeof(be16)); }

// The input node sends all that could be tunnelled to the control pipeline.
bool l2_ing_l2pt_enabled(env_t env) {
    return env->ing_uidb[ac::l2pt_en] && env->baf[baf_f::rt_result_valid] &&
           env->baf[baf_f::rt_result] == PROT_DECODE_VECTOR_L2_CONTROL;
}

void l2_ing_l2pt(env_t env) {
    (env->ing_uidb[ac::l2pt_rev] ? l2pt_decapsulate : l2pt_encapsulate)(env->bytes_from(env->pkt_start));
}

}  // namespace

// Only a frame whose type field proves to be LLC has its header changed: its payload then starts
// behind the tags found and is no known L3 protocol.
void vpws_check_frame_slow(env_t env) {
    const vlan_walk walk = walk_vlan_tags(env->bytes_from(env->pkt_start), max_circuit_tags);
    if (is_llc_type(walk.type))
        env->baf.set(baf_f::l3_offset, walk.l2_length()).set(baf_f::l3_type, bufhdr_l3_type_other_e);
}

func_rc_e check_short_frame(env_t env) {
    // A tag right before the payload means that the frame has more tags than its header length
    // covers. A frame of 16 bytes with a header of 18 fails the first test.
    if (env->l2_frame_len >= env->l2_hdr_len && !is_vlan_tag(payload_type(env))) return RC_SUCCESS;
    return ing_l2_if_drop_with_stats(env, counter::l2_ingress_invalid_header_length_drop);
}

func_rc_e port_bits_lookup(env_t env) {
    read_entry<ING_PORT_STR>(env->baf[baf_f::baf_port], env->ing_port);
    // Uses the port entry just read. A nonzero answer here lets the frame through without the test
    // for a standby member.
    if (l2_ing_pspan(env, bufhdr_l3_type_e(env->flags.l3_type))) return RC_SUCCESS;
    if (!env->ing_port[ingress_port_st::standby_bundle_member]) return RC_SUCCESS;
    return ing_l2_if_drop_with_stats(env, counter::frames_dropped_due_to_bundle_member_in_standby);
}

func_rc_e l2_ing_linestatus(env_t env) {
    const bool received =
        env->l2_ing_origin == l2_origin::circuit || env->l2_ing_origin == l2_origin::pseudowire;
    // On a line that is down, Ethernet OAM passes if it did not come from a circuit or a
    // pseudowire.
    if (!received && payload_type(env) == ETHERTYPE_CFM) return RC_SUCCESS;
    return ing_l2_if_drop_with_stats(env, counter::l2_ingress_uidb_down_drop);
}

feature_rc_e feature_callout_l2_ing(env_t env, l2_service service) {
    static_assert(u8{L2_ING_ACL_QOS} == u8{VPWS_ING_ACL_QOS}, "the two services share their codes");
    const uidb_ing_st& circuit = env->ing_uidb;
    const auto l3_type = bufhdr_l3_type_e(env->flags.l3_type);

    // A named combination runs exactly its features. Otherwise each has its bit, the rare ones only if
    // `full`.
    const u8 code = circuit[ac::feature_codepoint];
    // There are three cases: a named combination, `COMMON_FEATURES` with QoS and tag operations by
    // their bits but no ACL, and the full list.
    const bool full = code > L2_ING_ACL_QOS, by_bits = full || code == COMMON_FEATURES;
    const bool acl =
        full ? l2_ing_acl_enabled(env, l3_type) : code == L2_ING_ACL_ONLY || code == L2_ING_ACL_QOS;
    const bool qos = by_bits ? circuit[ac::qos_en] : code == L2_ING_QOS_ONLY || code == L2_ING_ACL_QOS;

    // The frame is as it came.
    const bool l2tp = full && service == l2_service::cross_connect && circuit[ac::vpws_pw_l2tp];
    // The session found before the tags change is handed to the second part at the end. Without
    // one the frame is gone.
    const l2tp_upstream upstream = l2tp ? l2tp_ing_bng_lac_part_1(env) : l2tp_upstream{};
    if (l2tp && !upstream.session) return FEATURE_RC_PKT_DISPOSED;
    if (full && circuit[ac::edpl_en])
        if (const feature_rc_e rc = l2_ing_edpl(env)) return rc;
    if (full) l2_ing_span(env, l3_type);
    // ACL and QoS each start on the frame as it came and finish after the tag operations.
    if (acl) l2_ing_acl_part_1(env, l3_type);
    if (qos) l2_ing_qos_part_1(env, l3_type);

    if (by_bits && circuit[ac::vlan_ops])
        if (const feature_rc_e rc = l2_ing_vlan_ops(env)) return rc;
    if (full) l2_ing_li(env);
    if (acl)
        if (const feature_rc_e rc = l2_ing_acl_part_2(env, l3_type)) return rc;
    // Interworking ends the callout here, so the steps below do not run for it.
    if (full && service == l2_service::cross_connect && circuit[ac::ipiw_mode]) return l2_ing_ipiw(env);
    if (full && l2_ing_l2pt_enabled(env)) l2_ing_l2pt(env);
    if (l2tp) return l2tp_ing_bng_lac_part_2(env, upstream);
    return qos ? l2_ing_qos_part_234(env, l3_type) : FEATURE_RC_SUCCESS;
}

}  // namespace fwd
