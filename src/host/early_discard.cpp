// Early fast discard: which frames a congested port gives up first.
#include "host/detail/frame_view.h"
#include "host/detail/port.h"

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

bool efd_discards(bytes_view bytes) {
    const frame_view frame(bytes);
    if (frame.tags.count) return efd.vlan.discards(bytes[frame_view::HEADER_SIZE] >> 5);
    if (frame.payload.size() < 4) return false;
    switch (frame.type) {
    case frame_view::IP4: return efd.ip.discards(frame.payload[1] >> 5);
    case frame_view::IP6: return efd.ip.discards(frame.payload[0] >> 1 & 7);
    case frame_view::MPLS: return efd.mpls.discards(frame.payload[2] >> 1 & 7);
    default: return false;
    }
}

std::string show_efd(u32 hw_if_index) {
    const u64 discarded = hw_if_index < ports().size() ? u64{ports()[hw_if_index].rx.early_discards} : 0;
    return fmt::format(
        "  early fast discard {}, {} frames discarded\n"
        "  discards IP precedence {}, MPLS EXP {}, VLAN class of service {}\n",
        efd.enabled ? "enabled" : "disabled", discarded, efd.ip.text(), efd.mpls.text(), efd.vlan.text());
}

}  // namespace fwd
