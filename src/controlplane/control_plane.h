// A stand-in for the router's control plane: enough of one to configure the forwarding plane, and no
// routing stack. It drives fwdcp, the tests and the benchmarks.
//
//     control_plane cp;  // listens on cp.control_port(), which the "agent" section must name
//     cp.connect();
//     auto& port0 = cp.add_interface(cp.port(0));
//     auto& vlan = cp.add_vlan(cp.add_interface(cp.port(1)), 100, {.vrf = 3});
//     cp.route("10.1.0.0/16", cp.path(port0, neighbour));
//     cp.route("2001:db8::/32", {cp.path(vlan, left), cp.path(vlan, right)}, 3);
//     cp.enable_punt(PUNT_TTL_EXCEEDED);
//     cp.sync();         // all of it is in force, or this throws a control_error that says what is not
//
// Beneath these calls lie the typed writes of tables.h and the messages of connection.h. A feature adds
// its own calls in a file of its own, as functions that take a control_plane&.
#pragma once

#include <unordered_map>

#include "controlplane/addresses.h"
#include "controlplane/interface.h"
#include "tables/ldi/logical.h"
#include "tables/leaf/logical.h"
#include "tables/punt/logical.h"
#include "tables/punt_reasons.h"
#include "wire/punt_header.h"

namespace fwd {

// The way to one neighbour.
struct cp_path {
    cp_entry<HVY_TID_TX_ADJ> tx;
    cp_entry<HVY_TID_RX_ADJ> rx;
    u32 counters = 0;  // what was sent this way

    // The records that lead here, to be changed or used as they are: a route's leaf, and one member of
    // a group of paths.
    ip_leaf_st leaf() const;
    nrldi_entry_st load_entry() const;
};

// A route is its leaf.
using cp_route = cp_entry<HVY_TID_IP_LEAF>;

struct cp_punt {
    punt_priority priority;
    punt_hdr_st header;
    std::vector<u8> feature_header;
    std::vector<u8> packet;

    hvx_punt_reason reason() const { return hvx_punt_reason(header[punt_hdr_f::punt_reason]); }
};

// The header of an injected packet of that kind.
punt_hdr_st inject_header(pkt_dir_e kind);

struct cp_count {
    u64 packets = 0, bytes = 0;
    bool operator==(const cp_count&) const = default;
};

class control_plane : public control_tables {
public:
    using control_tables::control_tables;

    // Waits for the agent and learns its ports.
    void connect();
    void poll() override;

    // ---- Ports and interfaces. References to them last as long as the control plane.

    std::span<cp_port> ports() { return ports_; }
    cp_port& port(u32 index);
    cp_port& port(std::string_view description);
    // The link follows later: see `link_up`.
    void set_admin_state(const cp_port& port, bool up);
    void set_queue_limit(u32 queue, u32 bytes);

    // A port's main interface. This also gives the port its queues and brings it up.
    cp_interface& add_interface(cp_port& port, const interface_options& options = {});
    cp_interface& add_vlan(const cp_interface& parent, vlan_tags tags, const interface_options& options = {});
    void remove_vlan(const cp_interface& vlan);
    // One that receives from no port by itself, such as a bundle, a tunnel or a bridge's.
    cp_interface& add_unbound_interface(const interface_options& options = {}, cp_port* port = nullptr);
    // Null for an unknown handle.
    const cp_interface* find_interface(u32 handle) const;

    // ---- Routes

    cp_path path(const cp_interface& out, const mac_addr_t& neighbour, u16 mtu = 1500);
    // The same with adjacencies of one's own making. It adds the counters.
    cp_path path(tx_adj_st tx, const rx_adj_st& rx);

    cp_route route(const cp_prefix& prefix, const cp_path& path, u32 vrf = 0);
    // Flows are spread over the paths.
    cp_route route(const cp_prefix& prefix, const std::vector<cp_path>& paths, u32 vrf = 0);
    cp_route route(const cp_prefix& prefix, std::initializer_list<cp_path> paths, u32 vrf = 0);
    // With a leaf of one's own making. It adds what follows from the prefix.
    cp_route route(const cp_prefix& prefix, ip_leaf_st leaf, u32 vrf = 0);
    // One more prefix for a leaf that exists: a single small message.
    void route(const cp_prefix& prefix, const cp_route& shared, u32 vrf = 0);

    // Writes a group of paths, and returns a leaf that leads to it.
    ip_leaf_st leaf_over(const std::vector<nrldi_entry_st>& members);

    cp_route receive(const cp_prefix& prefix, u32 vrf = 0);  // an address of the router's own
    cp_route discard(const cp_prefix& prefix, u32 vrf = 0);
    void withdraw(const cp_prefix& prefix, u32 vrf = 0);

    // ---- Punts and injects

    // Has packets of that reason sent here, under the reason's static policer.
    cp_entry<HVY_TID_PUNT_REASON> enable_punt(hvx_punt_reason reason,
                                              punt_priority priority = PRIORITY_MEDIUM);
    // The record that this writes, which is also the result of an LPTS flow.
    punt_reason_entry_log_st punt_entry(hvx_punt_reason reason,
                                        punt_priority priority = PRIORITY_MEDIUM) const;

    // The punts that have come, or the next to come.
    std::vector<cp_punt> punts();
    cp_punt next_punt();

    // Sends a frame out of an interface as it stands.
    void inject(const cp_interface& out, bytes_view frame, punt_priority priority = PRIORITY_MEDIUM);
    // The header gets the lengths of what follows it. What was written before is in force by then.
    void inject(punt_hdr_st header, bytes_view packet, bytes_view feature_header = {},
                punt_priority priority = PRIORITY_MEDIUM);
    // A datagram as it stands.
    void send_datagram(bytes_view datagram, punt_priority priority = PRIORITY_MEDIUM);

    // ---- Statistics

    // The sum of what the agent has reported, which it does every five seconds, of a static counter or
    // an allocated one.
    cp_count counter(u32 index) const;
    const std::unordered_map<u32, cp_count>& counters() const { return counters_; }

private:
    void observe(const dpa_msg_view& message) override;
    void write_port_entries(cp_port& port, u32 handle);
    void receive_punts();

    std::vector<cp_port> ports_;
    std::deque<cp_interface> interfaces_;
    std::deque<cp_punt> punts_;
    std::unordered_map<u32, cp_count> counters_;
};

}  // namespace fwd
