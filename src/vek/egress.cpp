// "vek-egress": the egress stage, by the type of the fabric header. It also takes the recycled copies of
// the replication engine, and sends most packets to their ports (vek/line_out.h).
#include "dplane/multicast/egress.h"

#include "dplane/inject/inject.h"
#include "dplane/inject/to_line.h"
#include "dplane/ip/egress/lookahead.h"
#include "dplane/ip/egress/unicast.h"
#include "dplane/l2/bridge/bridge.h"
#include "dplane/l2/bridge/learning.h"
#include "dplane/l2/xconnect/xconnect.h"
#include "dplane/l2tp/l2tp.h"
#include "dplane/mpls/egress/unicast.h"
#include "npu/fabric.h"
#include "vek/plain/plain.h"

namespace fwd {

namespace {

// What the control plane sends as critical passes every access list and policy.
void mark_critical_inject(env_t env) {
    // Assigning the whole struct, not single members, puts each flag not named here back to its
    // default. What an earlier packet left in the shared environment therefore cannot leak into a
    // critical inject.
    env->flags = {.critical_priority = true, .acl_lookup_miss = true, .qos_lookup_miss = true};
    env->inject_flags = {.injected_pkt = true, .critical_inject = true};
}

// Such a packet gets no further pass.
void dispatch_ip_nhindex(env_t env) {
    // The flag is cleared after the call, so whatever value the call leaves in it is overridden.
    // Swapping the two lines would let the call have the last word.
    ip_nhindex_egr(env);
    env->flags.do_multipass = false;
}

// The marks of the fabric header that every kind of packet takes.
FWD_INLINE const fabric_hdr_st& take_fabric_marks(env_t env) {
    // The header is located once and returned, so that `dispatch` can read the type from the same
    // reference.
    const fabric_hdr_st& fab = received_fabric_header(env);
    if (fab[fab_f::critical_inject]) [[unlikely]]
        mark_critical_inject(env);
    return fab;
}

// `ahead` is what `find_egress_way` found for this buffer before its turn. Only the IP unicast and
// ABF handlers take it; the others start from the environment alone.
FWD_INLINE void dispatch(env_t env, const egr_way& ahead) {
    // The marks come before the switch because they overwrite the flags as a whole: taken later,
    // they would wipe out what a handler had set and come too late for its lookups.
    const fabric_hdr_st& fab = take_fabric_marks(env);

    switch (fab[fab_f::nph_type]) {
    // IP unicast
    [[likely]] case NPH_IPV4_UNICAST:
        return ip_unicast_egr<ipv4_family>(env, ahead);
    case NPH_IPV4_ABF:
    case NPH_IP_UNICAST_EXT: return ipv4_egr(env, ahead);
    case NPH_IPV6_UNICAST: return ip_unicast_egr<ipv6_family>(env, ahead);
    case NPH_IPV6_ABF: return ipv6_egr(env, ahead);
    case NPH_IP_NHINDEX:
        return dispatch_ip_nhindex(env);

        // IP multicast
    case NPH_IPV4_MULTICAST: return ipmc_egr<ipv4_family>(env);
    case NPH_IPV6_MULTICAST:
        return ipmc_egr<ipv6_family>(env);

        // MPLS
    case NPH_MPLS: return mpls_egr(env);
    case NPH_MPLS_NHINDEX:
        return mpls_nhindex_egr(env);

        // Layer 2
    case NPH_L2_UNICAST: return vpls_egr_uni(env);
    case NPH_L2_FLOOD: return vpls_egr_fld(env);
    case NPH_L2_MULTICAST_V4: return l2mc_egr<ipv4_family>(env);
    case NPH_L2_MULTICAST_V6: return l2mc_egr<ipv6_family>(env);
    case NPH_IPC: return vpls_egr_mn(env);
    case NPH_VPWS: return vpws_egr(env);
    case NPH_XC_AC_IP:
        return vpws_egr_xc_ac_ip(env);

        // L2TP
    case NPH_XC_AC_VPDN:
        return l2tpv2_disp_egr_xc_ac_vpdn(env);

        // Injects
    case NPH_PUNT_INJECT:
    // Both types share the inject code with the ingress stage; the second argument tells it which
    // stage is calling.
    case NPH_NPU_MESSAGE: return process_inject(env, stage::egr);
    case NPH_EFM_LOOPBACK: return handle_efm_egr_base(env);

    // A type without a case above is dropped here under a counter of its own, so a new header type
    // needs a case before its packets can pass.
    default: drop_packet(env, counter::packet_did_not_match_any_egress_protocol_vector);
    }
}

// clang-format off
constexpr std::string_view nph_type_names[] = {
    "NULL type", "IPV4 unicast", "IPV4 multicast", "IPV6 unicast", "IPV6 multicast", "MPLS", "VPWS XC",
    "L2 unicast", "L2 flood", "L2 multicast", "IPC / MAC acc", "MVPN PIM all", "XC AC IP", "XC AC non-ethernet",
    "SNF IPV4", "Inject / BGP PA", "MOFRR /Diags RX", "EFM loopback", "PW SPAN", "ABF IPV4 unicast",
    "ABF IPV4 unicast service", "XC AC VPDN / MVPN encap leaf", "Inter-rack", "ABF IPV6 unicast", "Reserved 24",
    "L2V6 multicast", "Reserved 26", "Reserved 27", "Reserved 28", "Reserved 29", "Reserved 30", "Reserved 31",
    "NPU message", "unknown", "unknown", "IP NHIndex", "MPLS NHindex",
};
// clang-format on

std::string describe_header(const vlib_buffer_t& buffer) {
    // A recycled copy starts with a recycle header where others have a fabric header. The
    // disposition must therefore be tested before the bytes are read, or one header would be
    // decoded as the other.
    if (vek_buffer(buffer).disposition == DISP_RECYCLE)
        return fmt::format("Recycle feature id {}",
                           recycle_hdr_st::at(buffer.current())[recycle_hdr_st::feature_id]);
    const fabric_hdr_st& fab = fabric_hdr_st::at(buffer.current());
    const u32 type = fab[fab_f::nph_type];
    // The type comes from the packet, so it is checked against the table before it is used as an
    // index. There are 37 names, for types 0 to 36; type 37 prints as "unknown". The length field
    // counts units of two bytes: a value of 12 prints as 24.
    return fmt::format("NPH type {} ({}) NPH len {}", type,
                       type < std::size(nph_type_names) ? nph_type_names[type] : "unknown",
                       2 * fab[fab_f::nph_length]);
}

// The trace shows the packet as it came and the way out that it was given, so the node writes it itself.
class egress_trace {
public:
    // Must be constructed before the stage runs. Header text and bytes are formatted into strings
    // at once, since the stage may rewrite the buffer and its metadata; a kept reference would
    // show the packet after the changes.
    explicit egress_trace(const vlib_buffer_t& buffer)
        : head_(fmt::format("vek-egress: {} buffer {:#x}\n{}", trace_identity(buffer),
                            vlib_buffer_index(buffer), describe_header(buffer))),
          bytes_(trace_bytes(buffer)) {}

    std::string text(const vek_vnet_buffer_st& after) const {
        // Port and queue are printed only when the packet was sent to the line. With another
        // disposition, such as a drop, both print as 0, so a 0 alone does not prove that port 0
        // was chosen.
        const bool sent = after.disposition == DISP_TO_LINE;
        return fmt::format("{}\noutput port_index {} queue {}\n{}", head_, sent ? u8(after.port_index) : 0,
                           sent ? after.queue : 0, bytes_);
    }

private:
    std::string head_, bytes_;
};

// Runs the same stage as the untraced branch, between taking the picture of the packet and writing
// the trace. Whatever is changed in one call of `run_stage` belongs in the other too, or traced
// packets would behave differently.
FWD_COLD void run_traced(vlib_node_runtime_t& node, stage_sender& out, env_t env, vlib_buffer_t& buffer,
                         u32 index, const egr_way& ahead) {
    const egress_trace trace(buffer);
    run_stage<DST_FORMAT_FABRIC, dispatch>(out, env, buffer, index, ahead);
    // The metadata is read only now, because disposition, port and queue are results of the stage.
    node.trace(buffer, trace.text(vek_buffer(buffer)));
}

// One environment serves the whole frame, one buffer after another, so a handler must not rely on
// values that it has not set for its own packet.
void vekegress_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    const env_t env = start_frame(node);
    // Order is kept for each port here, while the ingress node keeps it for each flow.
    stage_sender out(node, kept_in_order::by_port);
    for_each_buffer(frame, find_egress_way, [&](vlib_buffer_t& buffer, u32 index, const egr_way& ahead) {
        if (buffer.traced()) [[unlikely]]
            run_traced(node, out, env, buffer, index, ahead);
        else
            run_stage<DST_FORMAT_FABRIC, dispatch>(out, env, buffer, index, ahead);
    });
    // Counted once from the frame's size, so dropped packets are included.
    node.count(STAGE_RECEIVED, frame.size());
}

const graph_node vek_egress{stage_node("vek-egress", vekegress_node_fn, "tb-output-fab")};
// Defined after `vek_egress` on purpose: objects in one file are initialised in the order of their
// definitions, and this one uses the node.
const line_outlet egress_outlet{vek_egress, STAGE_NEXT_PORTS};

}  // namespace

// The node object is local to this file; other code reaches it through this function, which gives
// the runtime belonging to the `vm` passed in.
vlib_node_runtime_t& egress_node(vlib_main_t& vm) { return vm.node(vek_egress); }

}  // namespace fwd
