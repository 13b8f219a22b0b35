// Mirroring, flow sampling, lawful intercept and the data-plane loopback.
//
//     mirror(cp, port0, direction::in, add_circuit(cp, port3));
//     sample_flows(port1, direction::out, 1000);
//     cp.enable_punt(PUNT_NETFLOW);
//
//     const auto device = add_mediation_device(cp, {"192.0.2.1", "198.51.100.7", 5000});
//     cp.write_tcam(TCAM_ID_IPV4_LI, 0, {tcam_match().from("10.0.0.2").then(intercept_to(cp, device))});
//     port0.set(uidb_global_ingress_log_st::v4_li_enable, 1);
#pragma once

#include "controlplane/circuits.h"
#include "controlplane/classifiers.h"
#include "tables/monitor/logical.h"

namespace fwd {

// ---- Mirroring. A source has one session for both directions. Each call answers the session's two pairs of
// counters: what it received, and what it sent. A `size` other than 0 cuts the copies.

u32 mirror(control_plane& cp, cp_interface& source, direction way, const cp_xid& destination, u16 size = 0);

// All that the interface's port receives.
u32 mirror_port(control_plane& cp, cp_interface& source, const cp_xid& destination, u16 size = 0);

// ---- Flow records

// About one packet in `interval` (1 to 65536), of IPv4, IPv6 and MPLS.
void sample_flows(cp_interface& interface, direction way, u32 interval = 1);

// ---- Lawful intercept

struct mediation_options {
    cp_prefix source, address;  // of one family
    u16 port;
    u32 content_id = 0;
    u8 tos = 0;
};

// With two pairs of counters in `tap_stats_id`.
using cp_mediation_device = cp_entry<HVY_TID_LI_MD>;
cp_mediation_device add_mediation_device(control_plane& cp, const mediation_options& options);

// A rule's result, with two pairs of counters in `stats_ace_id`: refused by the policer, and copied.
hvx_acl_ipv4_li_result_log_st intercept_to(control_plane& cp, const cp_mediation_device& device);

// All of a circuit's frames, to a device that is reached over IPv4.
void intercept(cp_interface& circuit, direction way, const cp_mediation_device& device);

// ---- Loopback

// Replaces the router's one list of the frames to send back; an interface's `edpl_en` puts it in force.
void write_loopback_rules(control_plane& cp, const std::vector<tcam_match>& rules);

}  // namespace fwd
