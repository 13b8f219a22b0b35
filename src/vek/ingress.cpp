// "vek-ingress": the ingress stage, by the pipeline that the input node chose. It takes frames from the
// line and injected packets, and sends most of them across the fabric to "vek-egress".
#include "dplane/mpls/ingress/ingress.h"

#include "dplane/inject/inject.h"
#include "dplane/l2/bridge/bridge.h"
#include "dplane/l2/control/control.h"
#include "dplane/l2/xconnect/xconnect.h"
#include "host/format.h"
#include "npu/route.h"
#include "npu/tail.h"
#include "vek/ingress_ip.h"
#include "vek/input/pass.h"
#include "vek/plain/egress.h"
#include "vek/plain/plain.h"

namespace fwd {

namespace {

// An injected packet, or a frame of no protocol that a pipeline takes.
void dispatch_miss(env_t env) {
    // The port is tested first, so an injected packet goes to the inject code whatever its
    // `l2_uidb` says. For the rest that flag decides: set, the frame is dropped and counted;
    // clear, it is tried as Layer 2 control.
    if (env->baf[baf_f::baf_port] == inject_baf_port)
        process_inject(env, stage::ing);
    else if (env->baf[baf_f::l2_uidb])
        drop_packet(env, counter::invalid_frame_or_tcam_miss);
    else
        l2_ctrl_ing(env);
}

// The checks run in order and the first that fails names the counter. A frame on an interface
// without MPLS that is also not addressed to us counts only as disabled. One that passes both
// takes the slower MPLS path.
void dispatch_mpls_exception(env_t env) {
    if (!env->baf[baf_f::mark_l3::mpls_en])
        l3_ing_drop(env, counter::mpls_disabled_in_uidb, NF_DROP_REASON_UNKNOWN, false);
    else if (!env->baf[baf_f::to_us])
        l3_ing_drop(env, counter::dmac_mismatch_my_mac_or_mcast_mac_for_l3_intf, NF_DROP_REASON_UNKNOWN,
                    false);
    else
        mpls_ing_nonperf(env, mpls_ing_path::main);
}

// The pipeline was chosen before this stage, so nothing is parsed here. A handler is picked from
// the result alone, and the environment must already hold this frame's header.
FWD_INLINE void dispatch(env_t env) {
    switch (env->baf[baf_f::rt_result]) {
        // IP
    case PROT_DECODE_VECTOR_IPV4_RACETRACK: return ip_ing_racetrack<ipv4_family>(env);
    case PROT_DECODE_VECTOR_IPV4_NORMAL: return dispatch_ip_normal<ipv4_family>(env, false);
    // Normal and global-feature frames share one handler, told apart by the last argument; IPv6
    // and MPLS do the same below.
    case PROT_DECODE_VECTOR_IPV4_GLOBAL_FEATURE: return dispatch_ip_normal<ipv4_family>(env, true);
    case PROT_DECODE_VECTOR_IPV4_BOOTP_DHCP:
    case PROT_DECODE_VECTOR_IPV4_EXCEPTION: return dispatch_ip_exception<ipv4_family>(env);
    case PROT_DECODE_VECTOR_IPV6_RACETRACK: return dispatch_ipv6_racetrack(env);
    case PROT_DECODE_VECTOR_IPV6_NORMAL: return dispatch_ip_normal<ipv6_family>(env, false);
    case PROT_DECODE_VECTOR_IPV6_GLOBAL_FEATURE: return dispatch_ip_normal<ipv6_family>(env, true);
    case PROT_DECODE_VECTOR_IPV6_EXCEPTION:
        return dispatch_ip_exception<ipv6_family>(env);

        // MPLS
    case PROT_DECODE_VECTOR_MPLS_RACETRACK: return mpls_ing_racetrack(env);
    case PROT_DECODE_VECTOR_MPLS_NORMAL: return mpls_ing_perf(env, false);
    case PROT_DECODE_VECTOR_MPLS_GLOBAL_FEATURE: return mpls_ing_perf(env, true);
    case PROT_DECODE_VECTOR_MPLS_EXCEPTION:
        return dispatch_mpls_exception(env);

        // Layer 2
    case PROT_DECODE_VECTOR_L2_CONTROL: return l2_ctrl_ing(env);
    case PROT_DECODE_VECTOR_VPLS_RACETRACK: return vpls_ing_racetrack(env);
    case PROT_DECODE_VECTOR_VPLS_NORMAL: return vpls_ing(env);
    case PROT_DECODE_VECTOR_VPWS_RACETRACK: return vpws_ing_racetrack(env);
    case PROT_DECODE_VECTOR_VPWS_NORMAL: return vpws_ing(env);

    // A miss is not yet a drop: injected packets arrive with this result too, and `dispatch_miss`
    // sorts them out.
    case PROT_DECODE_VECTOR_INVALID_FRAME_TCAM_MISS: return dispatch_miss(env);
    // `pipeline_names` also lists satellite pipelines, which have no case here. A result without a
    // case is dropped and counted, not handed to a neighbouring handler.
    default: drop_packet(env, counter::packet_did_not_match_any_ingress_protocol_vector);
    }
}

// Each buffer takes one of three ways out: `plain` forwards it whole, `egress` finishes it after
// the full ingress stage, or `pass_on` sends it to the next node. Exactly one of them may take the
// index, or a buffer would be sent twice or lost.
void vekingress_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    const env_t env = start_frame(node);
    stage_sender out(node, kept_in_order::by_flow);
    plain_packets plain(node.vm(), out, env);
    plain_egress_packets egress(node.vm(), out);
    // Kept in the frame's loop: as a call of its own, each packet paid some 30 instructions more.
    const auto step = [&](vlib_buffer_t & buffer, u32 index) __attribute__((always_inline)) {
        // Tried before anything else, while the frame is still as it came. On success the step
        // ends, and the full stage does not see the packet.
        if (plain.forwards(env, buffer, index)) return;
        // The flow is read before the stage, which may rewrite the frame; the sender keeps packets
        // in order by it.
        out.take_flow(flow_of(buffer));
        // Unlike the `run_stage` of "vek-egress", this call is not given the buffer's index:
        // sending is left to the next line, which first tries the short way through egress.
        run_step<DST_FORMAT_LINE, dispatch>(out, env, buffer);
        if (!egress.forwards(env, buffer, index)) out.pass_on(buffer, index);
    };
    // Hands no result to `step`, in contrast to "vek-egress", whose look ahead yields a way for
    // each buffer.
    const auto ahead = [&](const vlib_buffer_t& buffer) __attribute__((always_inline)) {
        plain.ask_for_paths(buffer);
    };
    for_each_buffer(frame, ahead, step);
    // Called once, after the last buffer, so that it covers the whole frame.
    plain.count_swaps();
    node.count(STAGE_RECEIVED, frame.size());
}

// Indexed by the decode result, so a name's place is its number: 0 is "L2 control", 25 is "TCAM
// miss". A name inserted in the middle would shift the labels of those after it.
constexpr std::string_view pipeline_names[] = {
    "L2 control",     "IPV4 racetrack",    "IPV4 BOOTP/DHCP", "IPV4 normal",    "IPV4 global feature",
    "IPV4 satellite", "IPV4 exception",    "IPV6 racetrack",  "IPV6 normal",    "IPV6 global feature",
    "IPV6 satellite", "IPV6 exception",    "MPLS racetrack",  "MPLS normal",    "MPLS global feature",
    "MPLS satellite", "MPLS exception",    "VPWS racetrack",  "VPWS exception", "VPWS normal",
    "VPWS satellite", "VPLS racetrack",    "VPLS exception",  "VPLS normal",    "VPLS satellite",
    "TCAM miss",      "1588 followup msg",
};

std::string format_vekingress_trace(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    const baf_hdr_ing_st& header = vek_buffer(buffer).baf_hdr;
    // With 27 names, results 0 to 26 find one; 27 or more prints as "unknown" without reading past
    // the table.
    const u32 pipeline = header[baf_f::rt_result];
    return fmt::format("vek-ingress: {}\nbaf {}  vector {} ({})\n{}", trace_identity(buffer),
                       format_hex_bytes(header.bytes), pipeline,
                       pipeline < std::size(pipeline_names) ? pipeline_names[pipeline] : "unknown",
                       trace_bytes(buffer));
}

// The formatter is registered with the node and works from the buffer alone, whereas "vek-egress"
// registers none and writes its trace from its own loop.
const graph_node vek_ingress{
    stage_node("vek-ingress", vekingress_node_fn, "vek-egress", format_vekingress_trace)};
const line_outlet ingress_outlet{vek_ingress, STAGE_NEXT_PORTS};

}  // namespace

vlib_node_runtime_t& ingress_node(vlib_main_t& vm) { return vm.node(vek_ingress); }

}  // namespace fwd
