/*
 * Ends a dropped packet. Each drop variant runs through `drop_packet_no_counter`, which cancels a
 * pending further pass that would carry the packet on. The others first count it or clear flags.
 */
#include "npu/drop.h"

#include "npu/tail.h"

namespace fwd {

namespace {

// Some passes would carry the dropped packet on. The others serve another of its receivers.
constexpr bool ends_with_packet(multipass_entry_e pass) {
    // Relies on the order of `multipass_entry_e`: a pass added inside the range or after
    // `VNI_FROM_L2_ING` is cancelled too.
    return pass == BVI_L3_ING || (pass >= GRE_ENCAP_EGR_OVER_MPLS && pass <= GRE_DECAP_CLNS_ING) ||
           pass >= VNI_FROM_L2_ING;
}

}  // namespace

void count_in_node(env_t env, counter why) {
    if (env->node) env->node->count_reason(u32(why), *env->vlib_buffer);
}

void trace_note(env_t env, const std::string& text) {
    if (env->node && env->vlib_buffer->traced()) env->node->trace(*env->vlib_buffer, text);
}

packet_disposed drop_packet(env_t env, counter why, nfpkt_drop_reason_e reason) {
    // Comes first, or the `NF_DROP_REASON_UNKNOWN` recorded further down would stand.
    record_netflow_drop_reason(env, reason);
    count_drop(env, why);
    return drop_packet_no_counter(env);
}

packet_disposed drop_packet_no_counter(env_t env) {
    record_netflow_drop_reason(env, NF_DROP_REASON_UNKNOWN);
    env->span.egr_not_xmitted = true;
    if (tail_pending(env, tail_proc_multipass) && ends_with_packet(env->multipass_param.entry_code))
        disable_tail_processing(env, tail_proc_multipass);
    // A kept packet stays unmarked, so its keeper must still end it.
    if (!env->flags.keep_gpm) npu_drop_packet_guts(env);
    return {};
}

packet_disposed drop_packet_return_to_main(env_t env, counter why) {
    env->flags.tail_processing = false;
    // Cleared before the drop, which tests it.
    env->flags.keep_gpm = false;
    return drop_packet(env, why);
}

packet_disposed drop_packet_no_counter_mcast(env_t env) {
    env->flags.keep_gpm = false;
    return drop_packet_no_counter(env);
}

}  // namespace fwd
