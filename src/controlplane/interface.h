// Ports and interfaces, each with its logical records as they were last written. To change one, name
// the field; it finds its record, and the record is written again:
//
//     port0.set(uidb_ing_l3_st::ipv4_rpf_check_bit, 1).set(uidb_egr_l3_st::qos_id, 7);
//     port1.set(uidb_ing_l2_st::vpws_dxid, xid);                     // now a Layer 2 interface
//     port1.set(uidb_global_ingress_log_st::port_lldp_enable, 1);  // its port's record
#pragma once

#include "controlplane/tables.h"
#include "tables/port/logical.h"
#include "tables/uidb/logical.h"

namespace fwd {

struct cp_port {
    u32 index = 0;
    std::string description;  // the host's name for it
    mac_addr_t mac{};
    u64 speed = 0;  // bits a second

    // These follow the agent's notifications.
    bool link_up = false;
    dpa_port_stat_t stats{};

    // Written when the port gets its interface.
    cp_entry<HVY_TID_GLOBAL_INGRESS_UIDB> ingress;
    cp_entry<HVY_TID_EGR_PORT> egress;
    u32 queue_counters = 0;  // sent and dropped by the default queue, then by the critical one

    // Critical packets take the queue below it.
    u32 default_queue() const { return 8 * index + 1; }
};

struct interface_options {
    std::string name = {};  // if empty, made of the port and the tags
    u16 vrf = 0;
    bool ipv4 = true, ipv6 = true, mpls = false;
    bool icmp_punts = false;  // packets that call for an ICMP error are punted, not dropped
};

// Frames with exactly these tags.
struct vlan_tags {
    vlan_tags(u16 outer_id, std::optional<u16> inner_id = {}, bool outer_is_dot1ad = false)
        : outer(outer_id), inner(inner_id), dot1ad(outer_is_dot1ad) {}

    u16 outer;
    std::optional<u16> inner;
    bool dot1ad;
};

class cp_interface {
public:
    // Has a UIDB index, a handle and counters allocated, and is up. Writes nothing yet.
    cp_interface(control_tables& tables, cp_port* on_port, const interface_options& options);

    // A field of the Layer 2 or Layer 3 form also gives the interface that form.
    template <class Field>
    cp_interface& set(Field field, const auto& value) {
        if constexpr (requires { port->ingress.record[field]; }) {
            port->ingress.set(field, value);
        } else if constexpr (requires { port->egress.record[field]; }) {
            port->egress.set(field, value);
        } else {
            record_of(field).set(field, value);
            layer2 = requires { l2_ingress[field]; } || requires { l2_egress[field]; };
            write();
        }
        return *this;
    }
    // The line status in both directions; the port's link is another matter.
    cp_interface& set_up(bool up);

    // Writes the two records of the present form, after they were changed in place.
    void write() const;

    std::string name;
    cp_port* port;  // null for an interface of no single port
    u32 uidb_index;
    u32 handle;  // by which punts and injects name it
    u32 ingress_counters, egress_counters;

    bool layer2 = false;
    uidb_ing_l3_st ingress{};
    uidb_egr_l3_st egress{};
    uidb_ing_l2_st l2_ingress{};
    uidb_egr_l2_st l2_egress{};

private:
    auto& record_of(auto field) {
        if constexpr (requires { ingress[field]; })
            return ingress;
        else if constexpr (requires { egress[field]; })
            return egress;
        else if constexpr (requires { l2_ingress[field]; })
            return l2_ingress;
        else
            return l2_egress;
    }

    control_tables* tables_;
};

// The request that binds a VLAN to its port. The VLAN of a bundle has no port; for that, fill in the
// bundle and its members and send it.
dpa_insert_sub_interface_t sub_interface_request(const cp_interface& vlan, vlan_tags tags);

}  // namespace fwd
