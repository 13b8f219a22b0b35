// Early fast discard: which frames a congested port gives up first.
#include "host/detail/port.h"
#include "wire/ethernet.h"
#include "wire/ip.h"
#include "wire/mpls.h"

namespace fwd {

namespace {

struct threshold {
    u32 value = 0;
    bool discard_from_value_up = false;

    bool discards(u32 priority) const { return (priority >= value) == discard_from_value_up; }
    std::string text() const {
        return fmt::format("{} {}", discard_from_value_up ? "at or above" : "below", value);
    }
};

struct {
    bool enabled = false;
    threshold ip, mpls, vlan;
} efd;

}  // namespace

void efd_config(u32 enabled, u32 ip_prec, u32 ip_op, u32 mpls_exp, u32 mpls_op, u32 vlan_cos, u32 vlan_op) {
    const barrier_guard barrier;
    efd = {enabled != 0, {ip_prec, ip_op != 0}, {mpls_exp, mpls_op != 0}, {vlan_cos, vlan_op != 0}};
}

bool efd_enabled() { return efd.enabled; }

bool efd_discards(bytes_view frame) {
    const vlan_walk walk = walk_vlan_tags(frame, 1);
    if (!walk.tags.empty()) return efd.vlan.discards(walk.tags[0].priority());
    const bytes_view packet = skip(frame, walk.l2_length());
    if (const auto* const ip = header_in<ipv4_hdr_st>(packet); ip && walk.type == ETHERTYPE_IPV4)
        return efd.ip.discards(ip->traffic_class() >> 5);
    if (const auto* const ip = header_in<ipv6_hdr_st>(packet); ip && walk.type == ETHERTYPE_IPV6)
        return efd.ip.discards(ip->traffic_class() >> 5);
    const auto* const top = header_in<mpls_hdr_st>(packet);
    return top && walk.type == ETHERTYPE_MPLS && efd.mpls.discards(top->exp());
}

std::string show_efd(u32 hw_if_index) {
    const u64 discarded = hw_if_index < ports().size() ? ports()[hw_if_index].received().early_discards : 0;
    return fmt::format(
        "  early fast discard {}, {} frames discarded\n"
        "  discards IP precedence {}, MPLS EXP {}, VLAN class of service {}\n",
        efd.enabled ? "enabled" : "disabled", discarded, efd.ip.text(), efd.mpls.text(), efd.vlan.text());
}

}  // namespace fwd
