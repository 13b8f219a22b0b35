// The body of "vek-ingress" and "vek-egress": each packet is dispatched to the forwarding code of its
// kind, runs its further passes, and leaves with its copies by their dispositions.
#pragma once

#include "dplane/passes/multipass.h"
#include "npu/drop.h"
#include "vek/node_support.h"
#include "vek/recycle/recycle.h"

namespace fwd {

enum stage_next_e : u32 { STAGE_NEXT_FAB, STAGE_NEXT_VEKTX, STAGE_NEXT_VEK_RECYCLE_TX };
enum stage_error_e : u32 { STAGE_RECEIVED, STAGE_NO_DISPOSITION, STAGE_UNSUPPORTED_DISPOSITION, STAGE_DROP };

// The node that takes a packet with a fabric header, and the text of the drop, differ from one stage to
// another; their rows are filled in for each.
inline std::vector<std::string> stage_next(const std::string& fabric) {
    std::vector<std::string> names = node_rows<stage_next_e>({
        {STAGE_NEXT_FAB, ""},
        {STAGE_NEXT_VEKTX, "vek-tx"},
        {STAGE_NEXT_VEK_RECYCLE_TX, "vek-recycle-tx"},
    });
    names[STAGE_NEXT_FAB] = fabric;
    return names;
}

inline std::vector<std::string> stage_errors(const std::string& name) {
    std::vector<std::string> texts = node_rows<stage_error_e>({
        {STAGE_RECEIVED, "packets received"},
        {STAGE_NO_DISPOSITION, "no packet disposition"},
        {STAGE_UNSUPPORTED_DISPOSITION, "unsupported packet disposition"},
        {STAGE_DROP, ""},
    });
    texts[STAGE_DROP] = name + " drop";
    return texts;
}

// `fabric` is the node that takes a packet with a fabric header.
inline node_description stage_node(const std::string& name,
                                   void (*function)(vlib_node_runtime_t&, vlib_frame_t),
                                   const std::string& fabric,
                                   decltype(node_description::trace) trace = nullptr) {
    return {.name = name,
            .function = function,
            .next = stage_next(fabric),
            .errors = stage_errors(name),
            .trace = trace,
            .traces_itself = !trace};
}

FWD_INLINE void pass_on(vlib_node_runtime_t& node, vlib_buffer_t& buffer, u32 index) {
    vek_vnet_buffer_st& metadata = vek_buffer(buffer);
    const vek_disp_e disposition = metadata.disposition;
    if (disposition == DISP_TO_FAB) {
        metadata.dst_format = DST_FORMAT_FABRIC;
        node.enqueue(STAGE_NEXT_FAB, index);
    } else if (disposition == DISP_TO_LINE || disposition == DISP_PUNT || disposition == DISP_PUNT_TPA) {
        node.enqueue(STAGE_NEXT_VEKTX, index);
    } else if (disposition == DISP_RECYCLE) {
        metadata.dst_format = DST_FORMAT_RECYCLE;
        node.enqueue(STAGE_NEXT_VEK_RECYCLE_TX, index);
    } else {
        node.drop(index, disposition == DISP_DROP      ? STAGE_DROP
                         : disposition == DISP_NOT_SET ? STAGE_NO_DISPOSITION
                                                       : STAGE_UNSUPPORTED_DISPOSITION);
    }
}

[[gnu::noinline]] inline void pass_on_copies(vlib_node_runtime_t& node, env_t env) {
    for (const u32 index : std::span(env->new_buffers).first(env->new_buffer_count))
        pass_on(node, vlib_get_buffer(index), index);
}

// `Format` is what the stage expects in front of a packet, and `Dispatch` forwards such a packet, with what
// the node found ahead of it.
template <dst_format_e Format, auto Dispatch>
FWD_INLINE void run_stage(vlib_node_runtime_t& node, env_t env, vlib_buffer_t& buffer, u32 index,
                          const auto&... found) {
    start_packet(env, buffer);
    if (const dst_format_e format = vek_buffer(buffer).dst_format; format == Format) [[likely]]
        Dispatch(env, found...);
    else if (format == DST_FORMAT_RECYCLE)
        recycle_rx(env);
    else
        drop_packet(env, counter::packet_did_not_match_known_distribution_formats);

    if (env->flags.do_multipass) [[unlikely]]
        multipass_process(env);
    if (env->new_buffer_count) [[unlikely]]
        pass_on_copies(node, env);
    pass_on(node, buffer, index);
}

}  // namespace fwd
