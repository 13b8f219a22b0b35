// GRE and IP-in-IP tunnels:
//
//     const cp_tunnel tunnel = add_tunnel(cp, {"192.0.2.1", "198.51.100.1", 7});  // here, there, the key
//     cp.route("198.51.100.0/24", cp.path(port1, neighbour));
//     cp.route("10.1.0.0/16", {tunnel.path});  // into it
//     cp.receive("192.0.2.1");
//     terminate_tunnel(cp, tunnel);            // and out of it
#pragma once

#include "controlplane/control_plane.h"

namespace fwd {

struct tunnel_options {
    cp_prefix local, remote;  // one host each, of the transport's family
    std::optional<u32> key = {};
    bool ip_in_ip = false;
    u16 vrf = 0, transport_vrf = 0;
    u16 mtu = 1400;
    u8 ttl = 255;
    std::optional<u8> tos = 0;      // without one, that of the payload
    std::optional<bool> df = true;  // likewise
};

struct cp_tunnel {
    tunnel_options options;
    cp_interface& interface;
    cp_path path;
};

cp_tunnel add_tunnel(control_plane& cp, const tunnel_options& options);

struct termination_options {
    bool any_source = false;
    bool up = true;
    bool answer_keepalives = false;  // even while it is down
};

// Has the far end's packets received by the tunnel's interface.
void terminate_tunnel(control_plane& cp, const cp_tunnel& tunnel, const termination_options& = {});

// Lets pre-routed injects and multicast copies of that packet type leave by the tunnel's interface.
void add_preroute_entry(control_plane& cp, const cp_tunnel& tunnel, hvx_pkt_type type);

}  // namespace fwd
