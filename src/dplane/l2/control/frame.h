// A frame as the checks of the control pipeline see it, and the checks themselves. Each answers
// L2_CTRL_ING_NONE for a frame that is not its own.
#pragma once

#include "dplane/l2/control/control.h"
#include "npu/drop.h"
#include "wire/l2_protocols.h"

namespace fwd {

struct control_frame {
    env_t env;
    const mac_addr_t& destination;
    std::span<const vlan_tag_st> tags;
    u16 type_or_len;
    bytes_view payload;

    bool tagged() const { return !tags.empty(); }
    u8 byte(size_t at) const { return at < payload.size() ? payload[at] : 0; }

    bool starts_with(bytes_view prefix) const {
        return payload.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), payload.begin());
    }
    bool is_snap(snap_protocol_e protocol) const {
        return starts_with(snap_header) &&
               (byte(sizeof snap_header) << 8 | byte(sizeof snap_header + 1)) == protocol;
    }

    // The receiving interface is a circuit, of a bridge domain or of a cross-connect, or else it routes.
    bool on_circuit() const { return env->baf[baf_f::l2_uidb]; }
    bool bridged() const { return on_circuit() && env->baf[baf_f::mark_l2::vpls]; }
    bool cross_connected() const { return on_circuit() && !bridged(); }
    bool on_bundle() const {
        return on_circuit() ? env->ing_uidb[ing_l2_f::bundle_int] : env->ing_uidb[ing_l3_f::bundle_int];
    }

    // Whether any of these is set in the record of the circuit, or of the port.
    bool circuit_has(auto... fields) const { return on_circuit() && any_set(env->ing_uidb, fields...); }
    bool port_has(auto field) const { return env->ing_port[field]; }
};

constexpr hvx_l2_ctrl_opcode consumed(packet_disposed) { return L2_CTRL_ING_TAIL_PROCESSING; }

// A drop that is charged to the interface.
hvx_l2_ctrl_opcode l2_ctrl_if_drop_with_stats(env_t env, counter why);

using protocol_check = hvx_l2_ctrl_opcode(const control_frame& frame);

// link.cpp: between the two ends of a link
protocol_check handle_lldp, check_udld_packet, check_qxk_packet, check_lacp_packet, check_synce_packet,
    check_sdp_packet, check_efm_packet, check_efm_loopback, check_elmi_packet, check_ptp_eth_packet;

// spanning_tree.cpp: between bridges
protocol_check check_ieee_filtering, check_pvst_packet, check_mstp_mvrp_packet, check_erp_packet;

// routed.cpp: for a Layer 3 interface
protocol_check check_arp_packet, check_pppoe_packet, check_ppp_packet, check_clns_isis_packet;

// True if the frame was micro-BFD, and has been dealt with.
bool check_bfd_over_bundle(const control_frame& frame);

}  // namespace fwd
