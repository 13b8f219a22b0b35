// The environment: a thread's view of the packet in hand, and the first argument of every forwarding step.
//
// Only `start_packet` clears anything. Every other field holds what an earlier packet left until a step
// of this one writes it.
#pragma once

#include <utility>

#include "host/threads.h"
#include "npu/metadata.h"
#include "npu/multipass.h"
#include "npu/packet_flags.h"
#include "npu/statistics.h"
#include "tables/adjacency/physical.h"
#include "tables/bridge/physical.h"
#include "tables/ldi/physical.h"
#include "tables/leaf/physical.h"
#include "tables/memory.h"
#include "tables/port/physical.h"
#include "tables/uidb/egress.h"
#include "tables/uidb/ingress.h"
#include "tables/xid/physical.h"
#include "wire/ipv6_chain.h"

namespace fwd {

// What a forwarding step answers.
enum func_rc_e : u8 { RC_SUCCESS, RC_PKT_DISPOSED, RC_PKT_PUNT, RC_PKT_DROP, RC_FAIL, RC_PKT_FWD_DONE };

// What a feature answers at a call point.
enum feature_rc_e : u8 {
    FEATURE_RC_SUCCESS,
    FEATURE_RC_PKT_DROP,
    FEATURE_RC_DONE,
    FEATURE_RC_PKT_DISPOSED,
    FEATURE_RC_FWD_DONE,
};

// The router-wide settings. The agent keeps every thread's copy alike.
struct global_uidb_reg_st {
    u32 router_id;
    bool frr_active;
    bool mpls_ttl_propagate;
    bool ip_7tuple_lb_hash;
    bool v6_flow_label_hash_en;
    bool mpls_entropy_label;
};

inline constexpr u32 max_copies = 1024;  // of one packet

struct alignas(cache_line_bytes) vek_env_st {
    // ---- Set for every packet
    held_ptr<vlib_buffer_t> vlib_buffer;
    held_ptr<u8> pkt_start;  // a further pass may move it; the buffer's own start moves only on transmission
    common_flags_st flags;
    common_flags2_st flags2;
    inject_flags_st inject_flags;
    u16 new_buffer_count;
    u32 curr_pkt_len;    // from `pkt_start`, over the whole chain
    baf_hdr_ing_st baf;  // a working copy

    // ---- Set by nearly every pipeline
    held_ptr<u8> network_start;
    u32 l3_raw_hash;
    internal_qos_info_st internal_qos_info;

    held_ptr<u8> l2_start;
    u32 l2_hdr_len;
    u32 l2_frame_len;
    u32 protocol_frame_len;
    u32 byte_count;
    u32 vrf_id;
    u32 dst_leaf_addr;  // the destination's leaf index
    u32 src_leaf_addr;
    u32 input_ifh;
    u32 output_ifh;
    u32 egr_port_id;
    u32 queue_id;
    u32 tm_stats_ptr;
    u16 egr_uidb_index;  // of `egr_uidb`
    u16 orig_ipv4_checksum;
    u8 orig_ttl_or_hlim;
    u8 orig_dscp;
    u8 lagm;
    bool tunnel_marking_performed;
    held_ptr<u8> ing_l3_hdr;  // of the packet for which the chain is walked
    ing_fwd_thread_st ing_fwd_thread_bits;
    ing_fwd_punt ing_fwd_punt_bits;  // with the chain's RC_PKT_PUNT
    counter ing_fwd_drop_stat;       // with its RC_PKT_DROP

    // ---- The thread's
    stats_static_region_st stats;
    global_uidb_reg_st global_uidb_reg;
    u32 rand_seed;
    u64 police_time;  // one reading for the whole frame of packets
    held_ptr<vlib_main_t> vlib_main;
    held_ptr<vlib_node_runtime_t> node;  // whose frame is in hand: it counts the drops and punts by reason

    // ---- Table entries: working copies, and those read in place
    alignas(32) uidb_ing_st ing_uidb;
    ip_ufib_leaf_st src_leaf;
    label_ufib_leaf_fields_st label_leaf;
    uidb_ext_ing_st ing_uidb_ext;
    uidb_ext_egr_st egr_uidb_ext;
    entry_of<RX_ADJ_STR> rx_adj;
    te_nh_adjacency_st te_nh;  // at egress
    sr_te_lspa_fields_st sr_te_lspa;
    ingress_port_st ing_port;
    uidb_bng_ext_l3_ing_st ing_uidb_bng_ext;
    uidb_ext_fast_st ing_uidb_fast_ext;
    uidb_ext_fast_st egr_uidb_fast_ext;
    alignas(32) xid_result_st src_xid;  // the bridge port by which the frame came
    xid_result_st dst_xid;
    bridge_domain_results_st bd;
    xid_ext_st src_xid_ext;  // with `ext_req` in `src_xid`
    entry_ref<ip_ufib_leaf_st> dst_leaf;
    entry_ref<entry_of<NR_LDI_STR>> nrldi;
    entry_ref<entry_of<R_LDI_STR>> rldi;
    entry_ref<entry_of<TX_ADJ_STR>> tx_adj;
    entry_ref<uidb_egr_st> egr_uidb;
    entry_ref<egress_port_st> egr_port;

    // ---- Headers under construction: the fabric header at ingress, the Layer 2 header at egress
    alignas(cache_line_bytes) std::array<u8, 256> packet_rewrite;

    // ---- Tail processing and further passes
    u32 tail_proc_enables;
    u32 tail_flowlock_id;
    u32 next_flowlock_id;  // not 0 while a later stage needs the packet that `keep_gpm` keeps
    multipass_param_t multipass_param;

    // ---- The upper layer of an IP packet
    ip_l4_info_st ip_l4_info;
    ipv6_eh_flags_st ipv6_eh_flags;
    held_ptr<u8> l4_hdr_ptr;

    // ---- Features
    classify_state_st classify;
    abf_state_st abf;
    nsh_state_st nsh;

    netflow_state_st nf;
    span_state_st span;
    intercept_state_st li;

    mpls_state_st mpls;
    l3_sid_encaps_st l3_sid_encaps;

    ipmc_rep_data_st ipmc_rep_data;
    mvpn_decap_data_st mvpn_decap_data;

    l2_origin l2_ing_origin;
    l2_exit l2_egr_exit;
    u32 xconnect_id;
    l2_punt_state_st l2_punt;
    l2_learn_info_st l2_learn_info;

    bool from_gre_tunnel;

    timing_ts_data_st timing_ts_data;

    // ---- The copies that this packet has sent, for the node to pass on
    std::array<u32, max_copies> new_buffers;

    vek_vnet_buffer_st& metadata() { return vek_buffer(*vlib_buffer); }
    fabric_hdr_st& fabric_rewrite() { return fabric_hdr_st::at(packet_rewrite.data()); }

    // The packet from `place` on, as far as it lies in its first buffer: what may be parsed. Empty if
    // `place` is at or past that end.
    FWD_INLINE bytes_view bytes_from(const u8* place) const {
        const u8* const end =
            std::min(pkt_start + curr_pkt_len, vlib_buffer->current() + vlib_buffer->current_length);
        const size_t size = place < end ? end - place : 0;
        return {end - size, size};
    }
    // The same, to write.
    FWD_INLINE bytes_span bytes_from(const u8* place) {
        const bytes_view bytes = std::as_const(*this).bytes_from(place);
        return {writable(bytes.data()), bytes.size()};
    }

    // A place in the packet that a read found, to write: the packet's bytes are written only through the
    // environment itself, never through a view of it (env_view.h).
    FWD_INLINE u8* writable(const u8* place) { return pkt_start + (place - pkt_start); }
    template <class Header>
    FWD_INLINE Header& writable(const Header& header) {
        return *reinterpret_cast<Header*>(writable(reinterpret_cast<const u8*>(&header)));
    }

    // How many bytes the packet has from `place` on, over the whole chain; negative past its end.
    FWD_INLINE i32 length_from(const u8* place) const { return pkt_start + curr_pkt_len - place; }
};
static_assert(offsetof(vek_env_st, l2_start) == cache_line_bytes);

using env_t = vek_env_st*;

// What a worker's block sets aside for its environment, in front of its counters.
inline constexpr size_t vek_env_bytes = 57024;
size_t worker_block_size(bool lite);

// Maps table memory and builds an environment for each of the threads that forward.
void vek_env_init(thread_range workers);

// The workers' environments, in the order of their threads.
std::span<const env_t> worker_envs();

// The agent's own, for table work on the main thread. It has no dual counters.
env_t dpa_env();

// The calling worker's environment, made ready for a frame of packets that `node` was given.
env_t start_frame(vlib_node_runtime_t& node);

// Stamps the policers' clock.
void read_police_time(env_t env);

FWD_INLINE void start_packet(env_t env, vlib_buffer_t& buffer) {
    vek_vnet_buffer_st& metadata = vek_buffer(buffer);
    env->vlib_buffer = &buffer;
    env->pkt_start = buffer.current();
    env->flags = {};
    env->flags2 = {};
    env->inject_flags = {};
    env->new_buffer_count = 0;
    env->curr_pkt_len = buffer.length_in_chain();
    env->baf = metadata.baf_hdr;
    metadata.disposition = DISP_NOT_SET;
}

FWD_INLINE void count(env_t env, counter which) { env->stats.single[u32(which)] += 1; }

// `packets` packets of `bytes` in all on the pair at a statistics pointer, as that many counts of each one's
// bytes would add; not counted if there is no such pair.
FWD_INLINE void count_pairs(env_t env, u32 stats_ptr, u32 packets, u64 bytes) {
    if (stats_ptr >= env->stats.dual.size()) [[unlikely]]
        return;
    dual_64b_stats_st& pair = env->stats.dual.data()[stats_ptr];
    pair.byte_count += bytes;
    pair.pkt_count += packets;
}

// One packet of `bytes`.
FWD_INLINE void count_pair(env_t env, u32 stats_ptr, u32 bytes) { count_pairs(env, stats_ptr, 1, bytes); }

FWD_INLINE u32 get_random(env_t env) { return env->rand_seed = env->rand_seed * 1664525 + 1013904223; }

// Where the received frame's IP header lies: behind its labels, if those were popped to reach it.
inline u32 pkt_get_rx_ip_offset(env_t env) {
    const u32 labels = env->flags.mpls_to_ip ? env->baf[baf_f::mpls::mpls_num_labels] : 0;
    return env->baf[baf_f::l3_offset] + labels * sizeof(mpls_hdr_st);
}

}  // namespace fwd
