// What fwdcp's file asks for, checked and with every name resolved but those of the ports.
#pragma once

#include <optional>
#include <vector>

#include "controlplane/addresses.h"
#include "controlplane/connection.h"

namespace fwd {

struct router_plan {
    struct interface {
        std::string name;
        std::string port;  // the host's name for it
        std::optional<u16> vlan;
        std::optional<u32> bridge;  // the bridge domain of which it is a port
        u16 vrf = 0;
        u16 mtu = 1500;
        std::vector<cp_prefix> addresses;  // each with the length of its subnet
        std::string place;                 // "FILE:LINE"
    };
    struct neighbour {
        size_t interface;
        cp_prefix address;
        mac_addr_t mac;
    };
    struct route {
        cp_prefix prefix;
        u16 vrf;
        std::vector<size_t> via;  // neighbours
    };
    struct vxlan {
        u32 bridge;
        u32 vni;
        be32 source;                 // an address of the router's own, in VRF 0
        std::vector<be32> far_ends;  // reached by the routes of VRF 0
    };

    control_options control;
    std::vector<interface> interfaces;
    std::vector<neighbour> neighbours;
    std::vector<route> routes;
    std::vector<vxlan> segments;
};

class progress_line;

// Quickly, the routes are read by a reader of our own, which hands the file to the TOML library wherever it
// is not sure to read it alike; in full, the library reads it all. Both give the same plan, or the same
// refusal.
enum class plan_reading { quick, in_full };

// Throws a control_error that names the line of the first mistake.
router_plan read_plan(const std::string& file, progress_line* progress = nullptr,
                      plan_reading how = plan_reading::quick);

inline u8 address_bits(const cp_prefix& prefix) { return 8 * prefix.key().size(); }

// The prefix cut to that length.
cp_prefix masked(cp_prefix prefix, u8 length);

}  // namespace fwd
