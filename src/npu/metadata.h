// What travels with a buffer from node to node, and is inherited by its copies.
#pragma once

#include "host/buffer.h"
#include "wire/ingress_header.h"
#include "wire/ip.h"

namespace fwd {

// What the features have decided. They free and send nothing: the node acts on this.
enum vek_disp_e : u8 {
    DISP_NOT_SET,
    DISP_TO_LINE,
    DISP_TO_FAB,
    DISP_DROP,
    DISP_PUNT,
    DISP_PUNT_TPA,
    DISP_INJECT,
    DISP_RECYCLE,
};

// What stands at the front of the packet.
enum dst_format_e : u8 { DST_FORMAT_RECYCLE = 0, DST_FORMAT_FABRIC = 2, DST_FORMAT_LINE = 3 };

// The slots of the lookup memo that hold a result. PLU_L2 is a bridged frame's, which has no IP memo: its
// pre-lookup leaves there the entries that the buckets of the frame's two addresses name by their tags.
enum plu_flag_e : u8 { PLU_V4_FWD = 1, PLU_V4_REV = 2, PLU_V6_FWD = 4, PLU_V6_REV = 8, PLU_L2 = 16 };

// Where and how urgently a recycled copy runs again.
struct recycle_hint_st {
    u8 priority;
    bool is_local;
    u8 weight;
    u8 worker;
    u8 next_node;
};

struct vek_vnet_buffer_st {
    // All that a routed IPv4 packet needs shares the cache line of the host's own fields.
    baf_hdr_ing_st baf_hdr;
    vek_disp_e disposition;
    dst_format_e dst_format;
    u8 plu_flags;
    u8 ip_hdr_offset;
    u16 vrf;          // of the pre-lookup, and so of the memo
    u8 fabric_trips;  // how often the egress stage has sent the packet round again
    u16 port_index;   // with DISP_TO_LINE
    u32 queue;        // likewise
    union {
        ipv4_addr_t v4_dst_ip;
        u32 src_mac_entry;  // with PLU_L2
    };
    union {
        u32 fwd_leaf_index;
        u32 dst_mac_entry;  // likewise
    };

    alignas(8) u32 rev_leaf_index;
    ipv4_addr_t v4_src_ip;
    ipv6_addr_t src_ip;
    ipv6_addr_t dst_ip;
    ipv4_addr_t punt_destination;  // with DISP_PUNT
    u8 dpa_priority;               // likewise
    recycle_hint_st recycle;       // with DISP_RECYCLE
    u32 testbench_packet_id;

    // The host clears nothing here, so whoever brings a packet into the graph starts with this.
    FWD_INLINE void enter_graph(const baf_hdr_ing_st& header, dst_format_e format) {
        baf_hdr = header;
        disposition = DISP_NOT_SET;
        dst_format = format;
        plu_flags = 0;
        fabric_trips = 0;
    }
};
static_assert(offsetof(vek_vnet_buffer_st, rev_leaf_index) == vlib_buffer_t::HOT_OPAQUE_SIZE);
// The bridging step finds the entries in the line that it reads anyway.
static_assert(offsetof(vek_vnet_buffer_st, dst_mac_entry) + sizeof(u32) <= vlib_buffer_t::HOT_OPAQUE_SIZE);
static_assert(sizeof(vek_vnet_buffer_st) <= vlib_buffer_t::OPAQUE_SIZE);

FWD_INLINE vek_vnet_buffer_st& vek_buffer(vlib_buffer_t& buffer) {
    return buffer.metadata<vek_vnet_buffer_st>();
}
FWD_INLINE const vek_vnet_buffer_st& vek_buffer(const vlib_buffer_t& buffer) {
    return buffer.metadata<vek_vnet_buffer_st>();
}

}  // namespace fwd
